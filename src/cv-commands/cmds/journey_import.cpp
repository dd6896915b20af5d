#include "cv-commands/cmds/journey_import.hpp"

#include <malloc.h>

#include <fmt/format.h>

#include "cv-commands/arg_helpers.hpp"
#include "cv-commands/cmds/closures.hpp"
#include "cv-commands/output/writers.hpp"
#include "cv-commands/held_working_copy.hpp"
#include "cv-commands/workcopy/working_files.hpp"
#include "cv-core/json_read.hpp"
#include "cv-core/text.hpp"
#include "cv-journey/chrome_import.hpp"
#include "cv-journey/script_check.hpp"

namespace cv::commands {

namespace {

// What the user should review: the missing owner first, then the
// conversion's notes, then every literal the script types.
std::vector<std::string> review_warnings(const journey_cmd::ImportChrome& args,
                                         const journey::ImportedJourney& imported) {
  std::vector<std::string> warnings;
  if (!args.owner) warnings.push_back(fmt::format("metadata.owner is {}: set the owning team", owner_or_unowned({})));
  warnings.insert(warnings.end(), imported.notes.begin(), imported.notes.end());
  for (const auto& typed : imported.typed_values)
    warnings.push_back(fmt::format("line {}: typed value ({} characters) for {} is a literal in the spec", typed.line,
                                   typed.length, typed.selector));
  return warnings;
}

core::Status print_result(CommandContext& ctx, const std::string& file, const journey::ImportedJourney& imported,
                          const std::vector<std::string>& warnings) {
  if (ctx.json) {
    core::Json typed = core::Json::array();
    for (const auto& t : imported.typed_values)
      typed.push_back({{"line", t.line}, {"selector", t.selector}, {"length", t.length}});
    return print_json(ctx, {{"path", imported.path},
                            {"file", file},
                            {"warnings", warnings},
                            {"dropped_passwords", imported.dropped_passwords},
                            {"typed_values", std::move(typed)}});
  }
  std::string out = fmt::format("wrote {}\n", core::shown_text(file));
  if (imported.dropped_passwords > 0)
    out += fmt::format("dropped {} password value(s): use secret references\n", imported.dropped_passwords);
  // Notes quote recorded texts: shown by the one rule (core::shown_text).
  for (const auto& warning : warnings) out += fmt::format("warning: {}\n", core::shown_text(warning));
  return write_out_fmt(ctx, out);
}

// The recording as one JSON value; its text goes once it is parsed, so that
// a long value is not held twice while the journey is made.
core::Result<core::Json> read_recording(CommandContext& ctx, const std::filesystem::path& file) {
  const std::string text = CV_TRY(read_text_file(resolve_cwd_path(ctx, file)));
  auto recording = core::read_json(text);
  if (!recording) return core::failf("{}: {}", file.string(), recording.error().text());
  return std::move(*recording);
}

}  // namespace

Exit run_journey_import_chrome(journey_cmd::ImportChrome args, CommandContext& ctx) {
  core::Json recording = CV_TRY(read_recording(ctx, args.file));

  std::optional<core::Json> selector;
  if (args.selector) selector = optional_selector_to_json(CV_TRY(parse_selector_arg(*args.selector)));
  const journey::ChromeImportOptions options{args.name, owner_or_unowned(args.owner), args.interval,
                                             std::move(selector)};
  // Every written script is judged as the runners' engine judges it. The
  // recording and its text are released by then: handed back, their blocks
  // do not stay resident beside the engine.
  auto imported = journey::import_chrome_recording(options, std::move(recording), [](std::string_view script) {
    ::malloc_trim(0);
    return journey::check_script(script);
  });
  if (!imported) return core::fail(imported.error().text());
  const auto warnings = review_warnings(args, *imported);

  // The file goes to the root of the working copy around the current
  // directory, else below the directory itself.
  const auto held = CV_TRY(hold_working_copy_if_any(ctx, LockMode::exclusive));
  const std::filesystem::path root = held ? held->wc.root : ctx.cwd;
  if (held) {
    // A hand edit of the file, found neither in the base nor in the import,
    // goes to the recovery place, named.
    const std::pair<std::string_view, std::string_view> file[] = {{imported->path, imported->content}};
    CV_TRY(replace_working_files(root, file, lock_wait(ctx).notice));
  } else {
    CV_TRY(replace_file_below(root, imported->path, imported->content));
  }

  CV_TRY(print_result(ctx, (root / imported->path).string(), *imported, warnings));
  return 0;
}

}  // namespace cv::commands
