/*
 * Builds the text of the administration result views that have their own layout: team, tenant,
 * catalog plugin and connector. Each public function hands a lambda to render_view, so in JSON
 * mode the answer goes out unchanged and the lambda never runs; otherwise the lambda assembles one
 * string from field blocks and tables driven by the column and field tables at the top. The
 * connector views first copy list items and add derived members (pod count, ready ratio, version)
 * so the plain column tables can read them by key.
 */
#include "cv-commands/output/views_admin.hpp"

#include <fmt/format.h>

#include <set>
#include <vector>

#include "cv-commands/output/fields.hpp"
#include "cv-commands/output/table.hpp"
#include "cv-commands/output/view.hpp"
#include "cv-core/json_values.hpp"
#include "cv-core/text.hpp"

namespace cv::commands {
namespace {

// Each column maps a header to the item member its cells are read from; the order here is the
// printed column order.
constexpr TableColumn member_columns[] = {
    {"MEMBER", "display_name"}, {"SUBJECT", "subject"}, {"EMAIL", "email"}, {"ID", "id"}};
constexpr TableColumn workload_columns[] = {
    {"NAME", "name"}, {"MANAGED", "managed"}, {"REPLICAS", "replicas"}, {"READY", "ready_replicas"}, {"PODS", "pods"}};
constexpr TableColumn condition_columns[] = {{"TYPE", "type"}, {"MESSAGE", "message"}};
constexpr TableColumn instance_columns[] = {{"HOST", "host"},     {"WORKLOAD", "workload"}, {"HEALTH", "health"},
                                            {"SYNC", "sync"},     {"VERSION", "version"},   {"FLAGS", "flags"}};
constexpr TableColumn connector_workload_columns[] = {{"NAME", "name"},       {"STATE", "state"},
                                                      {"REASON", "reason"},   {"VERSION", "version"},
                                                      {"APPLIED", "applied"}, {"READY", "ready"},
                                                      {"REMOVED", "removed"}};

// Each field spec gives a label, the cell reader and the member it reads; render_field_block
// prints them in this order with aligned values, and a missing member prints as '-'.
constexpr FieldSpec team_fields[] = {{"team", cell_at, "slug"},
                                     {"name", cell_at, "display_name"},
                                     {"source", cell_at, "source"},
                                     {"external id", cell_at, "external_id"},
                                     {"id", cell_at, "id"}};
constexpr FieldSpec connector_fields[] = {{"name", cell_at, "name"},         {"id", cell_at, "id"},
                                          {"online", cell_at, "online"},     {"version", cell_at, "version"},
                                          {"platform", cell_at, "platform"}, {"assurance", cell_at, "assurance"},
                                          {"last seen", cell_at, "last_seen_at"}};

// Keeps the text up to the first line feed and drops a carriage return just before it, so "Per
// CPU\r\nsecond line" gives "Per CPU"; a text without a line feed comes back whole.
std::string first_line(const std::string& text) {
  std::string_view line = text;
  auto nl = line.find('\n');
  if (nl != std::string_view::npos) {
    line = line.substr(0, nl);
    if (line.ends_with('\r')) line.remove_suffix(1);
  }
  return std::string(line);
}

}  // namespace

// The members table is printed even without a members list, leaving only its header line.
core::Status render_team_show(CommandContext& ctx, const Json& answer) {
  return render_view(ctx, answer, [&] {
    return render_field_block(answer, team_fields) + "\n" + render_json_table(member(answer, "members"), member_columns);
  });
}

core::Status render_tenant_show(CommandContext& ctx, const Json& answer) {
  return render_view(ctx, answer, [&] {
    // The tenant row joins slug and display name; a missing display name shows as "(-)".
    std::vector<FieldEntry> e{
        {"tenant", fmt::format("{} ({})", cell_at(answer, "slug"), cell_at(answer, "display_name"))},
        {"state", cell_at(answer, "state")}};
    const Json& usage = member(answer, "usage");
    const Json& limits = member(answer, "limits");
    // seen holds the labels already printed, so a usage or limit key named tenant or state, or a
    // key present on both sides, gets no second row.
    std::set<std::string> seen{"tenant", "state"};
    // Usage keys come first, then keys found only in limits; each row reads its key from both
    // objects, so usage agents 12 with limits agents 100 gives "12 / 100", and usage journeys 3
    // alone gives "3 / -". A side that is not an object, such as usage [1], adds no rows.
    for (const Json* side : {&usage, &limits}) {
      if (!side->is_object()) continue;
      for (const auto& [key, value] : side->items()) {
        if (!seen.insert(key).second) continue;
        e.push_back({key, fmt::format("{} / {}", cell_at(usage, key), cell_at(limits, key))});
      }
    }
    return format_field_block(e);
  });
}

core::Status render_catalog_show(CommandContext& ctx, const Json& answer, core::AgentKind agent_kind,
                                 std::string_view version) {
  return render_view(ctx, answer, [&] {
    // The plugin row reads section.plugin followed by the agent kind's text and the version, e.g.
    // "inputs.cpu (telegraf 1.30.0)".
    const FieldEntry head[] = {
        {"plugin", fmt::format("{}.{} ({} {})", cell_at(answer, "section"), cell_at(answer, "plugin"),
                               core::agent_kind_text(agent_kind),
                               version)},
        {"description", cell_at(answer, "description")},
        {"since", cell_at(answer, "since")},
        {"deprecated", cell_at(answer, "deprecated")}};
    std::string out = format_field_block(head);
    const Json& schema = member(answer, "schema");
    const Json& properties = member(schema, "properties");
    // The options table appears only when schema.properties is an object; a properties array or a
    // missing schema leaves it out.
    if (properties.is_object()) {
      std::set<std::string> required;
      // The names in schema.required mark REQUIRED as yes; every other option gets '-'.
      for (auto& r : core::collect_json_texts(member(schema, "required"))) required.insert(std::move(r));
      std::vector<Row> rows;
      for (const auto& [name, property] : properties.items()) {
        const Json& type = member(property, "type");
        const Json& def = member(property, "default");
        const Json& description = member(property, "description");
        // A string type is used as it stands and any other goes through cell_text
        // (["string","null"] prints "string,null", a missing one "-"). A string default is used as
        // it stands, a null or missing one is "-", and any other is compact JSON such as
        // {"a":[1]}. A non-string description leaves the cell empty; otherwise only its first line
        // is kept.
        rows.push_back({name, type.is_string() ? type.get<std::string>() : cell_text(type),
                        required.contains(name) ? "yes" : "-",
                        def.is_string() ? def.get<std::string>() : def.is_null() ? "-" : core::json_compact(def),
                        description.is_string() ? first_line(description.get<std::string>()) : std::string()});
      }
      out += "\noptions:\n";
      // append_indented sets the whole table under the "options:" heading.
      append_indented(out, format_table({"OPTION", "TYPE", "REQUIRED", "DEFAULT", "DESCRIPTION"}, rows));
    }
    const Json& sample = member(answer, "sample");
    // A sample that is absent, not a string or empty adds no section at all.
    if (sample.is_string() && !sample.get_ref<const std::string&>().empty()) {
      const auto& s = sample.get_ref<const std::string&>();
      out += "\nsample:\n";
      // append_shown_lines adds the sample line by line, and a final line feed is added only when
      // the sample lacks one, so "x\n" and "x" both end in exactly one.
      append_shown_lines(out, s);
      if (!s.ends_with('\n')) out += '\n';
    }
    return out;
  });
}

core::Status render_connector_show(CommandContext& ctx, const Json& answer) {
  return render_view(ctx, answer, [&] {
    std::string out = render_field_block(answer, connector_fields);
    Json workloads = Json::array();
    const Json& list = member(answer, "workloads");
    if (list.is_array()) {
      for (const auto& w : list) {
        // Each workload is copied so its pods list can be replaced by a count without touching the
        // answer; a non-object entry is kept unchanged, and an object without a pods array gets 0.
        Json copy = w;
        if (copy.is_object()) {
          const Json& pods = member(w, "pods");
          copy["pods"] = pods.is_array() ? pods.size() : 0;
        }
        workloads.push_back(std::move(copy));
      }
    }
    // The workloads and instances headings and table headers always print, even with no data;
    // conditions print only when there is at least one.
    out += "\nworkloads:\n";
    out += render_json_table(workloads, workload_columns);
    const Json& conditions = member(answer, "conditions");
    if (conditions.is_array() && !conditions.empty()) {
      out += "\nconditions:\n";
      out += render_json_table(conditions, condition_columns);
    }
    out += "\ninstances:\n";
    out += render_json_table(member(answer, "instance_list"), instance_columns);
    return out;
  });
}

core::Status render_connector_workloads(CommandContext& ctx, const Json& answer) {
  return render_view(ctx, answer, [&] {
    Json items = Json::array();
    const Json& list = member(answer, "items");
    if (list.is_array()) {
      for (const auto& w : list) {
        Json copy = w;
        if (copy.is_object()) {
          const Json& status = member(w, "status");
          // READY is built as "ready/replicas" from the status object through int64_or_zero, so
          // missing counts give 0, as does 1.5 in the golden case ("0/0").
          copy["ready"] = fmt::format("{}/{}", int64_or_zero(member(status, "ready_replicas")),
                                      int64_or_zero(member(status, "replicas")));
          // VERSION is lifted from desired.spec.version; when any level is missing the cell prints
          // '-'.
          copy["version"] = member(member(member(w, "desired"), "spec"), "version");
        }
        items.push_back(std::move(copy));
      }
    }
    return render_json_table(items, connector_workload_columns);
  });
}

}  // namespace cv::commands
