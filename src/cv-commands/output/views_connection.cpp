/*
 * Builds the text of the connection and target views: connection lists and runs, a connection with
 * its held and last runs, a push effect, and target sets with their diffs. Table views first copy
 * the answer's items and add derived members so fixed column tables can read them, while field
 * views use FieldSpec tables. render_push_effect is shared by run details and the would-be-held
 * view, and picks a target-set or host-label layout depending on whether the effect has a targets
 * object. The string builders ignore JSON mode; only the render_* functions go through
 * render_view.
 */
#include "cv-commands/output/views_connection.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "cv-commands/output/agent_texts.hpp"
#include "cv-commands/output/fields.hpp"
#include "cv-commands/output/view.hpp"
#include "cv-core/json_values.hpp"
#include "cv-core/text.hpp"
#include "cv-core/utf8.hpp"

namespace cv::commands {
namespace {

// LAST RUN and HELD read the members that render_connection_list derives into each item, not
// members of the answer.
constexpr TableColumn connection_list_columns[] = {{"NAME", "name"},       {"KIND", "kind"},
                                                   {"KEYS", "label_keys"}, {"ENABLED", "enabled"},
                                                   {"LAST RUN", "last"},   {"HELD", "held"}};
// HOSTS and AGENTS read the members that render_connection_runs copies up from each item's effect.
constexpr TableColumn connection_run_columns[] = {{"ID", "id"},          {"TRIGGER", "trigger"},
                                                  {"STATE", "state"},    {"HOSTS", "hosts"},
                                                  {"AGENTS", "agents"},  {"EXCEEDED", "exceeded"},
                                                  {"CREATED", "created_at"}};

// Adapts compact_at to the FieldSpec reader signature so config and limits print as compact JSON
// on one line.
std::string compact_member(const Json& item, std::string_view key) { return compact_at(item, key); }

// Ignores the member name and reads only credential_set: true prints "set", anything else an en
// dash.
std::string credential_text(const Json& item, std::string_view) {
  return core::member_is_true(item, "credential_set") ? "set" : "\u2013";
}

constexpr FieldSpec connection_fields[] = {
    {"connection", cell_at, "name"},   {"kind", cell_at, "kind"},
    {"config", compact_member, "config"}, {"credential", credential_text, ""},
    {"label keys", cell_at, "label_keys"}, {"limits", compact_member, "limits"},
    {"enabled", cell_at, "enabled"}};
constexpr FieldSpec run_fields[] = {{"run", cell_at, "id"},           {"state", cell_at, "state"},
                                    {"error", cell_at, "error"},      {"exceeded", cell_at, "exceeded"},
                                    {"approver", cell_at, "approver"}, {"created", cell_at, "created_at"}};
constexpr FieldSpec version_fields[] = {
    {"version", cell_at, "version"}, {"targets", cell_at, "count"}, {"created", cell_at, "created_at"}};
constexpr FieldSpec set_fields[] = {{"name", cell_at, "name"},
                                    {"owner", cell_at, "owner"},
                                    {"source", cell_at, "source"},
                                    {"connection", cell_at, "connection"},
                                    {"version", cell_at, "/version/version"},
                                    {"targets", cell_at, "total"},
                                    {"uses", cell_at, "uses"},
                                    {"held run", cell_at, "/held_run/id"}};

// The decimal text of a JSON integer greater than 0.
std::optional<std::string> positive_count(const Json& value) {
  // Unsigned and signed integers are checked separately so a large unsigned value is not read as
  // negative; zero, negatives, floats, strings and null give nullopt, which hides the dropped or
  // problems section.
  if (value.is_number_unsigned() ? value.get<std::uint64_t>() > 0
                                 : value.is_number_integer() && value.get<std::int64_t>() > 0)
    return cell_text(value);
  return std::nullopt;
}

// With agents_changed 2 and agents_total 5 this gives "2 of 5"; a missing side prints as '-'.
std::string agents_of(const Json& effect) {
  return fmt::format("{} of {}", cell_at(effect, "agents_changed"), cell_at(effect, "agents_total"));
}

// Copies items because the answer is const, then applies derive to each object entry; non-object
// entries stay as they are, and a missing or non-array items comes back unchanged.
Json with_derived_members(const Json& answer, void (*derive)(Json& item)) {
  Json items = member(answer, "items");
  if (items.is_array())
    for (auto& item : items)
      if (item.is_object()) derive(item);
  return items;
}

}  // namespace

core::Status render_connection_list(CommandContext& ctx, const Json& answer) {
  return render_view(ctx, answer, [&] {
    Json items = with_derived_members(answer, [](Json& item) {
      // Both values are copied out before the item is written, since they are read from the item
      // itself.
      Json last = member(member(item, "last_run"), "state");
      bool held = member(item, "held_run").is_object();
      item["last"] = std::move(last);
      item["held"] = held;
    });
    return render_json_table(items, connection_list_columns);
  });
}

core::Status render_connection_runs(CommandContext& ctx, const Json& answer) {
  return render_view(ctx, answer, [&] {
    Json items = with_derived_members(answer, [](Json& item) {
      const Json& effect = member(item, "effect");
      Json agents = member(effect, "agents_changed");
      Json hosts = member(effect, "hosts_changed");
      item["agents"] = std::move(agents);
      item["hosts"] = std::move(hosts);
    });
    return render_json_table(items, connection_run_columns);
  });
}

// A targets object selects the target-set layout and returns early; any other effect gets the
// host-label layout.
std::string render_push_effect(const Json& effect) {
  std::string out;
  const Json& t = member(effect, "targets");
  if (t.is_object()) {
    const FieldEntry block[] = {{"target set", cell_at(t, "set")},
                                {"targets", cell_at(t, "count")},
                                {"added", cell_at(t, "added")},
                                {"removed", cell_at(t, "removed")},
                                {"changed", cell_at(t, "changed")},
                                {"version written", cell_at(t, "version")},
                                {"agents changed", agents_of(effect)}};
    out = format_field_block(block);
    const Json& changes = member(t, "changes");
    if (changes.is_array())
      for (const auto& c : changes) out += fmt::format("  {} {}\n", shown_at(c, "change"), shown_at(c, "key"));
    // The heading carries dropped_count, but only string entries of dropped print text; any other
    // entry prints an empty indented line.
    if (auto dropped = positive_count(member(t, "dropped_count"))) {
      out += fmt::format("dropped records ({}):\n", *dropped);
      const Json& list = member(t, "dropped");
      if (list.is_array())
        for (const auto& d : list)
          out += fmt::format("  {}\n", d.is_string() ? core::shown_text(d.get<std::string>()) : "");
    }
    return out;
  }
  const FieldEntry block[] = {{"records", cell_at(effect, "records")},
                              {"matched", cell_at(effect, "matched")},
                              {"hosts created", cell_at(effect, "hosts_created")},
                              {"hosts changed", cell_at(effect, "hosts_changed")},
                              {"hosts losing labels", cell_at(effect, "hosts_losing_labels")},
                              {"agents changed", agents_of(effect)},
                              {"keys changed", cell_at(effect, "keys_changed")},
                              {"sensitive keys", cell_at(effect, "sensitive_keys")},
                              {"members added", cell_at(effect, "members_added")},
                              {"members removed", cell_at(effect, "members_removed")},
                              {"members pending", cell_at(effect, "members_pending")}};
  out = format_field_block(block);
  const Json& changes = member(effect, "changes");
  if (changes.is_array())
    for (const auto& c : changes)
      out += fmt::format("  {}{}: {}\n", shown_at(c, "host"), core::member_is_true(c, "created") ? " (created)" : "",
                         core::join_strings(label_change_texts(member(c, "labels")), ", "));
  const Json& member_changes = member(effect, "member_changes");
  if (member_changes.is_array())
    for (const auto& c : member_changes)
      out += fmt::format("  {} {} {}\n", shown_at(c, "change"), shown_at(c, "user"), shown_at(c, "team"));
  // Same rule as for dropped records: the problems section appears only for a positive integer
  // problem_count.
  if (auto problems = positive_count(member(effect, "problem_count"))) {
    out += fmt::format("problems ({}):\n", *problems);
    const Json& list = member(effect, "problems");
    if (list.is_array())
      for (const auto& p : list)
        out += fmt::format("  {} {}: {}\n", shown_at(p, "code"), shown_at(p, "key"), shown_at(p, "detail"));
  }
  return out;
}

std::string render_connection_run_detail(const Json& run) {
  // The effect's lines follow the run's fields directly, with no blank line between them.
  return render_field_block(run, run_fields) + render_push_effect(member(run, "effect"));
}

core::Status render_connection_show(CommandContext& ctx, const Json& answer) {
  return render_view(ctx, answer, [&] {
    std::string out = render_field_block(answer, connection_fields);
    const Json& held = member(answer, "held_run");
    const Json& last = member(answer, "last_run");
    // The held run comes before the last run, each under its own heading after a blank line.
    if (held.is_object()) out += "\nheld run:\n" + render_connection_run_detail(held);
    // The last run is left out only when it is the held run; without a held
    // run it always shows, even when it carries no id.
    if (last.is_object() && (!held.is_object() || member(last, "id") != member(held, "id")))
      out += "\nlast run:\n" + render_connection_run_detail(last);
    return out;
  });
}

core::Status render_connection_run(CommandContext& ctx, const Json& run) {
  return render_view(ctx, run, [&] { return render_connection_run_detail(run); });
}

core::Status render_would_be_held(CommandContext& ctx, const Json& answer, bool held) {
  return render_view(ctx, answer, [&] {
    std::string out = render_push_effect(member(answer, "effect"));
    // When held is true a closing line names the exceeded limit and the approver; false prints
    // only the effect.
    if (held)
      out += fmt::format("would be held: exceeds {} (decided by {})\n", cell_at(answer, "exceeded"),
                         cell_at(answer, "approver"));
    return out;
  });
}

// Collects attribute names from every target in order, duplicates included; targets_table sorts
// and deduplicates them.
std::vector<std::string> target_attr_keys(const Json& targets) {
  std::vector<std::string> keys;
  if (!targets.is_array()) return keys;
  for (const auto& t : targets) {
    const Json& attrs = member(t, "attrs");
    if (attrs.is_object())
      for (const auto& [k, v] : attrs.items()) keys.push_back(k);
  }
  return keys;
}

std::vector<std::string> target_attr_cells(const Json& target, const std::vector<std::string>& keys) {
  std::vector<std::string> cells;
  const Json& attrs = member(target, "attrs");
  for (const auto& k : keys) {
    const Json& v = member(attrs, k);
    // Only string attribute values fill a cell; a missing or non-string value, such as a number,
    // prints "-".
    cells.push_back(v.is_string() ? v.get<std::string>() : std::string("-"));
  }
  return cells;
}

Row target_row(const Json& target, const std::vector<std::string>& keys) {
  // The three fixed cells come first, then one per key in the order of keys, so each row lines up
  // with targets_table's headers.
  Row row{cell_at(target, "key"), cell_at(target, "address"), cell_at(target, "name")};
  for (auto& c : target_attr_cells(target, keys)) row.push_back(std::move(c));
  return row;
}

std::vector<Row> target_rows(const Json& targets, const std::vector<std::string>& keys) {
  std::vector<Row> rows;
  // A targets value that is not an array gives no rows.
  if (!targets.is_array()) return rows;
  for (const auto& t : targets) rows.push_back(target_row(t, keys));
  return rows;
}

std::string targets_table(const Json& targets) {
  std::vector<std::string> keys = target_attr_keys(targets);
  // Sorting and then erasing the unique tail drops duplicates: targets with attrs {zone, rack} and
  // {zone} give RACK and ZONE after the fixed KEY, ADDRESS, NAME headers.
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  std::vector<std::string> headers{"KEY", "ADDRESS", "NAME"};
  // Headers are the uppercased attribute names, while the cells still look up the original key.
  for (const auto& k : keys) headers.push_back(core::utf8_to_upper(k));
  return format_table(headers, target_rows(targets, keys));
}

core::Status render_targets_show(CommandContext& ctx, const Json& answer, bool with_version) {
  return render_view(ctx, answer, [&] {
    // with_version picks the version block (version, target count, created); otherwise the
    // target-set block is used.
    std::string out = with_version ? render_field_block(answer, version_fields) : render_field_block(answer, set_fields);
    out += '\n';
    out += targets_table(member(answer, "targets"));
    return out;
  });
}

core::Status render_targets_diff(CommandContext& ctx, const Json& answer) {
  return render_view(ctx, answer, [&] {
    // The header line reads "v{against} → v{version}", e.g. "v3 → v4" for against 3 and version 4.
    std::string out = fmt::format("v{} \u2192 v{}\n", cell_at(answer, "against"), cell_at(answer, "version"));
    // Appends one line per entry of an array member; a missing or non-array member adds nothing.
    auto each = [&](std::string_view key, auto&& line) {
      const Json& list = member(answer, key);
      if (list.is_array())
        for (const auto& e : list) out += line(e);
    };
    each("added", [](const Json& e) { return fmt::format("+ {} {}\n", cell_at(e, "key"), cell_at(e, "attrs")); });
    each("removed", [](const Json& e) { return fmt::format("- {} {}\n", cell_at(e, "key"), cell_at(e, "attrs")); });
    // A changed entry prints the after key, then the before and after attrs around an arrow.
    each("changed", [](const Json& e) {
      return fmt::format("~ {} {} \u2192 {}\n", cell_at(member(e, "after"), "key"),
                         cell_at(member(e, "before"), "attrs"), cell_at(member(e, "after"), "attrs"));
    });
    return out;
  });
}

}  // namespace cv::commands
