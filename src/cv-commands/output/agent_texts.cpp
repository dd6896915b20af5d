/*
 * Builds the text shown for agent and rollout answers: table rows, a field block for one host,
 * guardrail and label-change lines, and change-set labels. Every helper reads members through
 * member, cell_at and similar accessors and checks the JSON type before using a value. A member of
 * an unexpected type gives a placeholder such as "-", "?" or an en dash rather than an error, and
 * a non-array list gives no rows.
 */
#include "cv-commands/output/agent_texts.hpp"

#include <fmt/format.h>

#include "cv-commands/api/query.hpp"
#include "cv-commands/output/fields.hpp"
#include "cv-core/json_values.hpp"
#include "cv-core/text.hpp"

namespace cv::commands {
namespace {

std::string revision_cell(const Json& agent, std::string_view key) {
  // Reads agent[key]["revision"]; when as_int64 yields a value, 12 is shown as "r12", otherwise
  // "-".
  if (auto rev = as_int64(member(member(agent, key), "revision"))) return fmt::format("r{}", *rev);
  return "-";
}

std::string sync_cell(const Json& agent) {
  std::string sync = cell_at(agent, "sync");
  const Json& reason = member(agent, "sync_reason");
  // The reason is appended in parentheses only when it is a string, for example "stale (offline)".
  if (reason.is_string()) sync += fmt::format(" ({})", reason.get_ref<const std::string&>());
  return sync;
}

}  // namespace

Row agent_row(const Json& agent) {
  std::vector<std::string> flags;
  if (core::member_is_true(agent, "pending_approval")) flags.emplace_back("pending-approval");
  if (core::member_is_true(agent, "quarantined")) flags.emplace_back("quarantined");
  // The cells are in the same order as the headers in print_host_agent_rows; when one is changed,
  // the other must follow.
  return {cell_at(agent, "host_name"),
          cell_at(agent, "kind"),
          cell_at(agent, "version"),
          cell_at(agent, "health"),
          sync_cell(agent),
          revision_cell(agent, "desired"),
          revision_cell(agent, "applied"),
          flags.empty() ? std::string("-") : core::join_strings(flags, ",")};
}

std::vector<Row> collect_agent_rows(const Json& agents) {
  std::vector<Row> rows;
  if (!agents.is_array()) return rows;
  for (const auto& a : agents) rows.push_back(agent_row(a));
  return rows;
}

std::string print_host_agent_rows(const Json& agents) {
  static const std::vector<std::string> headers{"HOST",    "KIND",    "VERSION", "HEALTH",
                                                "SYNC",    "DESIRED", "APPLIED", "FLAGS"};
  return format_table(headers, collect_agent_rows(agents));
}

std::string print_host_detail(const Json& agent) {
  std::string health = cell_at(agent, "health");
  // A string health message is appended after ": "; any other type is ignored.
  if (const Json& m = member(agent, "health_message"); m.is_string()) health += ": " + m.get<std::string>();
  std::vector<FieldEntry> e{
      {"host", cell_at(agent, "host_name")},
      {"kind", cell_at(agent, "kind")},
      {"version", cell_at(agent, "version")},
      {"id", cell_at(agent, "id")},
      {"external id", cell_at(agent, "external_id")},
      {"health", std::move(health)},
      {"sync", sync_cell(agent)},
      {"desired", format_revision_hash(member(agent, "desired"))},
      {"served", format_revision_hash(member(agent, "served"))},
      {"applied", format_revision_hash(member(agent, "applied"))},
      {"assurance", cell_at(agent, "assurance")},
      {"identity", cell_at(agent, "identity_subject")},
      {"pending approval", cell_at(agent, "pending_approval")},
      {"quarantined", core::member_is_true(agent, "quarantined") ? "yes: " + cell_at(agent, "quarantine_reason") : "no"},
      {"last seen", cell_time(agent, "last_seen_at")},
      {"source ip", cell_at(agent, "last_source_ip")},
  };
  // Pin and rollout lines appear only when those members are not null.
  if (!member(agent, "pin_id").is_null()) e.push_back({"pin", cell_at(agent, "pin_id")});
  if (!member(agent, "rollout_id").is_null()) e.push_back({"rollout", cell_at(agent, "rollout_id")});
  const Json& flags = member(agent, "flags");
  // Flags are listed only when they form a non-empty array or object.
  if ((flags.is_array() || flags.is_object()) && !flags.empty()) e.push_back({"flags", cell_text(flags)});
  return format_field_block(e);
}

std::string guardrail_text(const Json& guardrail) {
  const Json& value = member(guardrail, "value");
  const Json& ok = member(guardrail, "ok");
  // For example, name "errors", value 0.5, threshold 1 and ok false give "errors 0.50/1 BREACHED";
  // a value that is not a number shows "-" and an ok that is not boolean shows "?".
  return fmt::format("{} {}/{} {}", text_at(guardrail, "name"),
                     value.is_number() ? fmt::format("{:.2f}", value.get<double>()) : std::string("-"),
                     cell_at(guardrail, "threshold"),
                     ok.is_boolean() ? (ok.get<bool>() ? "ok" : "BREACHED") : "?");
}

Row rollout_stage_row(const Json& stage) {
  std::vector<std::string> guardrails;
  const Json& list = member(stage, "guardrails");
  if (list.is_array())
    for (const auto& g : list) guardrails.push_back(guardrail_text(g));
  return {cell_at(stage, "idx"),
          cell_at(stage, "name"),
          cell_at(stage, "state"),
          fmt::format("{}/{}", int64_or_zero(member(stage, "agents_applied")),
                      int64_or_zero(member(stage, "agents_total"))),
          cell_at(stage, "bake_time"),
          guardrails.empty() ? std::string("-") : core::join_strings(guardrails, "; ")};
}

std::vector<Row> rollout_stage_rows(const Json& stages) {
  std::vector<Row> rows;
  if (!stages.is_array()) return rows;
  for (const auto& s : stages) rows.push_back(rollout_stage_row(s));
  return rows;
}

std::string label_change_text(std::string_view key, const Json& change) {
  auto side = [&](std::string_view k) {
    const Json& v = member(change, k);
    // A missing or non-string side is shown as an en dash.
    return v.is_string() ? core::shown_text(v.get<std::string>()) : std::string("\u2013");
  };
  return fmt::format("{}: {} \u2192 {}", core::shown_text(key), side("before"), side("after"));
}

std::vector<std::string> label_change_texts(const Json& labels) {
  std::vector<std::string> out;
  if (!labels.is_object()) return out;
  for (const auto& [key, change] : labels.items()) out.push_back(label_change_text(key, change));
  return out;
}

std::vector<std::string> change_set_labels(const Json& elements) {
  std::vector<std::string> out;
  if (!elements.is_array()) return out;
  // Each element, whatever its JSON type, is prefixed with "CS-" in its compact text.
  for (const auto& e : elements) out.push_back("CS-" + compact_text(e));
  return out;
}

}  // namespace cv::commands
