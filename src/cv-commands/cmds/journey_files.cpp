// Files of the journey commands: local journey files, a try's result
// directory, run evidence and screenshots. Every name that comes from an
// answer is cut to one file name inside the chosen directory, and every file
// is replaced whole through the store (a link at the target is replaced,
// never written through).
#include <fmt/format.h>

#include "cv-commands/arg_helpers.hpp"
#include "cv-commands/cmds/journey.hpp"
#include "cv-commands/diagnostic_line.hpp"
#include "cv-commands/errors.hpp"
#include "cv-commands/held_working_copy.hpp"
#include "cv-commands/output/cells.hpp"
#include "cv-core/base64.hpp"
#include "cv-core/files.hpp"
#include "cv-core/text.hpp"
#include "cv-spec/spec_file.hpp"

namespace cv::commands {

namespace fs = std::filesystem;

namespace {

// The last part between separators, empty and "." parts dropped.
std::optional<std::string_view> last_name_part(std::string_view name, std::string_view separators) {
  std::optional<std::string_view> last;
  std::size_t pos = 0;
  while (pos <= name.size()) {
    std::size_t end = name.find_first_of(separators, pos);
    if (end == std::string_view::npos) end = name.size();
    std::string_view part = name.substr(pos, end - pos);
    if (!part.empty() && part != ".") last = part;
    pos = end + 1;
  }
  if (last == "..") return std::nullopt;
  return last;
}

}  // namespace

core::Result<fs::path> write_answer_file(const fs::path& dir, std::string_view name, std::string_view bytes) {
  CV_TRY(write_file_creating_dirs(dir, name, bytes));
  return dir / fs::path(std::string(name));
}

core::Status create_output_directory(const fs::path& dir) {
  return core::add_context(core::create_dir_all(dir), fmt::format("creating {}", dir.string()));
}

std::string journey_spec_path(const std::optional<WorkingCopy>& wc, const fs::path& cwd, std::string_view file) {
  if (wc)
    if (auto inside = relative_path_in_working_copy(*wc, cwd, file)) return std::move(*inside);
  return fmt::format("journeys/{}", last_name_part(file, "/").value_or(""));
}

core::Result<JourneyFile> load_journey_file(CommandContext& ctx, const fs::path& file) {
  const std::string typed = file.string();
  // Read under the working copy's shared lock: never a file an update is
  // writing at the moment.
  auto held = hold_working_copy_if_any(ctx, LockMode::shared);
  // A file that cannot be read is reported before a working copy that
  // cannot be opened.
  std::string content = CV_TRY(read_text_file(resolve_cwd_path(ctx, file)));
  if (!held) return std::unexpected(std::move(held).error());
  std::optional<WorkingCopy> wc;
  if (*held) wc = std::move((*held)->wc);
  std::string path = journey_spec_path(wc, ctx.cwd, typed);
  auto checked = spec::check_spec_file(path, content);
  if (!checked) return std::unexpected(journey_file_check_error(typed, diagnostic_messages(checked.error())));
  auto* journey = std::get_if<spec::Journey>(&checked->document.body);
  if (checked->document.kind != core::SpecKind::Journey || !journey)
    return core::failf("{} is a {}, not a Journey", typed, core::spec_kind_text(checked->document.kind));
  return JourneyFile{std::move(path), std::move(content), std::move(*journey)};
}

core::Result<std::optional<std::string>> answer_file_name(std::string_view name) {
  if (name.find('\0') != std::string_view::npos)
    return core::failf("the file name {} holds a NUL byte", core::quote_text(name));
  auto last = last_name_part(name, "/\\");
  if (!last) return std::optional<std::string>();
  return std::optional<std::string>(std::string(*last));
}

std::string_view evidence_extension(const core::Json& media_type) {
  static constexpr std::pair<std::string_view, std::string_view> extensions[] = {
      {"image/png", "png"}, {"image/jpeg", "jpg"},        {"text/html", "html"},
      {"text/plain", "txt"}, {"application/json", "json"}};
  if (media_type.is_string())
    for (const auto& [type, extension] : extensions)
      if (media_type.get_ref<const std::string&>() == type) return extension;
  return "bin";
}

core::Result<std::string> run_evidence_file_name(const core::Json& entry) {
  const std::string* kind = string_at(entry, "kind");
  std::string_view shown = kind && kind->find_first_of("/\\") == std::string::npos ? std::string_view(*kind) : "evidence";
  if (shown.find('\0') != std::string_view::npos)
    return core::failf("the evidence kind {} holds a NUL byte", core::quote_text(shown));
  return fmt::format("{}-{}.{}", int64_or_zero(member(entry, "idx")), shown, evidence_extension(member(entry, "media_type")));
}

core::Result<core::Json> answer_object(core::Json answer) {
  if (answer.is_null()) return core::Json::object();
  if (!answer.is_object())
    return core::failf("the server answered with a JSON {} where an object was expected", answer.type_name());
  return answer;
}

core::Result<std::vector<fs::path>> write_try_evidence(const fs::path& dir, const core::Json& answer,
                                                       const Base64Decoder& decode) {
  CV_TRY(create_output_directory(dir));
  core::Json result = CV_TRY(answer_object(answer));
  core::Json& evidence = result["evidence"];  // added as null when missing
  std::vector<fs::path> written;
  if (evidence.is_array()) {
    for (core::Json& part : evidence) {
      const std::string* named = string_at(part, "part");
      std::string_view name = named ? std::string_view(*named) : "evidence";
      if (name.empty()) continue;
      auto file = CV_TRY(answer_file_name(name));
      if (!file || !part.is_object()) continue;
      auto data = part.find("data");
      if (data == part.end()) continue;
      core::Json bytes_text = std::move(*data);
      part.erase(data);
      if (!bytes_text.is_string()) continue;
      std::string bytes = CV_TRY(decode(bytes_text.get_ref<const std::string&>()));
      written.push_back(CV_TRY(write_answer_file(dir, *file, bytes)));
      auto text = part.find("text");
      if (text == part.end()) continue;
      core::Json readable = std::move(*text);
      part.erase(text);
      if (!readable.is_string()) continue;
      std::string_view stem = *file;
      while (stem.ends_with(".json")) stem.remove_suffix(5);
      written.push_back(CV_TRY(write_answer_file(dir, fmt::format("{}.txt", stem), readable.get_ref<const std::string&>())));
    }
  }
  // Last, so that it replaces a part of the same name.
  written.insert(written.begin(), CV_TRY(write_answer_file(dir, "result.json", core::json_pretty(result) + "\n")));
  return written;
}

core::Result<std::optional<fs::path>> save_screenshot(const CommandContext& ctx, core::Json& answer,
                                                      const std::optional<fs::path>& path, const Base64Decoder& decode) {
  if (!answer.is_object()) return std::optional<fs::path>();
  auto found = answer.find("screenshot");
  if (found == answer.end()) return std::optional<fs::path>();
  core::Json shot = std::move(*found);
  answer.erase(found);
  if (!shot.is_string() || !path) return std::optional<fs::path>();
  fs::path full = resolve_cwd_path(ctx, *path);
  if (full.has_parent_path()) CV_TRY(create_output_directory(full.parent_path()));
  std::string bytes = CV_TRY(decode(shot.get_ref<const std::string&>()));
  return std::optional<fs::path>(CV_TRY(write_answer_file(full.parent_path(), full.filename().string(), bytes)));
}

std::uint8_t journey_result_exit_code(const core::Json& answer) {
  const std::string* result = string_at(answer, "result");
  return result && *result == "passed" ? 0 : 3;
}

core::Result<std::string> decode_evidence_base64(std::string_view text) {
  auto bytes = core::base64_decode(text);
  if (!bytes) return core::fail(bytes.error().text());
  return std::move(*bytes);
}

}  // namespace cv::commands
