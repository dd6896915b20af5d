// `connector` against a scripted server.
#include <gtest/gtest.h>

#include "cv-commands/cmds/connector.hpp"
#include "support/command_cases.hpp"

namespace cv::commands {
namespace cmds_connector_test {

using cv::testing::check_command_cases;

// Wraps items as a page with next_cursor null, so a name lookup stops after it.
std::string one_page(const std::string& items) { return R"({"items":)" + items + R"(,"next_cursor":null})"; }

// Each case lists the arguments, the scripted replies in order, the requests expected and the
// output; replies and requests line up one to one.
TEST(ConnectorCommands, ListShowForgetWorkloads) {
  // The two names differ only in letter case, so lookups must match exactly: "prod/monitoring"
  // resolves to "c/1", and "prod/MONITORING" matches neither.
  const std::string connectors = one_page(R"([{"name":"Prod/Monitoring","id":"c0"},{"name":"prod/monitoring","id":"c/1"}])");
  // The later-page case follows next_cursor "p2" with a cursor query before deleting. An empty
  // argument sends nothing and fails with exit 2.
  check_command_cases({
      {.name = "list is one request",
       .args = {"connector", "list"},
       .replies = {{200, R"({"items":[{"name":"prod/mon","online":true,"instances":3}],"next_cursor":"x"})"}},
       .sent = {{"GET /api/v1/connectors"}},
       .out = "NAME      ONLINE  VERSION  ASSURANCE  INSTANCES  LAST SEEN\n"
              "prod/mon  yes     -        -          3          -\n"},
      {.name = "show by id sends no lookup",
       .args = {"-o", "json", "connector", "show", "abc"},
       .replies = {{200, R"({"id":"abc"})"}},
       .sent = {{"GET /api/v1/connectors/abc"}},
       .out = "{\n  \"id\": \"abc\"\n}\n"},
      {.name = "show by name looks the id up and encodes it",
       .args = {"connector", "show", "prod/monitoring"},
       .replies = {{200, connectors}, {200, R"({"name":"prod/monitoring","workloads":[],"instance_list":[]})"}},
       .sent = {{"GET /api/v1/connectors?limit=1000"}, {"GET /api/v1/connectors/c%2F1"}},
       .out = "name:      prod/monitoring\n"
              "id:        -\n"
              "online:    -\n"
              "version:   -\n"
              "platform:  -\n"
              "assurance: -\n"
              "last seen: -\n"
              "\n"
              "workloads:\n"
              "NAME  MANAGED  REPLICAS  READY  PODS\n"
              "\n"
              "instances:\n"
              "HOST  WORKLOAD  HEALTH  SYNC  VERSION  FLAGS\n"},
      {.name = "a name that matches only in letter case is a usage error",
       .args = {"connector", "show", "prod/MONITORING"},
       .replies = {{200, connectors}},
       .sent = {{"GET /api/v1/connectors?limit=1000"}},
       .err = "error: no connector prod/MONITORING\n",
       .exit_code = 2},
      {.name = "a name on a later page is found",
       .args = {"connector", "forget", "b/x"},
       .replies = {{200, R"({"items":[{"name":"a/x","id":"c1"}],"next_cursor":"p2"})"},
                   {200, one_page(R"([{"name":"b/x","id":"c2"}])")},
                   {204, ""}},
       .sent = {{"GET /api/v1/connectors?limit=1000"},
                {"GET /api/v1/connectors?limit=1000&cursor=p2"},
                {"DELETE /api/v1/connectors/c2"}},
       .out = "forgot b/x\n"},
      {.name = "forget in JSON mode",
       .args = {"-o", "json", "connector", "forget", "c1"},
       .replies = {{200, R"({"forgotten":4})"}},
       .sent = {{"DELETE /api/v1/connectors/c1"}},
       .out = "{\n  \"ok\": true\n}\n"},
      {.name = "an empty id is never sent to the collection path",
       .args = {"connector", "forget", ""},
       .err = "error: invalid name \"\": a name cannot be empty, \".\" or \"..\"\n",
       .exit_code = 2},
      {.name = "a wrong id is the server's error",
       .args = {"connector", "show", "nope"},
       .replies = {{404, R"({"title":"not found"})"}},
       .sent = {{"GET /api/v1/connectors/nope"}},
       .err = "error: 404 not found\n",
       .exit_code = 1},
      {.name = "workloads",
       .args = {"connector", "workloads"},
       .replies = {{200, R"({"items":[{"name":"w","state":"applied","status":{"ready_replicas":1,"replicas":2}}]})"}},
       .sent = {{"GET /api/v1/workloads"}},
       .out = "NAME  STATE    REASON  VERSION  APPLIED  READY  REMOVED\n"
              "w     applied  -       -        -        1/2    -\n"},
  });
}

}  // namespace cmds_connector_test
}  // namespace cv::commands
