#include "cv-commands/output/views_secret_journey.hpp"

#include <fmt/format.h>

#include "cv-commands/output/fields.hpp"
#include "cv-commands/output/table.hpp"
#include "cv-commands/output/view.hpp"
#include "cv-core/text.hpp"

namespace cv::commands {
namespace {

constexpr TableColumn version_columns[] = {{"VERSION", "version"},
                                           {"STATE", "state"},
                                           {"BY", "created_by"},
                                           {"AT", "created_at"},
                                           {"COMMENT", "comment"}};
constexpr TableColumn runner_state_columns[] = {{"RUNNER", "runner"},
                                                {"RESULT", "result"},
                                                {"STALE", "stale"},
                                                {"LAST RUN", "started_at"},
                                                {"MESSAGE", "message"}};

constexpr FieldSpec secret_fields[] = {{"name", cell_at, "name"},
                                       {"owner", cell_at, "owner"},
                                       {"description", cell_at, "description"},
                                       {"min assurance", cell_at, "min_assurance"},
                                       {"grant", cell_at, "grant"},
                                       {"current version", cell_at, "current_version"},
                                       {"referenced by", cell_at, "/referenced_by/spec_objects"},
                                       {"agents", cell_at, "/referenced_by/agents"}};
constexpr FieldSpec journey_fields[] = {{"name", cell_at, "name"},         {"owner", cell_at, "owner"},
                                        {"path", cell_at, "path"},         {"interval", cell_at, "interval"},
                                        {"timeout", cell_at, "timeout"},   {"selector", cell_at, "selector"},
                                        {"runners", cell_at, "runners"},   {"last run", cell_time, "last_run_at"}};

}  // namespace

core::Status render_secret_show(CommandContext& ctx, const Json& answer) {
  return render_view(ctx, answer, [&] {
    return render_field_block(answer, secret_fields) + "\n" +
           render_json_table(member(answer, "versions"), version_columns);
  });
}

core::Status render_secret_staged(CommandContext& ctx, const Json& answer, std::string_view name,
                                  std::string_view change_set) {
  return render_view(ctx, answer,
                     [&] { return fmt::format("{}: value staged in {}; its merge writes it\n", name, change_set); });
}

core::Status render_secret_written(CommandContext& ctx, const Json& answer, std::string_view name) {
  return render_view(ctx, answer,
                     [&] { return fmt::format("{}: version {} written\n", name, cell_at(answer, "version")); });
}

core::Status render_journey_show(CommandContext& ctx, const Json& answer) {
  return render_view(ctx, answer, [&] {
    std::string out = render_field_block(answer, journey_fields);
    if (const Json& reason = member(answer, "unplaced_reason"); reason.is_string())
      out += fmt::format("unplaced: {}\n", core::escape_control_characters(reason.get_ref<const std::string&>()));
    const Json& states = member(answer, "runner_states");
    if (states.is_array() && !states.empty()) out += "\n" + render_json_table(states, runner_state_columns);
    return out;
  });
}

core::Status render_explore_pairing(CommandContext& ctx, const Json& answer) {
  return render_view(ctx, answer, [&] {
    return fmt::format(
        "Run on the computer to lend (until {}; the code works once):\n\n  {}\n\nIt serves your exploration sessions "
        "until stopped with Ctrl-C.\n",
        cell_at(answer, "expires_at"), cell_at(answer, "command"));
  });
}

}  // namespace cv::commands
