/*
 * Golden tests for the secret and journey views: each case feeds a JSON answer to a render
 * function or formatter and compares the exact text produced. The render functions go through
 * check_view_cases, which takes a label, a callable, the answer text and the wanted output; the
 * two formatters that return strings are checked in loops over TextCase. The cases pin the shared
 * layout rules: absent or null fields print as "-", timestamps in field blocks and tables lose
 * their fractional seconds, and the explore answer puts the target's text behind the snapshot
 * marker with control characters escaped.
 */
#include "cv-commands/output/views_secret_journey.hpp"

#include <gtest/gtest.h>

#include "support/view_context.hpp"

namespace cv::commands {
namespace output_views_secret_journey_test {

using testing::check_view_cases;

TEST(SecretJourneyViews, Golden) {
  // Both secret set views take the name (and the staged one a change set) besides context and
  // answer, so lambdas bind fixed values to fit the two-argument shape the cases call; the change
  // set's trailing space reappears in the output, so it is printed as given.
  auto staged = [](CommandContext& ctx, const core::Json& a) {
    return render_secret_staged(ctx, a, "db-password", "CS 12 ");
  };
  // A missing version prints as "-" in the written line, as the case without a version shows.
  auto written = [](CommandContext& ctx, const core::Json& a) { return render_secret_written(ctx, a, "db-password"); };
  // Contrasts the cases pin: an empty secret description shows "-", but an empty unplaced reason
  // leaves "unplaced: " bare; a secret without versions still prints the versions header, while a
  // journey with a null unplaced reason and no runner states ends after its field block, with no
  // unplaced line and no table. Selectors flatten to matchLabels=key=value, lists join with commas
  // and no space, and stale false prints as "no". The pairing expiry keeps its milliseconds.
  check_view_cases({
      {"secret show", render_secret_show,
       R"({"name":"db-password","owner":"ops","description":"","min_assurance":"attested",
          "grant":{"matchLabels":{"tier":"db"}},"current_version":3,
          "referenced_by":{"spec_objects":["layers/db.toml","routes/db.toml"],"agents":12},
          "versions":[{"version":3,"state":"current","created_by":"ana","created_at":"2024-05-01T12:34:56.5Z",
                       "comment":"rotate"},{"version":2,"state":"retired"}]})",
       "name:            db-password\n"
       "owner:           ops\n"
       "description:     -\n"
       "min assurance:   attested\n"
       "grant:           matchLabels=tier=db\n"
       "current version: 3\n"
       "referenced by:   layers/db.toml,routes/db.toml\n"
       "agents:          12\n"
       "\n"
       "VERSION  STATE    BY   AT                    COMMENT\n"
       "3        current  ana  2024-05-01T12:34:56Z  rotate\n"
       "2        retired  -    -                     -\n"},
      {"secret show without versions", render_secret_show, R"({"name":"s"})",
       "name:            s\nowner:           -\ndescription:     -\nmin assurance:   -\ngrant:           -\n"
       "current version: -\nreferenced by:   -\nagents:          -\n\nVERSION  STATE  BY  AT  COMMENT\n"},
      {"secret staged", staged, R"({"version":9})", "db-password: value staged in CS 12 ; its merge writes it\n"},
      {"secret written", written, R"({"version":4})", "db-password: version 4 written\n"},
      {"secret written without version", written, R"({})", "db-password: version - written\n"},
      {"journey show", render_journey_show,
       R"({"name":"login","owner":"web","path":"journeys/login.toml","interval":"5m","timeout":"30s",
          "selector":{"matchLabels":{"site":"eu"}},"runners":["lab-1","lab-2"],"last_run_at":"2024-05-01T12:34:56.5Z",
          "unplaced_reason":"","runner_states":[{"runner":"lab-1","result":"passed","stale":false,
          "started_at":"2024-05-01T12:30:00.1Z","message":null}]})",
       "name:     login\n"
       "owner:    web\n"
       "path:     journeys/login.toml\n"
       "interval: 5m\n"
       "timeout:  30s\n"
       "selector: matchLabels=site=eu\n"
       "runners:  lab-1,lab-2\n"
       "last run: 2024-05-01T12:34:56Z\n"
       "unplaced: \n"
       "\n"
       "RUNNER  RESULT  STALE  LAST RUN              MESSAGE\n"
       "lab-1   passed  no     2024-05-01T12:30:00Z  -\n"},
      {"journey show never run", render_journey_show, R"({"name":"j","unplaced_reason":null,"runner_states":[]})",
       "name:     j\nowner:    -\npath:     -\ninterval: -\ntimeout:  -\nselector: -\nrunners:  -\nlast run: -\n"},
      {"explore pairing", render_explore_pairing,
       R"({"expires_at":"2024-05-01T12:34:56.789Z","command":"corvane-agent explore --code 1234"})",
       "Run on the computer to lend (until 2024-05-01T12:34:56.789Z; the code works once):\n\n"
       "  corvane-agent explore --code 1234\n\n"
       "It serves your exploration sessions until stopped with Ctrl-C.\n"},
      {"explore pairing without command", render_explore_pairing, R"({})",
       "Run on the computer to lend (until -; the code works once):\n\n  -\n\n"
       "It serves your exploration sessions until stopped with Ctrl-C.\n"},
  });
}

// One formatter case: a label streamed into failure messages, the answer as JSON text, and the
// exact output wanted.
struct TextCase {
  const char* name;
  const char* answer;
  std::string want;
};

// format_journey_run never fails, so bad input shows as dashes rather than an error: a run that is
// no object, empty steps or evidence (no heading is added), a fractional duration, a message that
// is no text, and a duration of the largest unsigned 64-bit value all yield the bare seven-line
// block.
TEST(JourneyRunReport, Text) {
  // The field block with all seven values missing; several cases below expect exactly this text.
  const std::string empty_block =
      "run:      -\njourney:  -\nrunner:   -\nresult:   -\nrevision: -\nstarted:  -\nduration: -\n";
  // In the step lines, outcome is used over result when present ("failed" over 7), error over
  // message, a duration adds " (N ms)", a step without a name leaves an empty name before ": ",
  // and an element that is no object prints "- ". The result line joins result and message as
  // "failed: timeout", the runner shows its display_name, and evidence rows fill missing fields
  // with "-".
  const std::vector<TextCase> cases = {
      {"every field, steps and evidence",
       R"({"id":"r-1","journey":"checkout","runner":{"display_name":"lab 1"},"result":"failed","message":"timeout",
          "revision":12,"started_at":"2024-05-01T12:34:56.250Z","duration_ms":5120,
          "steps":[{"result":"passed","name":"Open","duration_ms":80},
                   {"outcome":"failed","result":7,"name":"Pay","error":"no button","message":"ignored"},
                   {"result":"skipped","message":"after failure"},
                   3],
          "evidence":[{"idx":0,"step":1,"kind":"screenshot","media_type":"image/png","size":2048},{"idx":1}]})",
       "run:      r-1\n"
       "journey:  checkout\n"
       "runner:   lab 1\n"
       "result:   failed: timeout\n"
       "revision: 12\n"
       "started:  2024-05-01T12:34:56Z\n"
       "duration: 5120 ms\n"
       "\nsteps:\n"
       "  passed Open (80 ms)\n"
       "  failed Pay: no button\n"
       "  skipped : after failure\n"
       "  - \n"
       "\nevidence:\n"
       "  IDX  STEP  KIND        TYPE       SIZE\n"
       "  0    1     screenshot  image/png  2048\n"
       "  1    -     -           -          -\n"},
      {"an empty run shows seven dashes", R"({})", empty_block},
      {"a run that is no object", R"("r-1")", empty_block},
      {"empty steps and evidence add no heading; a fractional duration is none",
       R"({"steps":[],"evidence":[],"duration_ms":1.5,"message":7})", empty_block},
      {"a duration beyond 64 bits is none", R"({"duration_ms":18446744073709551615})", empty_block},
  };
  for (const auto& c : cases) EXPECT_EQ(format_journey_run(testing::json_value(c.answer)), c.want) << c.name;
}

// Pins the marker's byte length, so a change to its wording fails here as well as in every output
// built from it.
TEST(ExploreAnswer, Text) {
  const std::string marker(explore_snapshot_marker);
  EXPECT_EQ(marker.size(), 58u);
  const std::vector<TextCase> cases = {
      {"an empty answer", R"({})", "-\npage:  \"\"\n" + marker},
      {"a browser session after a failed action",
       R"({"session":{"id":"s-1","runner":{"name":"lab-1"},"expires_at":"2024-05-01T13:00:00.5Z"},
          "result":"failed","line":7,"message":"element not found","url":"https://shop.test/",
          "title":"Say \"hi\"\n","output":"log 1","snapshot":"Welcome\nNext"})",
       "session s-1 on lab-1 (until 2024-05-01T13:00:00Z)\n"
       "failed (line 7): element not found\n"
       "page: https://shop.test/ \"Say \\\"hi\\\"\\n\"\n"
       "--- output\nlog 1\n" +
           marker + "Welcome\nNext"},
      {"a desktop window; output already ending in a newline; a line without message",
       R"({"session":{"id":"s-2"},"result":"passed","line":3,"app":"calc","title":"Calculator","output":"ok\n",
          "snapshot":"7\n"})",
       "session s-2 on - (until -)\npassed\napp: calc, window \"Calculator\"\n--- output\nok\n" + marker + "7\n"},
      {"the target's texts reach the terminal with their control characters escaped, lines kept",
       R"({"result":"failed","message":"no\u001b[2J","url":"https://u:pw@x/","output":"o\u0007\r\nk",
          "snapshot":"a\u001b]0;t\u0007\r\nb"})",
       "failed: no\\u{1b}[2J\npage: https://u:***@x/ \"\"\n--- output\no\\u{7}\nk\n" + marker +
           "a\\u{1b}]0;t\\u{7}\nb"},
      {"a session without a text id, an empty output and a result that is no text",
       R"({"session":{"id":5,"runner":{"name":"x"}},"result":true,"output":"","url":3})",
       "-\npage:  \"\"\n" + marker},
  };
  for (const auto& c : cases) EXPECT_EQ(format_explore_answer(testing::json_value(c.answer)), c.want) << c.name;
}

}  // namespace output_views_secret_journey_test
}  // namespace cv::commands
