#include "cv-commands/output/views_secret_journey.hpp"

#include <gtest/gtest.h>

#include "support/view_context.hpp"

namespace cv::commands {
namespace output_views_secret_journey_test {

using testing::check_view_cases;

TEST(SecretJourneyViews, Golden) {
  auto staged = [](CommandContext& ctx, const core::Json& a) {
    return render_secret_staged(ctx, a, "db-password", "CS 12 ");
  };
  auto written = [](CommandContext& ctx, const core::Json& a) { return render_secret_written(ctx, a, "db-password"); };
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

}  // namespace output_views_secret_journey_test
}  // namespace cv::commands
