// The change-set workflow end to end: the whole program with its real HTTP
// client against a loopback HTTPS server pulls a working copy, previews an
// edit, submits it (two operation polls through the injected sleeper),
// shows, reviews and merges it.
#include <gtest/gtest.h>

#include <fstream>

#include "cv-core/json_read.hpp"
#include "support/fake_sleeper.hpp"
#include "support/loopback_server.hpp"
#include "support/run_cli.hpp"
#include "support/tar_gz.hpp"
#include "support/temp_dir.hpp"

namespace cv::corvctl {
namespace changeset_e2e_test {

using cv::testing::CliOptions;
using cv::testing::LoopbackServer;
using cv::testing::run_cli;
using cv::testing::TempDir;

// Unlike the admin helper, this leaves the status to the server's default.
void json_reply(httplib::Response& res, const std::string& body) { res.set_content(body, "application/json"); }

// An unparsable body becomes a JSON string holding the raw text, so a bad body fails the
// comparison and shows itself instead of aborting the test. Comparing parsed values ignores key
// order and whitespace.
core::Json json_of(const std::string& text) {
  auto value = core::read_json(text);
  return value ? *value : core::Json("not JSON: " + text);
}

TEST(ChangesetEndToEnd, PullEditPreviewSubmitShowReviewMerge) {
  LoopbackServer server;
  std::map<std::string, std::string> bodies;  // by request line; the recorded requests hold none
  // Makes a handler that records each request body under "METHOD target" and answers with the
  // given JSON. A repeated request line overwrites the earlier body.
  auto answer = [&bodies](std::string body) {
    return [&bodies, body = std::move(body)](const httplib::Request& req, httplib::Response& res) {
      bodies[req.method + " " + req.target] = req.body;
      json_reply(res, body);
    };
  };
  // The pulled revision holds two files, so editing only b.toml must yield exactly one change.
  const std::string archive = cv::testing::make_tar_gz({{"a.toml", "a = 1\n"}, {"b.toml", "b = 1\n"}});
  server.routes().Get("/api/v1/spec/revisions/latest", answer(R"({"revision":7})"));
  server.routes().Get("/api/v1/spec/revisions/7/archive", [&archive](const httplib::Request&, httplib::Response& res) {
    res.set_content(archive, "application/gzip");
  });
  server.routes().Post("/api/v1/preview/validate", answer(R"({"ok":true,"checked":{"files":1,"artifacts":1}})"));
  // The change set is created as id "cs-1" with number 12. The calls right after creation use the
  // id, and every later command uses the number.
  server.routes().Post("/api/v1/change-sets",
                       answer(R"({"id":"cs-1","number":12,"state":"draft","files_changed":1})"));
  server.routes().Post("/api/v1/change-sets/cs-1/validate", answer(R"({"id":"op-1","kind":"validate","state":"queued"})"));
  int polls = 0;
  server.routes().Get("/api/v1/operations/op-1", [&polls](const httplib::Request&, httplib::Response& res) {
    ++polls;
    json_reply(res, polls < 2 ? R"({"id":"op-1","kind":"validate","state":"running"})"
                              : R"({"id":"op-1","kind":"validate","state":"succeeded"})");
  });
  // The same record is served under both "cs-1" and "12". Its digest "sha256:abc" is what submit,
  // review and merge send back.
  const std::string validated =
      R"({"id":"cs-1","number":12,"title":"raise b","state":"draft","base_revision":7,"files_changed":1,)"
      R"("validated":true,"approved":false,"validation":{"ok":true,"diagnostics":[]},"digest":"sha256:abc"})";
  server.routes().Get("/api/v1/change-sets/cs-1", answer(validated));
  server.routes().Post("/api/v1/change-sets/cs-1/submit",
                       answer(R"({"id":"cs-1","number":12,"state":"in_review","approved":false})"));
  server.routes().Get("/api/v1/change-sets/12", answer(validated));
  server.routes().Get("/api/v1/change-sets/12/reviews", answer(R"({"items":[]})"));
  server.routes().Post("/api/v1/change-sets/12/reviews", answer(R"({"decision":"approve","acting_teams":["ops"]})"));
  server.routes().Post("/api/v1/change-sets/12/merge", answer(R"({"revision":8,"rollouts":[]})"));
  server.start();

  TempDir dir;
  // One sleeper is shared by every run, so its pauses add up across commands; only submit waits.
  auto sleeper = std::make_shared<cv::testing::FakeSleeper>();
  // Each command runs with its own options but the same server, token and sleeper. The
  // working-copy commands run inside wc, so they find its recorded base.
  auto in = [&](const std::filesystem::path& cwd) {
    CliOptions o = cv::testing::loopback_cli_options(server, dir, "cvk_cs");
    o.sleeper = sleeper;
    o.cwd = cwd;
    return o;
  };
  const auto wc = dir.path() / "wc";
  const std::string link = server.url() + "/change-sets/12";

  auto pull = run_cli({"spec", "pull", "wc"}, in(dir.path()));
  ASSERT_EQ(pull.exit_code, 0) << pull.err;
  // Only b.toml changes, from "b = 1" to "b = 2".
  std::ofstream(wc / "b.toml", std::ios::binary) << "b = 2\n";

  auto validate = run_cli({"validate"}, in(wc));
  EXPECT_EQ(validate.exit_code, 0) << validate.err;
  EXPECT_EQ(validate.out, "ok: 1 file(s) changed, 1 artifact(s) rendered\n");
  // Preview sends only the changed file against base revision 7 and asks for the three levels
  // syntax, spec and schema.
  EXPECT_EQ(json_of(bodies["POST /api/v1/preview/validate"]),
            json_of(R"({"base_revision":7,"changes":[{"path":"b.toml","content":"b = 2\n"}],)"
                    R"("levels":["syntax","spec","schema"]})"));

  auto submit = run_cli({"changeset", "submit", "-m", "raise b"}, in(wc));
  EXPECT_EQ(submit.exit_code, 0) << submit.err;
  EXPECT_EQ(submit.out, "CS-12 in_review\n" + link + "\n");
  // "1 file(s)" comes from files_changed in the create reply; then the operation states queued and
  // running follow, and succeeded prints nothing.
  EXPECT_EQ(submit.err, "CS-12: 1 file(s)\nvalidate queued\nvalidate running\n");
  // With no external reference given, external_ref is sent as null rather than left out.
  EXPECT_EQ(json_of(bodies["POST /api/v1/change-sets"]),
            json_of(R"({"title":"raise b","external_ref":null,"base_revision":7,)"
                    R"("changes":[{"path":"b.toml","content":"b = 2\n"}]})"));
  EXPECT_EQ(bodies["POST /api/v1/change-sets/cs-1/validate"], "{}");
  EXPECT_EQ(json_of(bodies["POST /api/v1/change-sets/cs-1/submit"]), json_of(R"({"digest":"sha256:abc"})"));
  EXPECT_EQ(polls, 2);
  // Two polls give two pauses of 2 seconds, the poll interval that read_env_overrides sets.
  EXPECT_EQ(sleeper->pauses, (std::vector<std::chrono::nanoseconds>{std::chrono::seconds(2), std::chrono::seconds(2)}));
  // The base file keeps the pulled revision together with the change set's id, number and state
  // in_review, pretty-printed with two-space indents.
  const std::string recorded =
      "{\n  \"revision\": 7,\n  \"change_set\": {\n    \"id\": \"cs-1\",\n    \"number\": 12,\n"
      "    \"state\": \"in_review\"\n  }\n}\n";
  EXPECT_EQ(cv::testing::read_whole_file(wc / ".corvane/base.json"), recorded);

  auto show = run_cli({"changeset", "show"}, in(wc));
  EXPECT_EQ(show.exit_code, 0) << show.err;
  // Show reports the server's state (draft), not the in_review recorded in the base file. Fields
  // the record lacks print as "-".
  EXPECT_EQ(show.out, "change set:   CS-12 raise b\nstate:        draft\nexternal ref: -\nauthor:       -\n"
                      "base:         r7\nfiles:        1\nvalidated:    yes\napproved:     no\nlink:         " +
                          link + "\n");

  auto review = run_cli({"changeset", "review", "12", "approve", "--as", "ops"}, in(wc));
  EXPECT_EQ(review.exit_code, 0) << review.err;
  EXPECT_EQ(review.out, "approve CS-12 as ops\n");
  // The review sends the digest fetched just before it, and the --as team as acting_teams.
  EXPECT_EQ(json_of(bodies["POST /api/v1/change-sets/12/reviews"]),
            json_of(R"({"decision":"approve","digest":"sha256:abc","acting_teams":["ops"]})"));

  // No number is given: merge takes change set 12 from the base file and sends start_rollout false
  // along with the digest.
  auto merge = run_cli({"changeset", "merge"}, in(wc));
  EXPECT_EQ(merge.exit_code, 0) << merge.err;
  EXPECT_EQ(merge.out, "merged CS-12 as r8\n");
  EXPECT_EQ(json_of(bodies["POST /api/v1/change-sets/12/merge"]), json_of(R"({"digest":"sha256:abc","start_rollout":false})"));
  // The merge to r8 leaves the base file as it was, still at revision 7.
  EXPECT_EQ(cv::testing::read_whole_file(wc / ".corvane/base.json"), recorded);

  std::vector<std::string> targets;
  for (const auto& s : server.seen()) {
    targets.push_back(s.method + " " + s.target);
    EXPECT_EQ(s.headers.find("Authorization")->second, "Bearer cvk_cs");
  }
  // Show reads both the change set and its reviews; review and merge each fetch the change set
  // again before posting, which is how they get the digest.
  EXPECT_EQ(targets, (std::vector<std::string>{
                         "GET /api/v1/spec/revisions/latest",
                         "GET /api/v1/spec/revisions/7/archive",
                         "POST /api/v1/preview/validate",
                         "POST /api/v1/change-sets",
                         "POST /api/v1/change-sets/cs-1/validate",
                         "GET /api/v1/operations/op-1",
                         "GET /api/v1/operations/op-1",
                         "GET /api/v1/change-sets/cs-1",
                         "POST /api/v1/change-sets/cs-1/submit",
                         "GET /api/v1/change-sets/12",
                         "GET /api/v1/change-sets/12/reviews",
                         "GET /api/v1/change-sets/12",
                         "POST /api/v1/change-sets/12/reviews",
                         "GET /api/v1/change-sets/12",
                         "POST /api/v1/change-sets/12/merge",
                     }));
}

}  // namespace changeset_e2e_test
}  // namespace cv::corvctl
