// `secret` and `usage` against a scripted server.
#include <gtest/gtest.h>

#include "support/command_cases.hpp"

namespace cv::commands {
namespace cmds_secret_test {

using cv::testing::check_command_cases;
using cv::testing::run_command_case;

// Each case scripts the server's replies and lists the requests expected in order with their
// bodies, the exact output streams, the exit code, and the standard input or files. The printed
// line holds only the name and version, never the value.
TEST(SecretCommand, SetReadsTheValueAndNeverPrintsIt) {
  // One reply is shared by every successful write, so each prints version 4 whatever its input.
  const char* written = R"({"version":4})";
  // Standard input loses exactly one final "\n" or "\r\n", while a file keeps its newline. Empty
  // after trimming fails with 2, bad UTF-8 with 1, and a server refusal with 3, with the answer's
  // title in the error line. Staging uses PUT under the encoded change set.
  check_command_cases({
      {.name = "one final newline is removed",
       .args = {"secret", "set", "db/pass"},
       .replies = {{201, written}},
       .sent = {{"POST /api/v1/secrets/db%2Fpass/versions", R"({"comment":null,"value":"s3cret"})"}},
       .out = "db/pass: version 4 written\n",
       .stdin_text = "s3cret\n"},
      {.name = "a final CRLF is removed",
       .args = {"secret", "set", "db", "-m", "rotate"},
       .replies = {{201, written}},
       .sent = {{"POST /api/v1/secrets/db/versions", R"({"comment":"rotate","value":"x y"})"}},
       .out = "db: version 4 written\n",
       .stdin_text = "x y\r\n"},
      {.name = "only one of two newlines is removed",
       .args = {"secret", "set", "db"},
       .replies = {{201, written}},
       .sent = {{"POST /api/v1/secrets/db/versions", R"({"comment":null,"value":"v\n"})"}},
       .out = "db: version 4 written\n",
       .stdin_text = "v\n\n"},
      {.name = "a terminal gets the prompt on the error stream",
       .args = {"secret", "set", "db"},
       .replies = {{201, written}},
       .sent = {{"POST /api/v1/secrets/db/versions", R"({"comment":null,"value":"typed"})"}},
       .out = "db: version 4 written\n",
       .err = "value of db (end with Ctrl-D):\n",
       .stdin_text = "typed\n",
       .stdin_is_terminal = true},
      {.name = "a lone newline is an empty value and nothing is sent",
       .args = {"secret", "set", "db"},
       .err = "error: empty secret value\n",
       .exit_code = 2,
       .stdin_text = "\n"},
      {.name = "an empty file is an empty value",
       .args = {"secret", "set", "db", "--from-file", "v.txt"},
       .err = "error: empty secret value\n",
       .exit_code = 2,
       .files = {{"v.txt", ""}}},
      {.name = "a file's trailing newline stays part of the value",
       .args = {"secret", "set", "db", "--from-file", "v.txt"},
       .replies = {{201, written}},
       .sent = {{"POST /api/v1/secrets/db/versions", R"({"comment":null,"value":"line\n"})"}},
       .out = "db: version 4 written\n",
       .files = {{"v.txt", "line\n"}}},
      {.name = "staged in a change set",
       .args = {"secret", "set", "db", "--change-set", "cs 7"},
       .replies = {{200, R"({})"}},
       .sent = {{"PUT /api/v1/change-sets/cs%207/secrets/db", R"({"comment":null,"value":"v"})"}},
       .out = "db: value staged in cs 7; its merge writes it\n",
       .stdin_text = "v"},
      {.name = "stdin that is not UTF-8 sends nothing",
       .args = {"secret", "set", "db"},
       .err = "error: stream did not contain valid UTF-8\n",
       .exit_code = 1,
       .stdin_text = "\xff\n"},
      {.name = "a refused version is the server's error",
       .args = {"secret", "set", "db"},
       .replies = {{412, R"({"title":"Precondition Failed"})"}},
       .sent = {{"POST /api/v1/secrets/db/versions"}},
       .err = "error: 412 Precondition Failed\n",
       .exit_code = 3,
       .stdin_text = "v"},
  });
}

TEST(SecretCommand, MissingFileNamesTheResolvedPath) {
  // Besides the run, the case returns the scripted transport, so the test can check that no
  // request went out.
  auto [run, transport, sleeper] =
      run_command_case({.name = "missing", .args = {"secret", "set", "db", "--from-file", "nope"}});
  EXPECT_EQ(run.exit_code, 1);
  // The file name is resolved against the working directory, so the message shows an absolute path
  // ending in "/nope" rather than the bare argument.
  EXPECT_TRUE(run.err.starts_with("error: /")) << run.err;
  EXPECT_NE(run.err.find("/nope: No such file or directory"), std::string::npos) << run.err;
  // The file is read before any request, so a missing file reaches no server.
  EXPECT_TRUE(transport->requests.empty());
}

TEST(SecretCommand, ListShowDisableDeliveries) {
  // The list query leaves out unset options, and a space in the owner is sent as "+". "a?b" is
  // encoded as %3F in the path, and disable posts "{}". Deliveries pages with limit=1000, passes
  // next_cursor back as cursor, and prints the merged items. A name of ".." is refused with exit
  // 2.
  check_command_cases({
      {.name = "list without options has no query",
       .args = {"-o", "json", "secret", "list"},
       .replies = {{200, R"({"items":[]})"}},
       .sent = {{"GET /api/v1/secrets"}},
       .out = "{\n  \"items\": []\n}\n"},
      {.name = "list --owner --unset",
       .args = {"secret", "list", "--unset", "--owner", "db team"},
       .replies = {{200, R"({"items":[]})"}},
       .sent = {{"GET /api/v1/secrets?owner=db+team&unset=true"}},
       .check_out = false},
      {.name = "list --unset alone",
       .args = {"secret", "list", "--unset"},
       .replies = {{200, R"({"items":[]})"}},
       .sent = {{"GET /api/v1/secrets?unset=true"}},
       .check_out = false},
      {.name = "show",
       .args = {"-o", "json", "secret", "show", "a?b"},
       .replies = {{200, R"({"name":"a?b"})"}},
       .sent = {{"GET /api/v1/secrets/a%3Fb"}},
       .out = "{\n  \"name\": \"a?b\"\n}\n"},
      {.name = "disable",
       .args = {"secret", "disable", "db", "3"},
       .replies = {{200, R"({"version":3,"disabled":true})"}},
       .sent = {{"POST /api/v1/secrets/db/versions/3/disable", "{}"}},
       .out = "db: version 3 disabled\n"},
      {.name = "disable with JSON output prints the answer",
       .args = {"-o", "json", "secret", "disable", "db", "3"},
       .replies = {{200, R"({"version":3})"}},
       .sent = {{"POST /api/v1/secrets/db/versions/3/disable", "{}"}},
       .out = "{\n  \"version\": 3\n}\n"},
      {.name = "deliveries reads every page",
       .args = {"-o", "json", "secret", "deliveries", "db"},
       .replies = {{200, R"({"items":[1],"next_cursor":"n"})"}, {200, R"({"items":[2],"next_cursor":null})"}},
       .sent = {{"GET /api/v1/secrets/db/deliveries?limit=1000"},
                {"GET /api/v1/secrets/db/deliveries?limit=1000&cursor=n"}},
       .out = "{\n  \"items\": [\n    1,\n    2\n  ],\n  \"next_cursor\": null\n}\n"},
      {.name = "a dot-dot name is refused",
       .args = {"secret", "show", ".."},
       .exit_code = 2,
       .check_out = false},
  });
}

TEST(UsageCommand, ListKeepsCollectingAgentsAndMapsErrorsToThree) {
  // Agents without runner.usage are dropped, and the table still prints its header and a zero
  // count. A non-null error prints the list and then ends with 3; an error of null does not.
  check_command_cases({
      {.name = "no collecting agents",
       .args = {"usage", "list"},
       .replies = {{200, R"({"items":[{"host_name":"a","runner":{}},{"host_name":"b"}]})"}},
       .sent = {{"GET /api/v1/agents?kind=corvane-agent"}},
       .out = "HOST  COLLECTED  PRODUCTS  ERROR\nhosts collecting: 0\n"},
      {.name = "one host with an error ends with 3 after printing",
       .args = {"-o", "json", "usage", "list"},
       .replies = {{200, R"({"items":[{"host_name":"a","runner":{"usage":{"error":"denied"}}},{"host_name":"b"}]})"}},
       .sent = {{"GET /api/v1/agents?kind=corvane-agent"}},
       .out = "[\n  {\n    \"host_name\": \"a\",\n    \"runner\": {\n      \"usage\": {\n        \"error\": \"denied\"\n"
              "      }\n    }\n  }\n]\n",
       .exit_code = 3},
      {.name = "an error of null is no error",
       .args = {"-o", "json", "usage", "list"},
       .replies = {{200, R"({"items":[{"runner":{"usage":{"error":null}}}]})"}},
       .sent = {{"GET /api/v1/agents?kind=corvane-agent"}},
       .check_out = false},
  });
}

TEST(UsageCommand, ShowReadsTheAgentThenItsConfiguration) {
  // The agent id "ag/1" is encoded as %2F in the configuration request. Content with spaces around
  // the JSON still parses, and the JSON keys print in sorted order. Content that is not JSON gives
  // null fields. A missing id stops the command after one request, with exit 1.
  check_command_cases({
      {.name = "collects",
       .args = {"-o", "json", "usage", "show", "web 1"},
       .replies = {{200, R"({"id":"ag/1","host_name":"web 1","runner":{"usage":{"products":2}}})"},
                   {200, R"({"content":" {\"usage\":{\"interval\":\"1m\"}} "})"}},
       .sent = {{"GET /api/v1/agents/web%201"}, {"GET /api/v1/agents/ag%2F1/config"}},
       .out = "{\n  \"collects\": {\n    \"interval\": \"1m\"\n  },\n  \"health\": {\n    \"products\": 2\n  },\n"
              "  \"host\": \"web 1\"\n}\n"},
      {.name = "a configuration without usage collects nothing",
       .args = {"usage", "show", "web"},
       .replies = {{200, R"({"id":"a1","host_name":"web"})"}, {200, R"({"content":"{\"other\":1}"})"}},
       .sent = {{"GET /api/v1/agents/web"}, {"GET /api/v1/agents/a1/config"}},
       .out = "web collects no usage\n"},
      {.name = "a configuration that is not JSON collects nothing",
       .args = {"-o", "json", "usage", "show", "web"},
       .replies = {{200, R"({"id":"a1"})"}, {200, R"({"content":"[inputs"})"}},
       .sent = {{"GET /api/v1/agents/web"}, {"GET /api/v1/agents/a1/config"}},
       .out = "{\n  \"collects\": null,\n  \"health\": null,\n  \"host\": null\n}\n"},
      {.name = "an agent without an id never requests the agents collection; the answer is at fault",
       .args = {"usage", "show", "web"},
       .replies = {{200, R"({"host_name":"web"})"}},
       .sent = {{"GET /api/v1/agents/web"}},
       .err = "error: the server's answer holds the id \"\", which cannot name an object in a request path\n",
       .exit_code = 1},
  });
}

}  // namespace cmds_secret_test
}  // namespace cv::commands
