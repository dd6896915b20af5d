// What the views put on the terminal from a server's answer: a table of
// hostile texts (escape sequences, CR, LF, NUL, C1 controls, bidi controls,
// invisible characters and fillers) through every result view, as the answer's
// texts, lists and objects. Nothing of them arrives raw; each arrives
// escaped by the one rule (core::shown_text).
#include <gtest/gtest.h>

#include <functional>

#include "cv-commands/output/agent_texts.hpp"
#include "cv-commands/output/table_views.hpp"
#include "cv-commands/output/view.hpp"
#include "cv-commands/output/views_admin.hpp"
#include "cv-commands/output/views_connection.hpp"
#include "cv-commands/output/views_fleet.hpp"
#include "cv-commands/output/views_generic.hpp"
#include "cv-commands/output/views_preview.hpp"
#include "cv-commands/output/views_revision.hpp"
#include "cv-commands/output/views_secret_journey.hpp"
#include "cv-core/text.hpp"
#include "support/table_views.hpp"
#include "support/terminal_texts.hpp"
#include "support/view_context.hpp"

namespace cv::commands {
namespace terminal_texts_test {

using core::Json;
using cv::testing::all_table_views;
using cv::testing::hostile_answers;
using cv::testing::hostile_texts;
using cv::testing::raw_terminal_character;

using Render = std::function<core::Status(CommandContext&, const Json&)>;

// A view, and answers of its own shape where the three of hostile_answers
// miss it ("$" stands for the hostile text as a JSON string).
struct View {
  // Label used in failure messages; for table views it is the table's own name.
  std::string name;
  // Takes the command context and an answer and renders it; a false status marks an answer shape
  // the view refuses, and the test skips that shape.
  Render render;
  // Each pattern has every "$" replaced by the hostile text as a compact JSON string, is parsed,
  // and is tried after the shared shapes; an empty list means only the shared shapes are tried.
  std::vector<std::string> answers = {};
};

// Builds the full list fresh on each call: every registered table view first, then the views with
// a layout of their own. Views that need extra arguments are wrapped in lambdas with fixed values;
// host show and changeset reviewed and merged pass the same answer for both of their answer
// arguments.
std::vector<View> views() {
  std::vector<View> all;
  // Each table view is captured by pointer, so the TableView objects from all_table_views must
  // outlive the returned list.
  for (const TableView* table : all_table_views())
    all.push_back({std::string(table->name),
                   [table](CommandContext& c, const Json& a) { return render_table_view(c, a, *table); }});
  // Wraps a builder that returns the finished text into a Render by writing the text with
  // write_view_text; such views ignore JSON mode, which this test never turns on.
  const auto text = [](std::string (*build)(const Json&)) {
    return [build](CommandContext& c, const Json& a) { return write_view_text(c, build(a)); };
  };
  // Group-by keys for agents summary and impact; the agents summary pattern puts the hostile text
  // under this same key so the grouping has something to show.
  const std::vector<std::string> by{"region"};
  const View more[] = {
      // Administration
      {"team show", render_team_show},
      {"tenant show", render_tenant_show},
      {"catalog show",
       [](CommandContext& c, const Json& a) { return render_catalog_show(c, a, core::AgentKind::Telegraf, "1.30"); }},
      {"connector show", render_connector_show},
      {"connector workloads", render_connector_workloads},
      // Connections and targets
      {"connection list", render_connection_list},
      {"connection runs", render_connection_runs},
      {"connection show", render_connection_show},
      {"connection run", render_connection_run},
      {"would be held", [](CommandContext& c, const Json& a) { return render_would_be_held(c, a, true); }},
      {"targets show", [](CommandContext& c, const Json& a) { return render_targets_show(c, a, true); }},
      {"targets diff", render_targets_diff},
      {"connection run detail", text(render_connection_run_detail)},
      {"push effect", text(render_push_effect)},
      {"targets table", text(targets_table), {R"([{"key": $, "address": $, "name": $, "attrs": {$: $}}])"}},
      // Fleet
      {"agents", render_agents},
      {"agent show", render_agent_show},
      {"host labels", render_host_labels},
      {"restart requested", render_restart_requested},
      {"action queued", render_action_queued},
      {"diagnostics requested", [](CommandContext& c, const Json& a) { return render_diagnostics_requested(c, a, "h"); }},
      {"diagnostics downloaded", render_diagnostics_downloaded},
      {"host show", [](CommandContext& c, const Json& a) { return render_host_show(c, a, a); }},
      {"host owner changed", render_host_owner_changed},
      {"agents summary", [by](CommandContext& c, const Json& a) { return render_agents_summary(c, a, by); },
       {R"({"groups": [{"key": {"region": $}, "count": $}]})"}},
      {"agents pipelines", render_agents_pipelines},
      {"agent live", render_agent_live},
      {"agent pipeline", render_agent_pipeline},
      {"placements", render_placements,
       {R"({"items": [{"name": $, "owner": $, "label": $, "groups": [{"spread_value": $, "count": 2, "hosts": [$]}]}]})"}},
      {"usage list", render_usage_list,
       {R"([{"host_name": $, "runner": {"usage": {"last_collection": $, "products": [$], "error": $}}}])"}},
      {"usage show", render_usage_show},
      {"host agent rows", text(print_host_agent_rows),
       {R"([{"host_name": $, "kind": $, "version": $, "health": $, "sync": $, "sync_reason": $}])"}},
      {"host detail", text(print_host_detail)},
      // Generic
      {"pretty document", render_pretty_document},
      {"id line", render_id_line},
      {"object fields", render_object_fields},
      // Preview
      {"impact", [by](CommandContext& c, const Json& a) { return render_impact(c, a, by); }},
      {"explain", render_explain,
       {R"({"entries": [{"path": $, "value": $, "winner": {"file": $}}]})"}},
      // Revisions, change sets, rollouts, pins
      {"log", [](CommandContext& c, const Json& a) { return render_log(c, a, std::nullopt); }},
      {"validation report", [](CommandContext& c, const Json& a) { return render_validation_report(c, a, {}, false); },
       {R"({"diagnostics": [{"level": "spec", "severity": "error", "code": $, "message": $, "file": $, "path": $}],
            "checked": {"agent_versions": [$]}})"}},
      {"changeset list", render_changeset_list},
      {"changeset submitted", [](CommandContext& c, const Json& a) { return render_changeset_submitted(c, a, "link"); }},
      {"changeset reviewed", [](CommandContext& c, const Json& a) { return render_changeset_reviewed(c, a, a); }},
      {"changeset merged", [](CommandContext& c, const Json& a) { return render_changeset_merged(c, a, a); }},
      {"changeset reverted", [](CommandContext& c, const Json& a) { return render_changeset_reverted(c, a, 3, "l"); }},
      {"changeset validation", [](CommandContext& c, const Json& a) { return render_changeset_validation(c, a, false); }},
      {"changeset show", [](CommandContext& c, const Json& a) { return write_view_text(c, render_changeset_show(a, a, "l")); }},
      {"rollout list", render_rollout_list},
      {"rollout started", render_rollout_started},
      {"rollout state", render_rollout_state},
      {"rollout show", render_rollout_show},
      {"pin list", render_pin_list},
      {"pin created", render_pin_created},
      // Secrets and journeys
      {"secret show", render_secret_show},
      {"secret written", [](CommandContext& c, const Json& a) { return render_secret_written(c, a, "s"); }},
      {"journey show", render_journey_show},
      {"explore pairing", render_explore_pairing},
      {"journey run", text(format_journey_run)},
      {"explore answer", text(format_explore_answer)},
  };
  // The views with their own layout follow the table views in the order listed above.
  for (const auto& v : more) all.push_back(v);
  return all;
}

// Views that print a text of the answer line by line, as its lines (a
// sample, a runner's output, a multi-line TOML value): a line feed there
// starts a line of its own, every line shown by the one rule.
bool keeps_lines(std::string_view view) {
  // For these views a hostile text containing a line feed is exempt from the verbatim check, since
  // its parts may reach the output as separate lines; the raw-character check still applies to
  // them.
  return view == "catalog show" || view == "explore answer" || view == "journey run" || view == "explain";
}

// For every hostile text and every view, each accepted answer must leave no raw terminal character
// and no verbatim copy in the output, and at least one answer must show the text in some form.
TEST(TerminalTexts, EveryViewShowsHostileTextsEscaped) {
  // Outer loop over hostile texts, inner loop over views, so every view meets every text.
  for (const auto& [label, hostile] : hostile_texts()) {
    // The shared answer shapes are built once per hostile text and reused by every view.
    const std::vector<Json> shapes = hostile_answers(hostile);
    for (const auto& view : views()) {
      std::vector<Json> own;
      for (std::string pattern : view.answers) {
        // Replaces each '$' from the left until none remains; at is assigned in the loop condition
        // before its first use.
        for (std::size_t at; (at = pattern.find('$')) != std::string::npos;)
          pattern.replace(at, 1, core::json_compact(Json(hostile)));
        own.push_back(cv::testing::json_value(pattern));
      }
      // Pointers let the shared shapes and the view's own answers be walked as one list without
      // copying them; both vectors outlive this loop.
      std::vector<const Json*> tried;
      for (const Json& a : shapes) tried.push_back(&a);
      for (const Json& a : own) tried.push_back(&a);
      bool shown_somewhere = false;
      for (const Json* answer : tried) {
        // A fresh captured context per answer keeps one answer's output from counting for another;
        // only standard output is checked.
        testing::CapturedContext cc;
        if (auto rendered = view.render(cc.ctx, *answer); !rendered) continue;  // a shape the view refuses
        const std::string& out = cc.text();
        // Fails when any raw terminal character remains; the message shows the output through
        // shown_text so the report itself stays printable.
        if (auto raw = raw_terminal_character(out))
          ADD_FAILURE() << view.name << " shows " << label << " raw (" << *raw << ") in:\n" << core::shown_text(out);
        // Fails when the hostile text appears verbatim, unless the text holds a line feed and the
        // view keeps lines.
        if (out.find(hostile) != std::string::npos && !(hostile.find('\n') != std::string::npos && keeps_lines(view.name)))
          ADD_FAILURE() << view.name << " shows " << label << " unescaped in:\n" << core::shown_text(out);
        // Each hostile text carries a marker word: seen, it was shown.
        shown_somewhere = shown_somewhere || out.find(cv::testing::kHostileMarker) != std::string::npos;
      }
      // Demands that some accepted answer printed the marker, so a view cannot pass by refusing
      // every shape or dropping every hostile field.
      EXPECT_TRUE(shown_somewhere) << view.name << " showed none of the texts of " << label;
    }
  }
}

}  // namespace terminal_texts_test
}  // namespace cv::commands
