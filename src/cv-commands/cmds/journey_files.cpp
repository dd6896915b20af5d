// Files of the journey commands: local journey files, a try's result
// directory, run evidence and screenshots. Every name that comes from an
// answer is cut to one file name inside the chosen directory, and every file
// is replaced whole through the store (a link at the target is replaced,
// never written through).
#include <algorithm>

#include <fmt/format.h>

#include "cv-commands/api/rest.hpp"
#include "cv-commands/arg_helpers.hpp"
#include "cv-commands/cmds/journey.hpp"
#include "cv-commands/diagnostic_line.hpp"
#include "cv-commands/errors.hpp"
#include "cv-commands/held_working_copy.hpp"
#include "cv-commands/output/cells.hpp"
#include "cv-commands/workcopy/file_ops.hpp"
#include "cv-commands/workcopy/spec_paths.hpp"
#include "cv-commands/workcopy/working_files.hpp"
#include "cv-core/base64.hpp"
#include "cv-core/file_write.hpp"
#include "cv-core/files.hpp"
#include "cv-core/text.hpp"
#include "cv-spec/spec_file.hpp"

namespace cv::commands {

namespace fs = std::filesystem;

// The path is built only after the store has replaced the file; on failure the store's error is
// returned and no path.
core::Result<fs::path> write_answer_file(const fs::path& dir, std::string_view name, std::string_view bytes) {
  CV_TRY(replace_file_below(dir, name, bytes));
  return dir / fs::path(std::string(name));
}

// The pairs point into `files` and are used only within this call. One path is returned per entry,
// so a name given twice appears twice in the result.
core::Result<std::vector<fs::path>> write_answer_files(const fs::path& dir, std::span<const AnswerFile> files,
                                                       FileOps& ops) {
  std::vector<std::pair<std::string_view, std::string_view>> named;
  std::vector<fs::path> paths;
  named.reserve(files.size());
  paths.reserve(files.size());
  for (const AnswerFile& file : files) {
    named.emplace_back(file.name, file.bytes);
    paths.push_back(dir / fs::path(file.name));
  }
  // An empty list makes no call to the store, so no flush happens: 100 evidence entries give the
  // batches {100}, not {100, 0}.
  if (!named.empty()) CV_TRY(replace_files_below(dir, named, ops));
  return paths;
}

core::Status create_output_directory(const fs::path& dir) {
  // The tests expect each directory made here to get 0755 narrowed by the umask, and an existing
  // one to keep its mode. The error reads "creating {dir}: " followed by the system's message.
  auto made = core::make_dirs_default_mode(dir);
  if (!made) return std::unexpected(std::move(made.error()).context(fmt::format("creating {}", dir.string())));
  return {};
}

std::string journey_spec_path(const std::optional<WorkingCopy>& wc, const fs::path& cwd, std::string_view file) {
  // A file outside the copy gets no relative path and falls back to "journeys/": in copy /w,
  // "/elsewhere/c.toml" becomes "journeys/c.toml", while from /w/layers "../journeys/a.toml"
  // becomes "journeys/a.toml".
  if (wc)
    if (auto inside = relative_path_in_working_copy(*wc, cwd, file)) return std::move(*inside);
  // Without a last name the path is "journeys/" alone, as for ".."; "a/." gives "journeys/a".
  return fmt::format("journeys/{}", last_name_part(file, "/").value_or(""));
}

core::Result<JourneyFile> load_journey_file(CommandContext& ctx, const fs::path& file) {
  const std::string typed = file.string();
  // Read under the working copy's shared lock: never a file an update is
  // writing at the moment.
  auto held = hold_working_copy_if_any(ctx, LockMode::shared);
  // A file that cannot be read is reported before a working copy that
  // cannot be opened.
  std::string content = CV_TRY(read_text_file(resolve_cwd_path(ctx, file), spec::max_spec_file_bytes));
  // The lock's error is returned only after the read has succeeded.
  if (!held) return std::unexpected(std::move(held).error());
  std::optional<WorkingCopy> wc;
  if (*held) wc = std::move((*held)->wc);
  std::string path = journey_spec_path(wc, ctx.cwd, typed);
  auto checked = spec::check_spec_file(path, content);
  // Check errors name the file as typed, not by its spec-tree path.
  if (!checked) return std::unexpected(journey_file_check_error(typed, diagnostic_messages(checked.error())));
  auto* journey = std::get_if<spec::Journey>(&checked->document.body);
  // Both the kind and the parsed body must be a Journey; the error names the kind the file
  // actually holds.
  if (checked->document.kind != core::SpecKind::Journey || !journey)
    return core::failf("{} is a {}, not a Journey", typed, core::spec_kind_text(checked->document.kind));
  return JourneyFile{std::move(path), std::move(content), std::move(*journey)};
}

std::string_view evidence_extension(const core::Json& media_type) {
  static constexpr std::pair<std::string_view, std::string_view> extensions[] = {
      {"image/png", "png"}, {"image/jpeg", "jpg"},        {"text/html", "html"},
      {"text/plain", "txt"}, {"application/json", "json"}};
  // Media types are compared whole and case-sensitively: "text/html; charset=utf-8" and
  // "TEXT/HTML" both give "bin", as does a media type that is not a string.
  if (media_type.is_string())
    for (const auto& [type, extension] : extensions)
      if (media_type.get_ref<const std::string&>() == type) return extension;
  return "bin";
}

core::Result<std::string> run_evidence_file_name(const core::Json& entry) {
  const std::string* kind = string_at(entry, "kind");
  // A missing or non-string kind, or one holding "/" or "\", becomes "evidence". ".." holds
  // neither and is kept, giving "5-...json" for idx 5 with a JSON media type.
  std::string_view shown = kind && kind->find_first_of("/\\") == std::string::npos ? std::string_view(*kind) : "evidence";
  if (shown.find('\0') != std::string_view::npos)
    return core::failf("the evidence kind {} holds a NUL byte", core::quote_text(shown));
  // The tests show that an idx which is not a 64-bit integer, such as "6", 1.5 or
  // 9223372036854775808, gives 0.
  std::string file =
      fmt::format("{}-{}.{}", int64_or_zero(member(entry, "idx")), shown, evidence_extension(member(entry, "media_type")));
  // The whole composed name is checked, so a kind holding a character that does not show as it is
  // gets refused here rather than replaced by "evidence".
  CV_TRY(check_answer_file_name(file));
  return file;
}

core::Result<core::Json> answer_object(core::Json answer) {
  // A null answer becomes {}, so a try that answered null still gets a result.json.
  if (answer.is_null()) return core::Json::object();
  if (!answer.is_object())
    return core::failf("the server answered with a JSON {} where an object was expected", answer.type_name());
  return answer;
}

core::Result<std::vector<fs::path>> write_try_evidence(const fs::path& dir, const core::Json& answer,
                                                       const Base64Decoder& decode, FileOps& ops) {
  // The directory is made before the answer is checked, so an answer that is not an object leaves
  // an empty directory behind.
  CV_TRY(create_output_directory(dir));
  core::Json result = CV_TRY(answer_object(answer));
  // The parts are edited in this copy: written parts lose "data" and "text" here, so result.json
  // does not repeat their bytes.
  core::Json& evidence = result["evidence"];  // added as null when missing
  std::vector<AnswerFile> files;
  auto take_parts = [&]() -> core::Status {
    // Evidence that is not an array is left as it is, and only result.json is written.
    if (!evidence.is_array()) return {};
    for (core::Json& part : evidence) {
      const std::string* named = string_at(part, "part");
      std::string_view name = named ? std::string_view(*named) : "evidence";
      // An empty "part" skips the entry and keeps its data; a missing or non-string "part" is
      // named "evidence".
      if (name.empty()) continue;
      // A refused name, such as one with a NUL byte or a hidden last name, ends the loop with an
      // error. A name with no usable last component, such as "..", only skips its part, which
      // keeps its data, as does an entry that is not an object.
      auto file = CV_TRY(answer_file_name(name));
      if (!file || !part.is_object()) continue;
      auto data = part.find("data");
      if (data == part.end()) continue;
      core::Json bytes_text = std::move(*data);
      // "data" leaves the result before its type is checked, so a non-string value is dropped and
      // nothing is written for it, while the part's "text" stays.
      part.erase(data);
      if (!bytes_text.is_string()) continue;
      std::string bytes = CV_TRY(decode(bytes_text.get_ref<const std::string&>()));
      // Every trailing ".json" is cut before ".txt" is added: "snapshot.json" gives
      // "snapshot.txt", "a.json.json" gives "a.txt" and "note" gives "note.txt".
      std::string_view stem = *file;
      while (stem.ends_with(".json")) stem.remove_suffix(5);
      std::string text_name = fmt::format("{}.txt", stem);
      files.push_back({std::move(*file), std::move(bytes)});
      auto text = part.find("text");
      // "text" is looked at only once "data" has been taken, so a part with text but no data keeps
      // its text in result.json and writes no file.
      if (text == part.end()) continue;
      core::Json readable = std::move(*text);
      part.erase(text);
      // A non-string text is dropped from the result without writing a file.
      if (!readable.is_string()) continue;
      files.push_back({std::move(text_name), std::move(readable.get_ref<std::string&>())});
    }
    return {};
  };
  // On a failure the parts collected so far are still written, and then the loop's error is
  // returned. If that write fails, its error is returned instead; result.json is never written on
  // this path.
  if (auto taken = take_parts(); !taken) {
    CV_TRY(write_answer_files(dir, files, ops));
    return std::unexpected(std::move(taken.error()));
  }
  // Last, so that it replaces a part of the same name.
  files.push_back({"result.json", core::json_pretty(result) + "\n"});
  std::vector<fs::path> written = CV_TRY(write_answer_files(dir, files, ops));
  // result.json was pushed last and is moved to the front: [passwd, a, result.json] becomes
  // [result.json, passwd, a].
  std::rotate(written.begin(), written.end() - 1, written.end());
  return written;
}

namespace {

// Evidence is written in batches, each made durable by one flush of the file
// system; a batch is written once it holds this much, so that a run's
// evidence need not fit in memory at once.
constexpr std::size_t kEvidenceBatchBytes = std::size_t{64} << 20;

}  // namespace

core::Result<std::vector<fs::path>> download_run_evidence(CommandContext& ctx, std::string_view run,
                                                          const core::Json& answer, const fs::path& dir,
                                                          FileOps& ops) {
  // The directory is made even when the answer holds no evidence.
  CV_TRY(create_output_directory(dir));
  std::vector<fs::path> written;
  const core::Json& evidence = member(answer, "evidence");
  if (!evidence.is_array()) return written;
  std::vector<AnswerFile> batch;
  std::size_t batch_bytes = 0;
  // An empty batch writes nothing, so the final call after a batch that was just written makes no
  // extra flush.
  auto write_batch = [&]() -> core::Status {
    std::vector<fs::path> paths = CV_TRY(write_answer_files(dir, batch, ops));
    written.insert(written.end(), paths.begin(), paths.end());
    batch.clear();
    batch_bytes = 0;
    return {};
  };
  auto download = [&](const core::Json& entry) -> core::Result<AnswerFile> {
    // A non-integer idx becomes "0", so two such entries fetch the same address and get the same
    // file name, with the later bytes replacing the earlier.
    std::string idx = std::to_string(int64_or_zero(member(entry, "idx")));
    auto path = CV_TRY(api_path("/api/v1/journey-runs/{}/evidence/{}", {run, idx}));
    std::string bytes = CV_TRY(api_request_bytes(ctx.transport, path));
    // The name is checked after the download, so a refused name fails only once its bytes have
    // been fetched.
    return AnswerFile{CV_TRY(run_evidence_file_name(entry)), std::move(bytes)};
  };
  for (const core::Json& entry : evidence) {
    auto file = download(entry);
    // The entries before the failed one are written first: with four entries and a 404 on the
    // third, two files are written and the 404 is returned.
    if (!file) {
      CV_TRY(write_batch());
      return std::unexpected(std::move(file.error()));
    }
    batch_bytes += file->bytes.size();
    batch.push_back(std::move(*file));
    // A batch is written once its total reaches 64 MiB, so it can exceed that by up to one file:
    // 40 MiB followed by 30 MiB are written together at 70 MiB.
    if (batch_bytes >= kEvidenceBatchBytes) CV_TRY(write_batch());
  }
  CV_TRY(write_batch());
  return written;
}

core::Result<std::optional<fs::path>> save_screenshot(const CommandContext& ctx, core::Json& answer,
                                                      const std::optional<fs::path>& path, const Base64Decoder& decode) {
  if (!answer.is_object()) return std::optional<fs::path>();
  auto found = answer.find("screenshot");
  if (found == answer.end()) return std::optional<fs::path>();
  core::Json shot = std::move(*found);
  // The screenshot is removed before the path is checked, so its base64 is never printed, even
  // when no path was given.
  answer.erase(found);
  // A screenshot that is not a string is dropped and nothing is written.
  if (!shot.is_string() || !path) return std::optional<fs::path>();
  fs::path full = resolve_cwd_path(ctx, *path);
  // The parent is made before decoding, so a decoding failure leaves the directory behind without
  // the file.
  if (full.has_parent_path()) CV_TRY(create_output_directory(full.parent_path()));
  std::string bytes = CV_TRY(decode(shot.get_ref<const std::string&>()));
  return std::optional<fs::path>(CV_TRY(write_answer_file(full.parent_path(), full.filename().string(), bytes)));
}

std::uint8_t journey_result_exit_code(const core::Json& answer) {
  const std::string* result = string_at(answer, "result");
  // The result is compared exactly: "Passed", "passed " and a non-string result give 3, as does an
  // answer that is not an object.
  return result && *result == "passed" ? 0 : 3;
}

core::Result<std::string> decode_evidence_base64(std::string_view text) {
  auto bytes = core::base64_decode(text);
  // Only the decoder's error text is kept.
  if (!bytes) return core::fail(bytes.error().text());
  return std::move(*bytes);
}

}  // namespace cv::commands
