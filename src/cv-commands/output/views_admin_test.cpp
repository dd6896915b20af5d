/*
 * Golden cases for the administration views: each case gives an answer as JSON text and the exact
 * terminal text wanted, and check_view_cases also checks that JSON mode prints the answer
 * unchanged and that a failed write becomes an error. The cases cover full answers, bare ones
 * whose missing members show as '-', and edge shapes such as a usage key that collides with a
 * fixed row, a non-object usage, a CR LF description and a sample with or without its final line
 * feed.
 */
#include "cv-commands/output/views_admin.hpp"

#include <gtest/gtest.h>

#include "support/view_context.hpp"

namespace cv::commands {
namespace output_views_admin_test {

using testing::check_view_cases;

// Fixes the agent kind and catalogue version so the four-argument view fits ViewCase's
// two-argument signature; every catalog case built on it prints "(telegraf 1.30.0)".
core::Status catalog_show(CommandContext& ctx, const core::Json& answer) {
  return render_catalog_show(ctx, answer, core::AgentKind::Telegraf, "1.30.0");
}

// In the tenant case usage gives agents and journeys and limits adds hosts, so the rows read "12 /
// 100", "3 / -" and "- / 50". In the catalog case the options come out as count, interval, percpu,
// tags, although the answer lists percpu first, and percpu's description stops at its CR LF. In
// connector show the second workload has no pods and shows 0, and empty flags print as '-'.
TEST(AdminViews, Golden) {
  check_view_cases({
      {"team show", render_team_show,
       R"({"slug":"ops","display_name":"Operations","source":"scim","external_id":"g-1","id":"t1",
          "members":[{"display_name":"Ana","subject":"ana","email":"ana@example.com","id":"u1"}]})",
       "team:        ops\n"
       "name:        Operations\n"
       "source:      scim\n"
       "external id: g-1\n"
       "id:          t1\n"
       "\n"
       "MEMBER  SUBJECT  EMAIL            ID\n"
       "Ana     ana      ana@example.com  u1\n"},
      {"team show without members", render_team_show, R"({"slug":"ops"})",
       "team:        ops\nname:        -\nsource:      -\nexternal id: -\nid:          -\n\n"
       "MEMBER  SUBJECT  EMAIL  ID\n"},
      {"tenant show", render_tenant_show,
       R"({"slug":"acme","display_name":"Acme Inc","state":"active",
          "usage":{"agents":12,"journeys":3},"limits":{"agents":100,"hosts":50}})",
       "tenant:   acme (Acme Inc)\n"
       "state:    active\n"
       "agents:   12 / 100\n"
       "journeys: 3 / -\n"
       "hosts:    - / 50\n"},
      {"tenant show with a usage key that names a fixed row", render_tenant_show,
       R"({"slug":"acme","state":"active","usage":{"state":1,"agents":2}})",
       "tenant: acme (-)\nstate:  active\nagents: 2 / -\n"},
      {"tenant show without usage and limits", render_tenant_show, R"({"slug":"acme","usage":[1]})",
       "tenant: acme (-)\nstate:  -\n"},
      {"catalog show", catalog_show,
       R"({"section":"inputs","plugin":"cpu","description":"CPU metrics","since":"1.0","deprecated":false,
          "schema":{"required":["percpu",7],"properties":{
            "percpu":{"type":"boolean","default":true,"description":"Per CPU\r\nsecond line"},
            "interval":{"type":["string","null"],"default":"10s","description":"How often"},
            "count":{"default":10},
            "tags":{"type":"object","default":{"a":[1]},"description":3}}},
          "sample":"[[inputs.cpu]]\n  percpu = true"})",
       "plugin:      inputs.cpu (telegraf 1.30.0)\n"
       "description: CPU metrics\n"
       "since:       1.0\n"
       "deprecated:  no\n"
       "\noptions:\n"
       "  OPTION    TYPE         REQUIRED  DEFAULT    DESCRIPTION\n"
       "  count     -            -         10\n"
       "  interval  string,null  -         10s        How often\n"
       "  percpu    boolean      yes       true       Per CPU\n"
       "  tags      object       -         {\"a\":[1]}\n"
       "\nsample:\n"
       "[[inputs.cpu]]\n  percpu = true\n"},
      {"catalog show without schema, sample ending in a newline", catalog_show,
       R"({"section":"outputs","plugin":"file","schema":{"properties":[]},"sample":"x\n"})",
       "plugin:      outputs.file (telegraf 1.30.0)\n"
       "description: -\n"
       "since:       -\n"
       "deprecated:  -\n"
       "\nsample:\nx\n"},
      {"catalog show with empty sample", catalog_show, R"({"sample":""})",
       "plugin:      -.- (telegraf 1.30.0)\ndescription: -\nsince:       -\ndeprecated:  -\n"},
      {"catalog show of another kind",
       [](CommandContext& ctx, const core::Json& a) {
         // Another kind changes only the text in parentheses, here "elastic-agent 8.14.0"; an
         // answer without schema or sample yields just the four field rows.
         return render_catalog_show(ctx, a, core::AgentKind::ElasticAgent, "8.14.0");
       },
       R"({"section":"inputs","plugin":"filestream"})",
       "plugin:      inputs.filestream (elastic-agent 8.14.0)\ndescription: -\nsince:       -\ndeprecated:  -\n"},
      {"connector show", render_connector_show,
       R"({"name":"prod/agents","id":"c1","online":true,"version":"0.9","platform":"k8s 1.29","assurance":"token",
          "last_seen_at":"2024-05-01T12:34:56.789Z",
          "workloads":[{"name":"web","managed":true,"replicas":3,"ready_replicas":2,"pods":[{},{}]},{"name":"job"}],
          "conditions":[{"type":"Degraded","message":"one pod pending"}],
          "instance_list":[{"host":"n1","workload":"web","health":"ok","sync":"in-sync","version":"0.9","flags":[]}]})",
       "name:      prod/agents\n"
       "id:        c1\n"
       "online:    yes\n"
       "version:   0.9\n"
       "platform:  k8s 1.29\n"
       "assurance: token\n"
       "last seen: 2024-05-01T12:34:56.789Z\n"
       "\nworkloads:\n"
       "NAME  MANAGED  REPLICAS  READY  PODS\n"
       "web   yes      3         2      2\n"
       "job   -        -         -      0\n"
       "\nconditions:\n"
       "TYPE      MESSAGE\n"
       "Degraded  one pod pending\n"
       "\ninstances:\n"
       "HOST  WORKLOAD  HEALTH  SYNC     VERSION  FLAGS\n"
       "n1    web       ok      in-sync  0.9      -\n"},
      {"connector show bare", render_connector_show, R"({"conditions":[]})",
       "name:      -\nid:        -\nonline:    -\nversion:   -\nplatform:  -\nassurance: -\nlast seen: -\n"
       "\nworkloads:\nNAME  MANAGED  REPLICAS  READY  PODS\n"
       "\ninstances:\nHOST  WORKLOAD  HEALTH  SYNC  VERSION  FLAGS\n"},
      {"connector workloads", render_connector_workloads,
       R"({"items":[{"name":"web","state":"applied","reason":null,"desired":{"spec":{"version":"1.2"}},
          "applied":true,"status":{"ready_replicas":2,"replicas":3},"removed":false},
          {"name":"old","reason":"gone","status":{"ready_replicas":1.5}}]})",
       "NAME  STATE    REASON  VERSION  APPLIED  READY  REMOVED\n"
       "web   applied  -       1.2      yes      2/3    no\n"
       "old   -        gone    -        -        0/0    -\n"},
  });
}

}  // namespace output_views_admin_test
}  // namespace cv::commands
