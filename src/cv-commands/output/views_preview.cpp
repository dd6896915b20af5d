/*
 * Builds the text of the impact report and of explain. render_preview_impact depends only on its
 * arguments, which lets the change-set show view embed it; render_impact and render_explain just
 * pass these texts to render_view. The report has three parts, each printed only when its data is
 * present: a field block of counts, a group table, and a requirements list.
 */
#include "cv-commands/output/views_preview.hpp"

#include <fmt/format.h>

#include "cv-commands/output/fields.hpp"
#include "cv-commands/output/table.hpp"
#include "cv-commands/output/view.hpp"
#include "cv-core/json_values.hpp"
#include "cv-core/text.hpp"
#include "cv-spec/provenance.hpp"

namespace cv::commands {

std::vector<std::string> group_key_cells(const Json& group, const std::vector<std::string>& keys) {
  std::vector<std::string> cells;
  const Json& key = member(group, "key");
  // When "key" is missing or not an object, each requested key still gets a cell. The tests show
  // it as "-", so the row keeps one cell per key.
  for (const auto& k : keys) cells.push_back(cell_text(member(key, k)));
  return cells;
}

std::string render_preview_impact(const Json& answer, const std::vector<std::string>& by) {
  std::string out;
  if (!answer.is_object()) return out;
  static constexpr std::pair<const char*, const char*> counts[] = {{"agents_changed", "agents changed"},
                                                                   {"agents_render_error", "render errors"},
                                                                   {"distinct_artifacts", "distinct artifacts"},
                                                                   {"by_kind", "by kind"}};
  std::vector<FieldEntry> entries;
  for (auto [key, label] : counts) {
    const Json& v = member(answer, key);
    // Missing or null counts are skipped, while a zero is still printed. For example,
    // agents_render_error 0 shows but null does not.
    if (!v.is_null()) entries.push_back({label, cell_text(v)});
  }
  out += format_field_block(entries);

  const Json& groups = member(answer, "groups");
  if (groups.is_array() && !groups.empty()) {
    std::vector<std::string> keys = by;
    // Without --by keys, the columns come from the first group's key members, in object iteration
    // order. Later groups show "-" for names they lack. A non-object first key leaves only the
    // AGENTS column.
    if (keys.empty()) {
      const Json& first = member(groups[0], "key");
      if (first.is_object())
        for (const auto& [k, v] : first.items()) keys.push_back(k);
    }
    std::vector<std::string> headers = keys;
    headers.emplace_back("AGENTS");
    std::vector<Row> rows;
    for (const auto& g : groups) {
      Row row = group_key_cells(g, keys);
      const Json* count = find_key(g, "count");
      // A count member is used whenever it exists, even if it is null (which shows "-"). The
      // agents member is a fallback only when count is absent.
      if (!count) count = find_key(g, "agents");
      row.push_back(count ? cell_text(*count) : std::string("-"));
      rows.push_back(std::move(row));
    }
    out += '\n';
    out += format_table(headers, rows);
  }

  const Json& requirements = member(answer, "requirements");
  if (requirements.is_array() && !requirements.empty()) {
    out += "\nrequirements:\n";
    for (const auto& r : requirements) {
      const Json& team = member(r, "team");
      // The team is shown only when it is a string. The four-eyes and satisfied suffixes need
      // member_is_true, so the string "yes" adds nothing.
      out += fmt::format("  {}{}{}{}: {}\n", shown_at(r, "rule"),
                         team.is_string() ? " team " + core::shown_text(team.get<std::string>())
                                          : std::string(),
                         core::member_is_true(r, "four_eyes") ? ", four eyes" : "", core::member_is_true(r, "satisfied") ? " (satisfied)" : "",
                         shown_at(r, "reason"));
    }
  }
  return out;
}

core::Status render_impact(CommandContext& ctx, const Json& answer, const std::vector<std::string>& by) {
  return render_view(ctx, answer, [&] { return render_preview_impact(answer, by); });
}

core::Status render_explain(CommandContext& ctx, const Json& answer) {
  // The keys and values are the server's: each line shown by the one rule.
  return render_view(ctx, answer, [&] {
    std::string out;
    append_shown_lines(out, spec::format_provenance_lines(spec::explain_entries_from_json(answer)));
    return out;
  });
}

}  // namespace cv::commands
