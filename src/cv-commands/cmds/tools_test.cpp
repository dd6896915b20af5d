// `catalog` against a scripted server.
#include <gtest/gtest.h>

#include "cv-commands/cmds/tools.hpp"
#include "support/command_cases.hpp"

namespace cv::commands {
namespace cmds_tools_test {

using cv::testing::check_command_cases;

const std::string kBundles =
    R"({"items":[{"agent_kind":"telegraf","version":"1.9.0"},{"agent_kind":"telegraf","version":"1.10.0"},)"
    R"({"agent_kind":"vector","version":"9.0.0"},{"agent_kind":"telegraf","version":"nightly"},{"agent_kind":"telegraf"}]})";

TEST(CatalogCommands, SearchAndShow) {
  check_command_cases({
      {.name = "search takes the newest bundle by version precedence",
       .args = {"catalog", "search", "cpu load", "--kind", "telegraf"},
       .replies = {{200, kBundles},
                   {200, R"({"items":[{"section":"inputs","plugin":"cpu","since":"0.1","deprecated":null,"description":"CPU"}]})"}},
       .sent = {{"GET /api/v1/catalog/bundles"}, {"GET /api/v1/catalog/telegraf/1.10.0/plugins?q=cpu+load"}},
       .out = "SECTION  PLUGIN  SINCE  DEPRECATED  DESCRIPTION\n"
              "inputs   cpu     0.1    -           CPU\n"},
      {.name = "search with a version makes no bundle lookup",
       .args = {"catalog", "search", "", "--kind", "vector", "--version", "1.30/rc1"},
       .replies = {{200, R"({"items":[]})"}},
       .sent = {{"GET /api/v1/catalog/vector/1.30%2Frc1/plugins?q="}},
       .out = "SECTION  PLUGIN  SINCE  DEPRECATED  DESCRIPTION\n"},
      {.name = "no bundle of the kind",
       .args = {"catalog", "search", "x", "--kind", "logstash"},
       .replies = {{200, kBundles}},
       .sent = {{"GET /api/v1/catalog/bundles"}},
       .err = "error: no catalog bundle for logstash\n",
       .exit_code = 1},
      {.name = "show splits at the first dot",
       .args = {"--output", "json", "catalog", "show", "telegraf", "a.b.c", "--version", "1.2.3"},
       .replies = {{200, R"({"section":"a","plugin":"b.c"})"}},
       .sent = {{"GET /api/v1/catalog/telegraf/1.2.3/plugins/a/b.c"}},
       .out = "{\n  \"plugin\": \"b.c\",\n  \"section\": \"a\"\n}\n"},
      {.name = "show without a dot sends nothing",
       .args = {"catalog", "show", "telegraf", "cpu"},
       .err = "error: expected SECTION.PLUGIN, e.g. inputs.cpu\n",
       .exit_code = 1},
      {.name = "an empty section never addresses another resource",
       .args = {"catalog", "show", "telegraf", ".cpu", "--version", "1"},
       .err = "error: invalid name \"\": a name cannot be empty, \".\" or \"..\"\n",
       .exit_code = 2},
      {.name = "a version of dots is refused",
       .args = {"catalog", "show", "telegraf", "inputs.cpu", "--version", ".."},
       .err = "error: invalid name \"..\": a name cannot be empty, \".\" or \"..\"\n",
       .exit_code = 2},
      {.name = "server errors pass through",
       .args = {"catalog", "show", "vector", "sources.x", "--version", "1"},
       .replies = {{404, R"({"title":"no such plugin"})"}},
       .sent = {{"GET /api/v1/catalog/vector/1/plugins/sources/x"}},
       .err = "error: 404 no such plugin\n",
       .exit_code = 1},
  });
}

}  // namespace cmds_tools_test
}  // namespace cv::commands
