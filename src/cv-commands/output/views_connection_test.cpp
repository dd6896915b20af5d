/*
 * Golden-output tests for the connection and target-set views: each case pairs a JSON answer and a
 * render function with the exact text it must produce. The cases fix how missing, null or wrongly
 * typed members print, how columns and field labels line up, and which run blocks connection show
 * prints. A second test checks how target attribute keys turn into upper-cased table columns, and
 * that a null targets value still gives the header row.
 */
#include "cv-commands/output/views_connection.hpp"

#include <gtest/gtest.h>

#include "support/view_context.hpp"

namespace cv::commands {
namespace output_views_connection_test {

using testing::check_view_cases;
using testing::json_value;

// A held inventory run with odd shapes inside its effect: one label change whose after value is a
// number, a host whose labels member is a string, and a problem_count of 2 beside a problems list
// holding only one entry.
constexpr const char* kInventoryRun = R"({"id":"run-1","state":"held","error":null,"exceeded":["hosts_losing_labels"],
    "approver":"team:ops","created_at":"2024-05-01T12:34:56.789+02:00",
    "effect":{"records":10,"matched":9,"hosts_created":1,"hosts_changed":2,"hosts_losing_labels":1,
      "agents_changed":3,"agents_total":40,"keys_changed":["env"],"sensitive_keys":[],"members_added":0,
      "members_removed":0,"members_pending":1,
      "changes":[{"host":"web-01","created":true,"labels":{"env":{"after":"prod"},"team":{"before":"core","after":7}}},
                 {"host":"db-01","labels":"x"}],
      "member_changes":[{"change":"add","user":"ana","team":"ops"}],
      "problem_count":2,"problems":[{"code":"bad_key","key":"Env","detail":"upper case"}]}})";

// Labels in each block are padded to that block's longest label, so run fields align at column 10
// and effect fields at column 21. "3 of 40" joins agents_changed and agents_total. The number 7
// for team's after value prints as an en dash, db-01's string labels print nothing after the
// colon, and the problems heading takes its 2 from problem_count, not from the list length.
constexpr const char* kInventoryRunText =
    "run:      run-1\n"
    "state:    held\n"
    "error:    -\n"
    "exceeded: hosts_losing_labels\n"
    "approver: team:ops\n"
    "created:  2024-05-01T12:34:56.789+02:00\n"
    "records:             10\n"
    "matched:             9\n"
    "hosts created:       1\n"
    "hosts changed:       2\n"
    "hosts losing labels: 1\n"
    "agents changed:      3 of 40\n"
    "keys changed:        env\n"
    "sensitive keys:      -\n"
    "members added:       0\n"
    "members removed:     0\n"
    "members pending:     1\n"
    "  web-01 (created): env: \u2013 \u2192 prod, team: core \u2192 \u2013\n"
    "  db-01: \n"
    "  add ana ops\n"
    "problems (2):\n"
    "  bad_key Env: upper case\n";

// In the list case, a non-object item ("odd") still gives a row of dashes, and [1] (no items
// member) gives only the header. In the runs case, HOSTS and AGENTS come from effect.hosts_changed
// and effect.agents_changed, an empty exceeded array prints "-", and the created time loses its
// fractional seconds.
TEST(ConnectionViews, Golden) {
  // render_would_be_held takes an extra bool, so held(flag) wraps it into the two-argument form
  // the case list expects.
  auto held = [](bool flag) {
    return [flag](CommandContext& ctx, const core::Json& a) { return render_would_be_held(ctx, a, flag); };
  };
  // Same wrapping for render_targets_show and its version flag.
  auto targets_show = [](bool version) {
    return [version](CommandContext& ctx, const core::Json& a) { return render_targets_show(ctx, a, version); };
  };
  // In the show cases, the last run block is skipped when the held run's id equals the last run's
  // id, and also when both ids are missing. It is printed when there is no held run. Non-object
  // held_run or last_run values print neither block. An effect with a targets object takes the
  // target-set form; a null targets takes the inventory form. A hold line appears only when the
  // flag is true. A dropped entry that is not a string prints blank. A diff entry without attrs
  // prints "-", and attributes print sorted by key.
  check_view_cases({
      {"connection list", render_connection_list,
       R"({"items":[{"name":"cmdb","kind":"servicenow","label_keys":["env","team"],"enabled":true,
          "last_run":{"state":"succeeded"},"held_run":{"id":"r9"}},{"name":"csv","enabled":false},"odd"]})",
       "NAME  KIND        KEYS      ENABLED  LAST RUN   HELD\n"
       "cmdb  servicenow  env,team  yes      succeeded  yes\n"
       "csv   -           -         no       -          no\n"
       "-     -           -         -        -          -\n"},
      {"connection list of no object", render_connection_list, R"([1])",
       "NAME  KIND  KEYS  ENABLED  LAST RUN  HELD\n"},
      {"connection runs", render_connection_runs,
       R"({"items":[{"id":"r1","trigger":"schedule","state":"succeeded","exceeded":[],
          "effect":{"hosts_changed":4,"agents_changed":6},"created_at":"2024-05-01T12:34:56.5Z"},{"id":"r2"}]})",
       "ID  TRIGGER   STATE      HOSTS  AGENTS  EXCEEDED  CREATED\n"
       "r1  schedule  succeeded  4      6       -         2024-05-01T12:34:56Z\n"
       "r2  -         -          -      -       -         -\n"},
      {"connection show with held and last run the same", render_connection_show,
       R"({"name":"cmdb","kind":"csv","config":{"url":"https://x","b":[1]},"credential_set":true,
          "label_keys":["env"],"limits":null,"enabled":true,
          "held_run":{"id":"r1","state":"held"},"last_run":{"id":"r1","state":"held"}})",
       "connection: cmdb\n"
       "kind:       csv\n"
       "config:     {\"b\":[1],\"url\":\"https://x\"}\n"
       "credential: set\n"
       "label keys: env\n"
       "limits:     null\n"
       "enabled:    yes\n"
       "\nheld run:\n"
       "run:      r1\nstate:    held\nerror:    -\nexceeded: -\napprover: -\ncreated:  -\n"
       "records:             -\nmatched:             -\nhosts created:       -\nhosts changed:       -\n"
       "hosts losing labels: -\nagents changed:      - of -\nkeys changed:        -\nsensitive keys:      -\n"
       "members added:       -\nmembers removed:     -\nmembers pending:     -\n"},
      {"connection show with last run only", render_connection_show,
       R"({"name":"cmdb","credential_set":false,"last_run":{"id":"r2","state":"succeeded",
          "effect":{"targets":{"set":"edge","count":3}}}})",
       "connection: cmdb\n"
       "kind:       -\n"
       "config:     null\n"
       "credential: \u2013\n"
       "label keys: -\n"
       "limits:     null\n"
       "enabled:    -\n"
       "\nlast run:\n"
       "run:      r2\nstate:    succeeded\nerror:    -\nexceeded: -\napprover: -\ncreated:  -\n"
       "target set:      edge\ntargets:         3\nadded:           -\nremoved:         -\n"
       "changed:         -\nversion written: -\nagents changed:  - of -\n"},
      {"connection show with a last run without id and no held run", render_connection_show,
       R"({"name":"c","last_run":{"state":"failed"}})",
       "connection: c\nkind:       -\nconfig:     null\ncredential: \u2013\nlabel keys: -\nlimits:     null\n"
       "enabled:    -\n"
       "\nlast run:\n"
       "run:      -\nstate:    failed\nerror:    -\nexceeded: -\napprover: -\ncreated:  -\n"
       "records:             -\nmatched:             -\nhosts created:       -\nhosts changed:       -\n"
       "hosts losing labels: -\nagents changed:      - of -\nkeys changed:        -\nsensitive keys:      -\n"
       "members added:       -\nmembers removed:     -\nmembers pending:     -\n"},
      {"connection show with held and last run without ids", render_connection_show,
       R"({"name":"c","held_run":{"state":"held"},"last_run":{"state":"held"}})",
       "connection: c\nkind:       -\nconfig:     null\ncredential: \u2013\nlabel keys: -\nlimits:     null\n"
       "enabled:    -\n"
       "\nheld run:\n"
       "run:      -\nstate:    held\nerror:    -\nexceeded: -\napprover: -\ncreated:  -\n"
       "records:             -\nmatched:             -\nhosts created:       -\nhosts changed:       -\n"
       "hosts losing labels: -\nagents changed:      - of -\nkeys changed:        -\nsensitive keys:      -\n"
       "members added:       -\nmembers removed:     -\nmembers pending:     -\n"},
      {"connection show alone", render_connection_show, R"({"name":"c","held_run":null,"last_run":"r"})",
       "connection: c\nkind:       -\nconfig:     null\ncredential: \u2013\nlabel keys: -\nlimits:     null\n"
       "enabled:    -\n"},
      {"connection run", render_connection_run, kInventoryRun, kInventoryRunText},
      {"would be held", held(true),
       R"({"effect":{"targets":{"set":"edge","count":120,"added":2,"removed":1,"changed":0,"version":5,
          "changes":[{"change":"added","key":"sw-1"},{"change":"removed"}],
          "dropped_count":2,"dropped":["line 4: no key",7]},"agents_changed":1,"agents_total":9},
          "exceeded":["removed","changed"],"approver":"team:net"})",
       "target set:      edge\n"
       "targets:         120\n"
       "added:           2\n"
       "removed:         1\n"
       "changed:         0\n"
       "version written: 5\n"
       "agents changed:  1 of 9\n"
       "  added sw-1\n"
       "  removed \n"
       "dropped records (2):\n"
       "  line 4: no key\n"
       "  \n"
       "would be held: exceeds removed,changed (decided by team:net)\n"},
      {"would not be held", held(false),
       R"({"effect":{"targets":{},"problem_count":1},"exceeded":[]})",
       "target set:      -\ntargets:         -\nadded:           -\nremoved:         -\nchanged:         -\n"
       "version written: -\nagents changed:  - of -\n"},
      {"counts that are not positive integers", held(false),
       R"({"effect":{"targets":null,"problem_count":2.0,"problems":[{"code":"x"}],"changes":[]}})",
       "records:             -\nmatched:             -\nhosts created:       -\nhosts changed:       -\n"
       "hosts losing labels: -\nagents changed:      - of -\nkeys changed:        -\nsensitive keys:      -\n"
       "members added:       -\nmembers removed:     -\nmembers pending:     -\n"},
      {"targets show of a set", targets_show(false),
       R"({"name":"edge","owner":"net","source":"connection","connection":"cmdb","version":{"version":5},
          "total":3,"uses":2,"held_run":{"id":"r9"},
          "targets":[{"key":"sw-1","address":"10.0.0.1","name":"switch 1","attrs":{"region":"eu","zone":"a"}},
                     {"key":"sw-2","address":"10.0.0.2","attrs":{"region":"","zone":3}},
                     {"key":"sw-3","attrs":"x"}]})",
       "name:       edge\n"
       "owner:      net\n"
       "source:     connection\n"
       "connection: cmdb\n"
       "version:    5\n"
       "targets:    3\n"
       "uses:       2\n"
       "held run:   r9\n"
       "\n"
       "KEY   ADDRESS   NAME      REGION  ZONE\n"
       "sw-1  10.0.0.1  switch 1  eu      a\n"
       "sw-2  10.0.0.2  -                 -\n"
       "sw-3  -         -         -       -\n"},
      {"targets show of a version", targets_show(true),
       R"({"version":4,"count":0,"created_at":"2024-05-01T12:34:56.789Z"})",
       "version: 4\ntargets: 0\ncreated: 2024-05-01T12:34:56.789Z\n\nKEY  ADDRESS  NAME\n"},
      {"targets diff", render_targets_diff,
       R"({"against":4,"version":5,"added":[{"key":"sw-9","attrs":{"zone":"b","region":"eu"}}],
          "removed":[{"key":"sw-1"}],"changed":[{"before":{"key":"sw-2","attrs":{"zone":"a"}},
          "after":{"key":"sw-2","attrs":{"zone":"c"}}}]})",
       "v4 \u2192 v5\n"
       "+ sw-9 region=eu,zone=b\n"
       "- sw-1 -\n"
       "~ sw-2 zone=a \u2192 zone=c\n"},
      {"targets diff without changes", render_targets_diff, R"({"against":1,"version":2,"added":[]})",
       "v1 \u2192 v2\n"},
  });
}

// Attribute columns come from the attrs objects of all targets.
TEST(ConnectionViews, TargetsTableUpperCasesAttributeKeys) {
  // Full Unicode upper-casing: "straße" gives "STRASSE"; duplicates collapse.
  const auto targets = json_value(R"([{"key":"a","attrs":{"straße":"x","région":"y"}},{"key":"b","attrs":{"région":"z"}}])");
  // target_attr_keys keeps the repeat: it takes the first target's keys in sorted order, then the
  // second's. The collapsing of duplicates happens in targets_table.
  EXPECT_EQ(target_attr_keys(targets), (std::vector<std::string>{"région", "straße", "région"}));
  // Attribute columns follow KEY, ADDRESS and NAME. Target b has no straße attribute, so its cell
  // prints "-".
  EXPECT_EQ(targets_table(targets),
            "KEY  ADDRESS  NAME  RÉGION  STRASSE\n"
            "a    -        -     y       x\n"
            "b    -        -     z       -\n");
  // A non-array targets value gives the three fixed columns and no rows.
  EXPECT_EQ(targets_table(json_value("null")), "KEY  ADDRESS  NAME\n");
}

}  // namespace output_views_connection_test
}  // namespace cv::commands
