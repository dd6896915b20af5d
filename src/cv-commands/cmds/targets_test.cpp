// `targets` and `releases` against a scripted server.
#include <gtest/gtest.h>

#include "support/command_cases.hpp"

namespace cv::commands {
namespace cmds_targets_test {

using cv::testing::check_command_cases;

// The cases check each exact request line.
TEST(TargetsCommand, PathsAndQueries) {
  // Every read case gets the same empty list, so each prints the same text.
  const char* ok = R"({"items":[]})";
  const std::string printed = "{\n  \"items\": []\n}\n";
  // --q encodes a space as %20 and "+" as %2B, so "core sw+1" becomes core%20sw%2B1. --version
  // drops --q entirely, and diff adds ?against= only when asked. A push sends the file with
  // application/json or text/csv by extension. Exceeded limits or a held state print the answer
  // and then end with 3. A 404 ends with 1 and shows its title.
  check_command_cases({
      {.name = "list",
       .args = {"-o", "json", "targets", "list"},
       .replies = {{200, ok}},
       .sent = {{"GET /api/v1/targets"}},
       .out = printed},
      {.name = "show with --q encodes a space as %20",
       .args = {"-o", "json", "targets", "show", "edge/routers", "--q", "core sw+1"},
       .replies = {{200, ok}},
       .sent = {{"GET /api/v1/targets/edge%2Frouters?q=core%20sw%2B1"}},
       .out = printed},
      {.name = "show of a kept version has the path alone",
       .args = {"-o", "json", "targets", "show", "edge", "--version", "4", "--q", "x"},
       .replies = {{200, ok}},
       .sent = {{"GET /api/v1/targets/edge/versions/4"}},
       .out = printed},
      {.name = "versions",
       .args = {"-o", "json", "targets", "versions", "edge"},
       .replies = {{200, ok}},
       .sent = {{"GET /api/v1/targets/edge/versions"}},
       .out = printed},
      {.name = "diff without --against",
       .args = {"-o", "json", "targets", "diff", "edge", "7"},
       .replies = {{200, ok}},
       .sent = {{"GET /api/v1/targets/edge/versions/7/diff"}},
       .out = printed},
      {.name = "diff --against",
       .args = {"-o", "json", "targets", "diff", "edge", "7", "--against", "5"},
       .replies = {{200, ok}},
       .sent = {{"GET /api/v1/targets/edge/versions/7/diff?against=5"}},
       .out = printed},
      {.name = "runs",
       .args = {"-o", "json", "targets", "runs", "edge"},
       .replies = {{200, ok}},
       .sent = {{"GET /api/v1/targets/edge/runs"}},
       .out = printed},
      {.name = "push --dry-run with exceeded limits ends with 3",
       .args = {"-o", "json", "targets", "push", "edge", "t.json", "--dry-run"},
       .replies = {{200, R"({"exceeded":["max_added"]})"}},
       .sent = {{"POST /api/v1/targets/edge/push?dry_run=true", "[1]", {{"content-type", "application/json"}}}},
       .out = "{\n  \"exceeded\": [\n    \"max_added\"\n  ]\n}\n",
       .exit_code = 3,
       .files = {{"t.json", "[1]"}}},
      {.name = "push of a held run ends with 3",
       .args = {"-o", "json", "targets", "push", "edge", "t.csv"},
       .replies = {{200, R"({"state":"held"})"}},
       .sent = {{"POST /api/v1/targets/edge/push", "k\n", {{"content-type", "text/csv"}}}},
       .out = "{\n  \"state\": \"held\"\n}\n",
       .exit_code = 3,
       .files = {{"t.csv", "k\n"}}},
      {.name = "releases",
       .args = {"releases"},
       .replies = {{200, R"({"items":[{"agent_kind":"vector","revision":3}]})"}},
       .sent = {{"GET /api/v1/releases"}},
       .check_out = false},
      {.name = "a missing set is the server's 404",
       .args = {"targets", "show", "nope"},
       .replies = {{404, R"({"title":"Not Found"})"}},
       .sent = {{"GET /api/v1/targets/nope"}},
       .err = "error: 404 Not Found\n",
       .exit_code = 1},
      {.name = "a dot name is refused before any request",
       .args = {"targets", "runs", "."},
       .exit_code = 2,
       .check_out = false},
  });
}

}  // namespace cmds_targets_test
}  // namespace cv::commands
