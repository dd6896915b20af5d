// `connection` subcommands against a scripted server.
#include <gtest/gtest.h>

#include "cv-commands/cmds/connection.hpp"
#include "support/command_cases.hpp"
#include "support/json.hpp"

namespace cv::commands {
namespace cmds_connection_test {

using cv::testing::check_command_cases;
using cv::testing::CommandCase;

// The cases pin both the wire form and the output. Show proves the name becomes one encoded
// segment. Create proves the file's value is sent as parsed, so an array holding null goes through
// unchanged. The delete cases prove JSON mode prints a fixed {"ok":true} while text mode echoes
// the name as typed.
TEST(ConnectionCommands, RequestsAndOutputs) {
  // A case with no replies and no sent requests means the command must fail before calling out;
  // for example, the invalid "{" file exits 1. Cloud-manage shows an empty 200 answer still
  // printing "renew: done" or {"ok":true}.
  check_command_cases({
      {.name = "show encodes the name as one segment",
       .args = {"-o", "json", "connection", "show", "team/a b"},
       .replies = {{200, "{}"}},
       .sent = {{"GET /api/v1/connections/team%2Fa%20b"}},
       .out = "{}\n"},
      {.name = "list",
       .args = {"-o", "json", "connection", "list"},
       .replies = {{200, R"({"items":[]})"}},
       .sent = {{"GET /api/v1/connections"}},
       .out = "{\n  \"items\": []\n}\n"},
      {.name = "create sends the file's value and names the answer",
       .args = {"connection", "create", "c.json"},
       .replies = {{200, R"({"name":"cmdb"})"}},
       .sent = {{"POST /api/v1/connections", R"([1,{"a":null}])"}},
       .out = "created connection cmdb\n",
       .files = {{"c.json", "[1, {\"a\": null}]\n"}}},
      {.name = "create whose answer has no name",
       .args = {"connection", "create", "c.json"},
       .replies = {{200, "{}"}},
       .sent = {{"POST /api/v1/connections", "{}"}},
       .out = "created connection -\n",
       .files = {{"c.json", "{}"}}},
      {.name = "update",
       .args = {"connection", "update", "cmdb", "c.json"},
       .replies = {{200, R"({"name":"cmdb"})"}},
       .sent = {{"PATCH /api/v1/connections/cmdb", R"({"enabled":false})"}},
       .out = "updated connection cmdb\n",
       .files = {{"c.json", R"({"enabled":false})"}}},
      {.name = "an invalid file sends nothing",
       .args = {"connection", "create", "c.json"},
       .exit_code = 1,
       .files = {{"c.json", "{"}},
       .check_out = false},
      {.name = "delete in JSON prints ok whatever the answer",
       .args = {"-o", "json", "connection", "delete", "cmdb"},
       .replies = {{200, R"({"deleted":3})"}},
       .sent = {{"DELETE /api/v1/connections/cmdb"}},
       .out = "{\n  \"ok\": true\n}\n"},
      {.name = "delete names the connection as typed",
       .args = {"connection", "delete", "a b"},
       .replies = {{204, ""}},
       .sent = {{"DELETE /api/v1/connections/a%20b"}},
       .out = "deleted connection a b\n"},
      {.name = "runs",
       .args = {"-o", "json", "connection", "runs", "cmdb"},
       .replies = {{200, "[]"}},
       .sent = {{"GET /api/v1/connections/cmdb/runs"}},
       .out = "[]\n"},
      {.name = "apply encodes the run",
       .args = {"-o", "json", "connection", "apply", "cmdb", "r/1"},
       .replies = {{200, "{}"}},
       .sent = {{"POST /api/v1/connections/cmdb/runs/r%2F1/apply", "{}"}},
       .out = "{}\n"},
      {.name = "discard",
       .args = {"connection", "discard", "cmdb", "r1"},
       .replies = {{200, "{}"}},
       .sent = {{"POST /api/v1/connections/cmdb/runs/r1/discard", "{}"}},
       .out = "discarded run r1\n"},
      {.name = "cloud-setup prints pretty JSON",
       .args = {"connection", "cloud-setup", "g"},
       .replies = {{200, R"({"b":1,"a":[]})"}},
       .sent = {{"GET /api/v1/connections/g/grafana-cloud"}},
       .out = "{\n  \"a\": [],\n  \"b\": 1\n}\n"},
      {.name = "cloud-manage",
       .args = {"connection", "cloud-manage", "g", "renew"},
       .replies = {{200, ""}},
       .sent = {{"POST /api/v1/connections/g/grafana-cloud/manage", R"({"action":"renew"})"}},
       .out = "renew: done\n"},
      {.name = "cloud-manage in JSON with an empty answer",
       .args = {"-o", "json", "connection", "cloud-manage", "g", "check"},
       .replies = {{200, ""}},
       .sent = {{"POST /api/v1/connections/g/grafana-cloud/manage", R"({"action":"check"})"}},
       .out = "{\n  \"ok\": true\n}\n"},
  });
}

// Only "-" selects standard input. An empty stdin and two concatenated documents both fail with
// the discovery message and exit 1, with no request. "./-" reads the file named "-" and sends its
// array.
TEST(ConnectionCommands, CloudDiscoverReadsAFileOrStandardInput) {
  check_command_cases({
      {.name = "stdin",
       .args = {"-o", "json", "connection", "cloud-discover", "-"},
       .replies = {{200, "{}"}},
       .sent = {{"POST /api/v1/connections/grafana-cloud/discover", R"({"cap":1})"}},
       .out = "{}\n",
       .stdin_text = "{\"cap\":1}\n"},
      {.name = "empty stdin",
       .args = {"connection", "cloud-discover", "-"},
       .err = "error: expected Cloud discovery JSON on stdin\n",
       .exit_code = 1},
      {.name = "two documents on stdin",
       .args = {"connection", "cloud-discover", "-"},
       .err = "error: expected Cloud discovery JSON on stdin\n",
       .exit_code = 1,
       .stdin_text = "{} {}"},
      {.name = "./- is a file",
       .args = {"-o", "json", "connection", "cloud-discover", "./-"},
       .replies = {{200, "{}"}},
       .sent = {{"POST /api/v1/connections/grafana-cloud/discover", "[]"}},
       .out = "{}\n",
       .files = {{"-", "[]"}}},
  });
}

// The defaults case shows a missing --change-set sent as null, empty inputs, measurements and
// labels, and min_assurance "low". The expected body text lists its keys in sorted order.
TEST(ConnectionCommands, CloudExportBodyAndLine) {
  // The labels case traces the split: "a=b=c" gives "a":"b=c", "k=" an empty value, "=v" an empty
  // key, and x=1 then x=2 keeps "2". The answer's change_set_id is printed as given, whether
  // number or string. "Writer" shows that the step match is case-sensitive.
  check_command_cases({
      {.name = "defaults",
       .args = {"connection", "cloud-export", "g", "layers/a.toml", "metrics"},
       .replies = {{200, R"({"step":"route","route":"r1","change_set_id":12})"}},
       .sent = {{"POST /api/v1/connections/g/grafana-cloud/export",
                 R"({"change_set_id":null,"inputs":[],"labels":{},"layer_path":"layers/a.toml","measurements":[],"min_assurance":"low","signal":"metrics"})"}},
       .out = "drafted the Route r1 in change set 12; merge it, then run cloud-export again for the next step\n"},
      {.name = "labels split at the first = and a later key wins",
       .args = {"connection", "cloud-export", "g", "l", "logs", "--label", "a=b=c", "--label", "k=", "--label", "=v",
                "--label", "x=1", "--label", "x=2", "--input", "i1", "--measurement", "cpu", "--change-set", "7",
                "--min-assurance", "high"},
       .replies = {{200, R"({"step":"writer","secret":"s1","change_set_id":"7"})"}},
       .sent = {{"POST /api/v1/connections/g/grafana-cloud/export",
                 R"({"change_set_id":"7","inputs":["i1"],"labels":{"":"v","a":"b=c","k":"","x":"2"},"layer_path":"l","measurements":["cpu"],"min_assurance":"high","signal":"logs"})"}},
       .out = "drafted the writer Secret s1 in change set 7; merge it, then run cloud-export again for the next "
              "step\n"},
      {.name = "a step Writer names the route",
       .args = {"connection", "cloud-export", "g", "l", "logs"},
       .replies = {{200, R"({"step":"Writer"})"}},
       .sent = {{"POST /api/v1/connections/g/grafana-cloud/export"}},
       .out = "drafted the Route - in change set -; merge it, then run cloud-export again for the next step\n"},
      {.name = "a label without = sends nothing",
       .args = {"connection", "cloud-export", "g", "l", "logs", "--label", "x"},
       .err = "error: --label x: expected KEY=VALUE\n",
       .exit_code = 2},
  });
}

// Run posts an empty object, waits, then asks for one run; --no-wait stops after the post.
TEST(ConnectionCommands, RunWaitsThenShowsTheNewestRun) {
  // This start reply is still "running", so the wait sends a GET for operation op1 before the runs
  // list is fetched.
  const std::string started = R"({"id":"op1","kind":"connection_run","state":"running"})";
  // In the held and failed cases the start reply already carries a final state, so no operation
  // GET is sent. A failed operation still prints the newest run before exiting with 3.
  check_command_cases({
      {.name = "no-wait prints the id",
       .args = {"--no-wait", "connection", "run", "cmdb"},
       .replies = {{200, started}},
       .sent = {{"POST /api/v1/connections/cmdb/run", "{}"}},
       .out = "op1\n"},
      {.name = "no runs listed: null, exit 0",
       .args = {"-o", "json", "connection", "run", "cmdb"},
       .replies = {{200, started}, {200, R"({"id":"op1","state":"succeeded"})"}, {200, R"({"items":[]})"}},
       .sent = {{"POST /api/v1/connections/cmdb/run", "{}"},
                {"GET /api/v1/operations/op1"},
                {"GET /api/v1/connections/cmdb/runs?limit=1"}},
       .out = "null\n",
       .check_out = false},
      {.name = "a held newest run exits with 3",
       .args = {"-o", "json", "connection", "run", "cmdb"},
       .replies = {{200, R"({"id":"op1","state":"succeeded"})"}, {200, R"({"items":[{"state":"held"}]})"}},
       .sent = {{"POST /api/v1/connections/cmdb/run", "{}"}, {"GET /api/v1/connections/cmdb/runs?limit=1"}},
       .out = "{\n  \"state\": \"held\"\n}\n",
       .exit_code = 3},
      {.name = "a failed operation exits with 3 after printing the newest run",
       .args = {"-o", "json", "connection", "run", "cmdb"},
       .replies = {{200, R"({"id":"op1","state":"failed"})"}, {200, R"({"items":[{"state":"applied"}]})"}},
       .sent = {{"POST /api/v1/connections/cmdb/run", "{}"}, {"GET /api/v1/connections/cmdb/runs?limit=1"}},
       .out = "{\n  \"state\": \"applied\"\n}\n",
       .exit_code = 3},
  });
}

}  // namespace cmds_connection_test
}  // namespace cv::commands
