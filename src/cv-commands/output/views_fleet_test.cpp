/*
 * Golden tests of the fleet views. Each case runs a JSON answer through a view and compares the
 * captured table text with an exact expected string. Most cases go through check_view_cases. Host
 * show, the usage selection and list, and the enrollment instructions are called directly with a
 * CapturedContext. The cases fix how missing, null and wrongly typed members render: mostly as
 * "-", sometimes as nothing or as "null".
 */
#include "cv-commands/output/views_fleet.hpp"

#include <gtest/gtest.h>

#include "cv-commands/output/agent_texts.hpp"
#include "support/view_context.hpp"

namespace cv::commands {
namespace output_views_fleet_test {

using testing::CapturedContext;
using testing::check_view_cases;
using testing::json_value;
using testing::ViewCase;

// Each case is a name, the view to run, the answer as JSON text and the exact expected output.
TEST(FleetViews, Golden) {
  // summary_by turns the group-by keys into a view with the two-argument signature that
  // check_view_cases takes. The vector is captured by value, so each returned lambda keeps its own
  // keys after the call returns.
  auto summary_by = [](std::vector<std::string> by) {
    return [by](CommandContext& ctx, const core::Json& a) { return render_agents_summary(ctx, a, by); };
  };
  // The host name is fixed here so that the diagnostics-request view also fits the two-argument
  // signature.
  auto diag_request = [](CommandContext& ctx, const core::Json& a) {
    return render_diagnostics_requested(ctx, a, "web-01");
  };
  // Rules these cases pin down: absent members print "-", and each column is padded to its widest
  // cell plus two spaces. Agent show cuts hashes to twelve characters and shows the seen time in
  // UTC at whole seconds. Non-string config content prints nothing. Host owner counts only string
  // names, so ["web-01",3,"db-01"] gives 2. In placements, PICKED is hosts/count and SHORTFALL is
  // count minus hosts, never below zero: eu has 2 of 3, giving 2/3 and 1; us has 4 of 3, giving
  // 4/3 and 0. A fractional count with no hosts shows 0/0.
  check_view_cases({
      {"agents", render_agents,
       R"({"items":[{"host_name":"web-01","kind":"telegraf","version":"1.30.0","health":"healthy","sync":"drift",
          "sync_reason":"template error","desired":{"revision":7},"applied":{},"pending_approval":true,
          "quarantined":true},{}]})",
       "HOST    KIND      VERSION  HEALTH   SYNC                    DESIRED  APPLIED  FLAGS\n"
       "web-01  telegraf  1.30.0   healthy  drift (template error)  r7       -        pending-approval,quarantined\n"
       "-       -         -        -        -                       -        -        -\n"},
      {"agents without items", render_agents, R"({})",
       "HOST  KIND  VERSION  HEALTH  SYNC  DESIRED  APPLIED  FLAGS\n"},
      {"agent show", render_agent_show,
       R"({"host_name":"web-01","kind":"vector","version":"0.38","id":"a1","external_id":null,"health":"degraded",
          "health_message":"disk full","sync":"in-sync","desired":{"revision":7,"hash":"0123456789abcdef"},
          "served":{"hash":"fedcba9876543210"},"assurance":"attested","identity_subject":"CN=web-01",
          "pending_approval":false,"quarantined":true,"last_seen_at":"2024-05-01T12:34:56.789+02:00",
          "last_source_ip":"10.0.0.5","pin_id":"p1","rollout_id":null,"flags":["debug"]})",
       "host:             web-01\n"
       "kind:             vector\n"
       "version:          0.38\n"
       "id:               a1\n"
       "external id:      -\n"
       "health:           degraded: disk full\n"
       "sync:             in-sync\n"
       "desired:          r7 0123456789ab\n"
       "served:           fedcba987654\n"
       "applied:          -\n"
       "assurance:        attested\n"
       "identity:         CN=web-01\n"
       "pending approval: no\n"
       "quarantined:      yes: -\n"
       "last seen:        2024-05-01T10:34:56Z\n"
       "source ip:        10.0.0.5\n"
       "pin:              p1\n"
       "flags:            debug\n"},
      {"agent config", render_agent_config, R"({"content":"[agent]\n  interval = \"10s\""})",
       "[agent]\n  interval = \"10s\""},
      {"agent config without content", render_agent_config, R"({"content":5})", ""},
      {"host labels", render_host_labels, R"({"name":"web-01","labels":{"env":"prod","tier":"web"}})",
       "web-01: env=prod,tier=web\n"},
      {"restart", render_restart_requested, R"({"id":"act-1"})", "restart requested (act-1)\n"},
      {"restart without id", render_restart_requested, R"({})", "restart requested (-)\n"},
      {"action", render_action_queued, R"({"type":"reload","id":9})", "queued reload action 9\n"},
      {"diagnostics request", diag_request, R"({"id":"d-7"})", "requested diagnostics d-7 from web-01\n"},
      {"diagnostics download", render_diagnostics_downloaded, R"({"file":"/tmp/d.zip","size":2048})",
       "wrote /tmp/d.zip (2048 bytes)\n"},
      {"diagnostics download without size", render_diagnostics_downloaded, R"({"file":"d.zip"})",
       "wrote d.zip (null bytes)\n"},
      {"host owner", render_host_owner_changed, R"({"hosts":["web-01",3,"db-01"]})",
       "owner changed on 2 host(s)\n  web-01\n  db-01\n"},
      {"host owner without texts", render_host_owner_changed, R"({"hosts":[1,null]})",
       "owner changed on 0 host(s)\n"},
      {"agents summary by kind and version", summary_by({"kind", "version"}),
       R"({"groups":[{"key":{"kind":"vector","version":"0.38"},"count":12},{"key":{"kind":"telegraf"},"count":3}],
          "total":15})",
       "kind      version  AGENTS\n"
       "vector    0.38     12\n"
       "telegraf  -        3\n"
       "total: 15\n"},
      {"agents summary without keys", summary_by({}), R"({"groups":[{"key":{"kind":"vector"},"count":12}]})",
       "AGENTS\n12\ntotal: -\n"},
      {"agents pipelines", render_agents_pipelines,
       R"({"items":[{"agent":{"host_name":"web-01","kind":"vector","health":"ok"},"value":0.5,
          "component_id":"in_1"}],"history_status":"complete","total":1})",
       "HOST    KIND    HEALTH  VALUE  COMPONENT\n"
       "web-01  vector  ok      0.5    in_1\n"
       "history: complete, agents: 1\n"},
      {"agent live", render_agent_live,
       R"({"state":"done","result":{"version":"8.14.0","components":[
          {"component_id":"filestream","on_type":"input","outputs":[{"output_id":"es","sent_events_total":"17"},
            {"output_id":5,"sent_events_total":3},{}],"metrics":{"received_events_total":20,"sent_events_total":17}},
          {"component_id":"x"}]}})",
       "state:   done\n"
       "version: 8.14.0\n"
       "error:   -\n"
       "ID          TYPE   RECEIVED  SENT  OUTPUTS\n"
       "filestream  input  20        17    es=17 =3 =null\n"
       "x           -      -         -     -\n"},
      {"agent pipeline", render_agent_pipeline,
       R"({"artifact_hash":"abc","history_status":"partial","latest_sample_at":"2024-05-01T12:34:56.789Z",
          "topology":{"components":[{"id":"c1","section":"inputs","component_type":"cpu","instance_key":"cpu"}],
          "edges":[{"source":"c1","output":"out","target":"c2"}]}})",
       "artifact:      abc\n"
       "history:       partial\n"
       "latest sample: 2024-05-01T12:34:56.789Z\n"
       "ID  SECTION  TYPE  INSTANCE\n"
       "c1  inputs   cpu   cpu\n"
       "\nedges:\n"
       "SOURCE  OUTPUT  TARGET\n"
       "c1      out     c2\n"},
      {"placements", render_placements,
       R"({"items":[{"name":"dns","owner":"net","label":"dns-role","groups":[
          {"spread_value":"eu","hosts":["a","b"],"count":3},{"spread_value":"us","hosts":["c","d","e","f"],"count":3},
          {"spread_value":"ap","count":2.5}]},{"name":"empty","groups":[]},{"name":"none"}]})",
       "PLACEMENT  OWNER  LABEL     SPREAD  PICKED  SHORTFALL  HOSTS\n"
       "dns        net    dns-role  eu      2/3     1          a,b\n"
       "dns        net    dns-role  us      4/3     0          c,d,e,f\n"
       "dns        net    dns-role  ap      0/0     0          -\n"},
      {"usage show without declaration", render_usage_show, R"({"host":"web-01","collects":null,"health":{}})",
       "web-01 collects no usage\n"},
      {"usage show", render_usage_show,
       R"({"host":"web-01","collects":{"object":"proc","interval":"1h","port":9100,"unmapped":false,
          "products":[{"name":"office","match":["winword.exe","excel.exe"]},{"name":"none"}],
          "web":{"domains":["a.example","b.example"]}},
          "health":{"last_collection":"2024-05-01T12:34:56.5Z","products":["office"],"error":null}})",
       "host:          web-01\n"
       "object:        proc\n"
       "interval:      1h\n"
       "port:          9100\n"
       "unmapped:      no\n"
       "collected:     2024-05-01T12:34:56Z\n"
       "products seen: office\n"
       "error:         -\n"
       "\nproducts:\n"
       "  office winword.exe, excel.exe\n"
       "  none \n"
       "\nweb domains (nothing else is recorded):\n"
       "  a.example, b.example\n"},
      {"usage show without web domains", render_usage_show, R"({"host":"h","collects":{"web":{"domains":[]}}})",
       "host:          h\n"
       "object:        -\n"
       "interval:      -\n"
       "port:          -\n"
       "unmapped:      -\n"
       "collected:     -\n"
       "products seen: -\n"
       "error:         -\n"
       "\nno web domains: no browser is observed\n"},
  });
}

// Host show's text form has four scalar fields and then three indented sub-tables: labels, agents
// and matching spec objects. Each sub-table is preceded by a blank line.
TEST(FleetViews, HostShow) {
  // The agent row uses the same columns as the agents table. Its absent version, health and sync
  // show "-", and the revisions show "r3".
  const auto host = json_value(R"({"name":"web-01","kind":"linux","owner":"ops","last_seen_at":"2024-05-01T12:34:56.5Z",
      "label_sources":[{"key":"env","value":"prod","source":"inventory","effective":true}],
      "agents":[{"host_name":"web-01","kind":"vector","desired":{"revision":3},"applied":{"revision":3}}]})");
  const auto files = json_value(R"({"items":[{"path":"layers/web.toml","kind":"Layer","agent_kind":"vector","precedence":400}]})");
  CapturedContext cc;
  // The ASSERT stops the test on a failed status, so partial output is never compared.
  ASSERT_TRUE(render_host_show(cc.ctx, host, files));
  EXPECT_EQ(cc.text(),
            "name:      web-01\n"
            "kind:      linux\n"
            "owner:     ops\n"
            "last seen: 2024-05-01T12:34:56Z\n"
            "\nlabels:\n"
            "  KEY  VALUE  SOURCE     EFFECTIVE\n"
            "  env  prod   inventory  yes\n"
            "\nagents:\n"
            "  HOST    KIND    VERSION  HEALTH  SYNC  DESIRED  APPLIED  FLAGS\n"
            "  web-01  vector  -        -       -     r3       r3       -\n"
            "\nmatching spec objects:\n"
            "  PATH             KIND   AGENT KIND  PRECEDENCE\n"
            "  layers/web.toml  Layer  vector      400\n");

  // With empty host and files objects, every field is "-". Each sub-table keeps its header row and
  // has no data rows.
  CapturedContext empty;
  ASSERT_TRUE(render_host_show(empty.ctx, json_value("{}"), json_value("{}")));
  EXPECT_EQ(empty.text(),
            "name:      -\nkind:      -\nowner:     -\nlast seen: -\n"
            "\nlabels:\n  KEY  VALUE  SOURCE  EFFECTIVE\n"
            "\nagents:\n  HOST  KIND  VERSION  HEALTH  SYNC  DESIRED  APPLIED  FLAGS\n"
            "\nmatching spec objects:\n  PATH  KIND  AGENT KIND  PRECEDENCE\n");
}

// select_usage_agents keeps only items whose runner.usage is present and not null. Of the four
// hosts, b (usage null) and c (no runner) are dropped, and a and d remain in their original order.
TEST(FleetViews, UsageListSelectsCollectingAgents) {
  const auto answer = json_value(R"({"items":[
      {"host_name":"a","runner":{"usage":{"last_collection":"2024-05-01T12:34:56.5Z","products":["x","y"]}}},
      {"host_name":"b","runner":{"usage":null}},
      {"host_name":"c"},
      {"host_name":"d","runner":{"usage":{"error":"denied"}}}]})");
  const auto agents = select_usage_agents(answer);
  ASSERT_EQ(agents.size(), 2u);
  // Equality with the original items shows that the whole agent object is selected, not just its
  // usage member.
  EXPECT_EQ(agents[0], answer["items"][0]);
  EXPECT_EQ(agents[1], answer["items"][3]);
  // The list prints last_collection as received, fraction included, and takes ERROR from the usage
  // object. The footer counts the rows.
  check_view_cases({{"usage list", render_usage_list, R"([
      {"host_name":"a","runner":{"usage":{"last_collection":"2024-05-01T12:34:56.5Z","products":["x","y"]}}},
      {"host_name":"d","runner":{"usage":{"error":"denied"}}}])",
                     "HOST  COLLECTED               PRODUCTS  ERROR\n"
                     "a     2024-05-01T12:34:56.5Z  x,y       -\n"
                     "d     -                       -         denied\n"
                     "hosts collecting: 2\n"}});
  // An answer without items selects an empty array rather than null. The list then prints its
  // header and a zero count.
  EXPECT_EQ(select_usage_agents(json_value("{}")), core::Json::array());
  CapturedContext none;
  ASSERT_TRUE(render_usage_list(none.ctx, select_usage_agents(json_value("{}"))));
  EXPECT_EQ(none.text(), "HOST  COLLECTED  PRODUCTS  ERROR\nhosts collecting: 0\n");
}

// Every kind's text starts with the same line, which reads the token without echo and exports it.
// Kinds with their own steps then get enroll and service lines. Any other kind gets a single run
// line for the program's own agent.
TEST(FleetViews, EnrollInstructions) {
  const std::string head =
      "read -rsp 'Enrollment token: ' CORVANE_ENROLLMENT_TOKEN && echo && export CORVANE_ENROLLMENT_TOKEN\n";
  const std::string url = "https://cp.example:8444";
  EXPECT_EQ(render_enroll_instructions("telegraf", url),
            head +
                "# enroll (once per machine):\n"
                "sudo --preserve-env=CORVANE_ENROLLMENT_TOKEN corvctl agent enroll telegraf --agent-url "
                "https://cp.example:8444 --out /etc/telegraf/corvane.env\n"
                "# service:\n"
                "telegraf --config https://cp.example:8444/agent/v1/telegraf/config --config-url-watch-interval 1m "
                "--config-url-retry-attempts -1\n");
  // This kind gets only one install line after the token line, with the URL and the token passed
  // in double quotes.
  EXPECT_EQ(render_enroll_instructions("elastic-agent", url),
            head + "sudo ./elastic-agent install --url=https://cp.example:8444 "
                   "--enrollment-token=\"$CORVANE_ENROLLMENT_TOKEN\"\n");
  // Compared with the first kind, this enroll line has no --out file, and the service line reloads
  // systemd and enables the unit.
  EXPECT_EQ(render_enroll_instructions("vector", url),
            head +
                "# enroll (once per machine): bootstrap, /etc/default/vector, systemd drop-in\n"
                "sudo --preserve-env=CORVANE_ENROLLMENT_TOKEN corvctl agent enroll vector --agent-url "
                "https://cp.example:8444\n"
                "# service:\n"
                "sudo systemctl daemon-reload && sudo systemctl enable --now vector\n");
  // The fallback text is shared by the program's own agent kind and by any kind without its own
  // steps.
  const std::string own =
      head + "sudo --preserve-env=CORVANE_ENROLLMENT_TOKEN corvane-agent run --server-url https://cp.example:8444\n";
  EXPECT_EQ(render_enroll_instructions("corvane-agent", url), own);
  EXPECT_EQ(render_enroll_instructions("logstash", url), own);
  // Kind matching is case-sensitive: the capitalized name falls back. An empty URL leaves nothing
  // after --server-url.
  EXPECT_EQ(render_enroll_instructions("Telegraf", ""),
            head + "sudo --preserve-env=CORVANE_ENROLLMENT_TOKEN corvane-agent run --server-url \n");
}

}  // namespace output_views_fleet_test
}  // namespace cv::commands
