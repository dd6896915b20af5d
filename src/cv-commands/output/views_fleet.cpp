/*
 * Turns fleet-related server answers into terminal text: agents, hosts and their labels, live and
 * recorded pipelines, placements and usage collection. It also builds the shell lines that enroll
 * an agent. Most public functions pass render_view the answer and a lambda that builds the text.
 * render_agent_config instead prints JSON or writes the raw content. The text is assembled from
 * member and cell_at lookups, field blocks and tables driven by the column arrays below. Every
 * array member is checked with is_array before it is iterated, so other shapes produce no rows
 * rather than an error.
 */
#include "cv-commands/output/views_fleet.hpp"

#include <fmt/format.h>

#include "cv-commands/output/agent_texts.hpp"
#include "cv-commands/output/fields.hpp"
#include "cv-commands/output/table.hpp"
#include "cv-commands/output/view.hpp"
#include "cv-core/json_values.hpp"
#include "cv-core/text.hpp"

namespace cv::commands {
namespace {

// Each TableColumn pairs a header with the name of the member shown under it.
constexpr TableColumn label_source_columns[] = {
    {"KEY", "key"}, {"VALUE", "value"}, {"SOURCE", "source"}, {"EFFECTIVE", "effective"}};
constexpr TableColumn matching_file_columns[] = {
    {"PATH", "path"}, {"KIND", "kind"}, {"AGENT KIND", "agent_kind"}, {"PRECEDENCE", "precedence"}};
// received, sent and outs are not members of a server component; enriched_component adds them
// before this table is rendered.
constexpr TableColumn live_component_columns[] = {
    {"ID", "component_id"}, {"TYPE", "on_type"}, {"RECEIVED", "received"}, {"SENT", "sent"}, {"OUTPUTS", "outs"}};
constexpr TableColumn topology_component_columns[] = {
    {"ID", "id"}, {"SECTION", "section"}, {"TYPE", "component_type"}, {"INSTANCE", "instance_key"}};
constexpr TableColumn topology_edge_columns[] = {{"SOURCE", "source"}, {"OUTPUT", "output"}, {"TARGET", "target"}};
constexpr TableColumn usage_list_columns[] = {{"HOST", "host_name"},
                                              {"COLLECTED", "/runner/usage/last_collection"},
                                              {"PRODUCTS", "/runner/usage/products"},
                                              {"ERROR", "/runner/usage/error"}};

// Non-array input contributes no texts, so only the join of an empty list is returned.
std::string cell_texts_joined(const Json& array, std::string_view separator) {
  std::vector<std::string> texts;
  if (array.is_array())
    for (const auto& e : array) texts.push_back(cell_text(e));
  return core::join_strings(texts, separator);
}

// Copy of a live component with the derived members the table shows.
Json enriched_component(const Json& component) {
  // Non-object entries pass through unchanged, without the derived members.
  if (!component.is_object()) return component;
  Json c = component;
  std::vector<std::string> outs;
  const Json& outputs = member(component, "outputs");
  if (outputs.is_array()) {
    // Each output becomes "id=count". For example, output_id "out" with sent_events_total 12 gives
    // "out=12". A string count is used as is, so it is not wrapped in JSON quotes.
    for (const auto& o : outputs) {
      const Json& sent = member(o, "sent_events_total");
      outs.push_back(fmt::format("{}={}", text_at(o, "output_id"),
                                 sent.is_string() ? sent.get<std::string>() : core::json_compact(sent)));
    }
  }
  // Outputs are joined by single spaces into one cell. When outputs is not an array, outs is the
  // join of nothing.
  c["outs"] = core::join_strings(outs, " ");
  const Json& metrics = member(component, "metrics");
  // The totals are lifted out of metrics so that the column list can name them as top-level
  // members.
  c["received"] = member(metrics, "received_events_total");
  c["sent"] = member(metrics, "sent_events_total");
  return c;
}

}  // namespace

core::Status render_agents(CommandContext& ctx, const Json& answer) {
  return render_view(ctx, answer, [&] { return print_host_agent_rows(member(answer, "items")); });
}

core::Status render_agent_show(CommandContext& ctx, const Json& answer) {
  return render_view(ctx, answer, [&] { return print_host_detail(answer); });
}

core::Status render_agent_config(CommandContext& ctx, const Json& answer) {
  // A configuration as the server holds it, to be saved: written as it came
  // (shown by the one rule on a terminal).
  if (ctx.json) return print_json(ctx, answer);
  // In text mode, the content member is written out as it came.
  return write_out_document(ctx, text_at(answer, "content"));
}

core::Status render_host_labels(CommandContext& ctx, const Json& answer) {
  return render_view(ctx, answer,
                     [&] { return fmt::format("{}: {}\n", cell_at(answer, "name"), cell_at(answer, "labels")); });
}

core::Status render_restart_requested(CommandContext& ctx, const Json& answer) {
  return render_view(ctx, answer, [&] { return fmt::format("restart requested ({})\n", cell_at(answer, "id")); });
}

core::Status render_action_queued(CommandContext& ctx, const Json& answer) {
  return render_view(ctx, answer, [&] {
    return fmt::format("queued {} action {}\n", cell_at(answer, "type"), cell_at(answer, "id"));
  });
}

core::Status render_diagnostics_requested(CommandContext& ctx, const Json& answer, std::string_view host) {
  return render_view(ctx, answer,
                     [&] { return fmt::format("requested diagnostics {} from {}\n", cell_at(answer, "id"), host); });
}

core::Status render_diagnostics_downloaded(CommandContext& ctx, const Json& answer) {
  return render_view(ctx, answer, [&] {
    return fmt::format("wrote {} ({} bytes)\n", cell_at(answer, "file"), compact_at(answer, "size"));
  });
}

// A field block, then three indented sections. Labels and agents come from the host answer;
// matching spec objects come from the separate files answer's items.
std::string host_show_text(const Json& host, const Json& files) {
  const FieldEntry head[] = {{"name", cell_at(host, "name")},
                             {"kind", cell_at(host, "kind")},
                             {"owner", cell_at(host, "owner")},
                             {"last seen", cell_time(host, "last_seen_at")}};
  std::string out = format_field_block(head);
  out += "\nlabels:\n";
  append_indented(out, render_json_table(member(host, "label_sources"), label_source_columns));
  out += "\nagents:\n";
  append_indented(out, print_host_agent_rows(member(host, "agents")));
  out += "\nmatching spec objects:\n";
  append_indented(out, render_json_table(member(files, "items"), matching_file_columns));
  return out;
}

// Only host is handed to render_view as the answer; files enters through the text alone.
core::Status render_host_show(CommandContext& ctx, const Json& host, const Json& files) {
  return render_view(ctx, host, [&] { return host_show_text(host, files); });
}

core::Status render_host_owner_changed(CommandContext& ctx, const Json& answer) {
  return render_view(ctx, answer, [&] {
    // Each collected host text goes through shown_text before listing. The count is the number of
    // texts collected, not a server field.
    std::vector<std::string> hosts = core::collect_json_texts(member(answer, "hosts"));
    for (std::string& host : hosts) host = core::shown_text(host);
    std::string listing;
    core::indented_lines(hosts, listing);
    return fmt::format("owner changed on {} host(s)\n{}", hosts.size(), listing);
  });
}

core::Status render_agents_summary(CommandContext& ctx, const Json& answer, const std::vector<std::string>& by) {
  return render_view(ctx, answer, [&] {
    // The headers are the grouping names exactly as given, followed by AGENTS. Each row looks up
    // the group's key object by those same names. For example, by {"kind","health"} with a key of
    // {"kind":"x","health":"ok"} and a count of 3 gives the row x, ok, 3.
    std::vector<std::string> headers = by;
    headers.emplace_back("AGENTS");
    std::vector<Row> rows;
    const Json& groups = member(answer, "groups");
    if (groups.is_array()) {
      for (const auto& g : groups) {
        Row row;
        const Json& key = member(g, "key");
        for (const auto& k : by) row.push_back(cell_text(member(key, k)));
        row.push_back(cell_at(g, "count"));
        rows.push_back(std::move(row));
      }
    }
    // The total line takes the answer's total member, not a sum of the rows.
    return format_table(headers, rows) + fmt::format("total: {}\n", cell_at(answer, "total"));
  });
}

core::Status render_agents_pipelines(CommandContext& ctx, const Json& answer) {
  return render_view(ctx, answer, [&] {
    static const std::vector<std::string> headers{"HOST", "KIND", "HEALTH", "VALUE", "COMPONENT"};
    std::vector<Row> rows;
    const Json& items = member(answer, "items");
    if (items.is_array()) {
      for (const auto& item : items) {
        // HOST, KIND and HEALTH come from the nested agent object, while VALUE and COMPONENT come
        // from the item itself.
        const Json& agent = member(item, "agent");
        rows.push_back({cell_at(agent, "host_name"), cell_at(agent, "kind"), cell_at(agent, "health"),
                        cell_at(item, "value"), cell_at(item, "component_id")});
      }
    }
    return format_table(headers, rows) + fmt::format("history: {}, agents: {}\n", cell_at(answer, "history_status"),
                                                     cell_at(answer, "total"));
  });
}

core::Status render_agent_live(CommandContext& ctx, const Json& answer) {
  return render_view(ctx, answer, [&] {
    const Json& result = member(answer, "result");
    const FieldEntry head[] = {{"state", cell_at(answer, "state")},
                               {"version", cell_at(result, "version")},
                               {"error", cell_at(answer, "error")}};
    // A fresh array of enriched copies is built; a non-array components value leaves it empty.
    Json components = Json::array();
    const Json& list = member(result, "components");
    if (list.is_array())
      for (const auto& c : list) components.push_back(enriched_component(c));
    // The field block is followed directly by the table, with no blank line between them.
    return format_field_block(head) + render_json_table(components, live_component_columns);
  });
}

core::Status render_agent_pipeline(CommandContext& ctx, const Json& answer) {
  return render_view(ctx, answer, [&] {
    const FieldEntry head[] = {{"artifact", cell_at(answer, "artifact_hash")},
                               {"history", cell_at(answer, "history_status")},
                               {"latest sample", cell_at(answer, "latest_sample_at")}};
    const Json& topology = member(answer, "topology");
    // The components table, then a blank line and the edges heading before the edges table.
    return format_field_block(head) + render_json_table(member(topology, "components"), topology_component_columns) +
           "\nedges:\n" + render_json_table(member(topology, "edges"), topology_edge_columns);
  });
}

core::Status render_placements(CommandContext& ctx, const Json& answer) {
  return render_view(ctx, answer, [&] {
    static const std::vector<std::string> headers{"PLACEMENT", "OWNER",     "LABEL", "SPREAD",
                                                  "PICKED",    "SHORTFALL", "HOSTS"};
    std::vector<Row> rows;
    const Json& items = member(answer, "items");
    if (items.is_array()) {
      // One row per group of each placement. Placements without a groups array add no rows.
      for (const auto& placement : items) {
        const Json& groups = member(placement, "groups");
        if (!groups.is_array()) continue;
        for (const auto& g : groups) {
          const Json& hosts = member(g, "hosts");
          // PICKED compares hosts listed with hosts requested, and shortfall never goes below
          // zero. For example, count 5 with 3 hosts gives "3/5" and 2; count 2 with 3 hosts gives
          // "3/2" and 0.
          const std::int64_t picked = hosts.is_array() ? static_cast<std::int64_t>(hosts.size()) : 0;
          const std::int64_t count = int64_or_zero(member(g, "count"));
          const std::int64_t shortfall = count > picked ? count - picked : 0;
          rows.push_back({cell_at(placement, "name"), cell_at(placement, "owner"), cell_at(placement, "label"),
                          cell_at(g, "spread_value"), fmt::format("{}/{}", picked, count),
                          fmt::format("{}", shortfall), cell_text(hosts)});
        }
      }
    }
    return format_table(headers, rows);
  });
}

// Keeps the items whose runner.usage is not null, in their original order. Non-array items give an
// empty array.
Json select_usage_agents(const Json& answer) {
  Json out = Json::array();
  const Json& items = member(answer, "items");
  if (!items.is_array()) return out;
  for (const auto& item : items)
    if (!member(member(item, "runner"), "usage").is_null()) out.push_back(item);
  return out;
}

core::Status render_usage_list(CommandContext& ctx, const Json& agents) {
  return render_view(ctx, agents, [&] {
    // The footer counts the entries of the given array; a non-array counts as 0.
    return render_json_table(agents, usage_list_columns) +
           fmt::format("hosts collecting: {}\n", agents.is_array() ? agents.size() : 0);
  });
}

core::Status render_usage_show(CommandContext& ctx, const Json& usage) {
  return render_view(ctx, usage, [&] {
    const Json& collects = member(usage, "collects");
    // When there is no collects member, only this one line is printed, without the field block or
    // the sections.
    if (collects.is_null()) return fmt::format("{} collects no usage\n", cell_at(usage, "host"));
    const Json& health = member(usage, "health");
    const FieldEntry block[] = {{"host", cell_at(usage, "host")},
                                {"object", cell_at(collects, "object")},
                                {"interval", cell_at(collects, "interval")},
                                {"port", cell_at(collects, "port")},
                                {"unmapped", cell_at(collects, "unmapped")},
                                {"collected", cell_time(health, "last_collection")},
                                {"products seen", cell_at(health, "products")},
                                {"error", cell_at(health, "error")}};
    std::string out = format_field_block(block);
    const Json& products = member(collects, "products");
    // The products section appears only for a non-empty array. Each line is the product name,
    // followed by its match entries joined by commas.
    if (products.is_array() && !products.empty()) {
      out += "\nproducts:\n";
      for (const auto& p : products)
        out += fmt::format("  {} {}\n", cell_at(p, "name"), cell_texts_joined(member(p, "match"), ", "));
    }
    const Json& domains = member(member(collects, "web"), "domains");
    // With no non-empty domains array, a fixed line takes the place of the list.
    if (domains.is_array() && !domains.empty())
      out += fmt::format("\nweb domains (nothing else is recorded):\n  {}\n", cell_texts_joined(domains, ", "));
    else
      out += "\nno web domains: no browser is observed\n";
    return out;
  });
}

// The first line reads the token without echoing it and exports it. The lines that follow depend
// on agent_kind, with agent_url substituted into the commands.
std::string render_enroll_instructions(std::string_view agent_kind, std::string_view agent_url) {
  std::string out =
      "read -rsp 'Enrollment token: ' CORVANE_ENROLLMENT_TOKEN && echo && export CORVANE_ENROLLMENT_TOKEN\n";
  if (agent_kind == "telegraf") {
    // {0} appears twice: once as the enroll flag value, and once as the base of the configuration
    // URL the service watches.
    out += fmt::format(
        "# enroll (once per machine):\nsudo --preserve-env=CORVANE_ENROLLMENT_TOKEN corvctl agent enroll telegraf "
        "--agent-url {0} --out /etc/telegraf/corvane.env\n# service:\ntelegraf --config {0}/agent/v1/telegraf/config "
        "--config-url-watch-interval 1m --config-url-retry-attempts -1\n",
        agent_url);
  } else if (agent_kind == "elastic-agent") {
    out += fmt::format(
        "sudo ./elastic-agent install --url={} --enrollment-token=\"$CORVANE_ENROLLMENT_TOKEN\"\n", agent_url);
  } else if (agent_kind == "vector") {
    out += fmt::format(
        "# enroll (once per machine): bootstrap, /etc/default/vector, systemd drop-in\nsudo "
        "--preserve-env=CORVANE_ENROLLMENT_TOKEN corvctl agent enroll vector --agent-url {}\n# service:\nsudo "
        "systemctl daemon-reload && sudo systemctl enable --now vector\n",
        agent_url);
  } else {
    // Used for any kind not named above, including an empty one.
    out += fmt::format("sudo --preserve-env=CORVANE_ENROLLMENT_TOKEN corvane-agent run --server-url {}\n", agent_url);
  }
  return out;
}

}  // namespace cv::commands
