#include "cv-commands/cmds/inventory.hpp"

#include "cv-commands/api/object_paths.hpp"
#include "cv-commands/api/requests.hpp"
#include "cv-commands/api/rest.hpp"
#include "cv-commands/arg_helpers.hpp"
#include "cv-commands/cmds/closures.hpp"
#include "cv-commands/output/views_connection.hpp"
#include "cv-core/json_read.hpp"
#include "cv-core/json_values.hpp"
#include "cv-core/text.hpp"
#include "cv-core/utf8.hpp"

namespace cv::commands {

namespace {

// The text after the last "." of the file name; none for a name without
// one or whose only "." starts it.
std::optional<std::string_view> file_extension(std::string_view name) {
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  if (name == "..") return std::nullopt;
  return name.substr(dot + 1);
}

bool non_empty_array(const core::Json& answer, const char* key) {
  const core::Json* member = core::find_member(answer, key);
  return member && member->is_array() && !member->empty();
}

// A fleet's records, some 150 bytes a host: 400,000 hosts, more than the
// bound of a definition file holds.
constexpr std::size_t kMaxPushedFileBytes = std::size_t{64} << 20;

bool state_is_held(const core::Json& answer) {
  return core::text_member(answer, "state") == "held";
}

}  // namespace

std::string pushed_file_content_type(const std::filesystem::path& file) {
  std::string name = file.filename().string();
  auto extension = file_extension(name);
  return is_csv_extension(optional_utf8_text(extension)) ? "text/csv" : "application/json";
}

Exit push_file(CommandContext& ctx, std::string_view resource_path, const std::filesystem::path& file, bool dry_run) {
  const std::filesystem::path resolved = ctx.cwd / file;
  std::string text = CV_TRY(read_text_file(resolved, kMaxPushedFileBytes));
  std::string path = fmt::format("{}/push{}", resource_path, dry_run ? "?dry_run=true" : "");
  ApiRequest request = request_param(request_new(ApiMethod::POST, path), "content-type", pushed_file_content_type(resolved));
  request.body = std::move(text);
  ApiResponse response = CV_TRY(send_checked(*ctx.transport, std::move(request)));
  // The answer is the run: one without it (empty or blank, 204 too) is the
  // JSON reader's error, never a silent success.
  core::Json answer = CV_TRY(core::parse_json(response.body));
  if (dry_run) {
    const bool held = non_empty_array(answer, "exceeded");
    CV_TRY(render_would_be_held(ctx, answer, held));
    return static_cast<std::uint8_t>(held ? 3 : 0);
  }
  return finish(ctx, answer, render_connection_run, state_is_held);
}

Exit run_inventory_command(InventoryCommand command, CommandContext& ctx) {
  return std::visit(
      Overloaded{
          [&](const inventory_cmd::Push& a) -> Exit {
            auto resource = CV_TRY(connection_path(a.connection));
            return push_file(ctx, resource, a.file, a.dry_run);
          },
          [&](const inventory_cmd::Records& a) -> Exit {
            auto resource = CV_TRY(connection_path(a.connection));
            auto path = fmt::format("{}/records{}", resource, a.missing ? "?missing=true" : "");
            return run_call(ctx, Call::get(path), table(table_views::inventory_records));
          },
      },
      command);
}

}  // namespace cv::commands
