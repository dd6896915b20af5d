// The `journey` commands: journeys and their runs on the server, a local
// journey file tried once on a runner, exploration sessions; and the files
// they read and write (journey files, evidence, screenshots).
//
// Scripts never run here, and nothing polls: every request is sent once and
// its answer awaited, bounded by the API client's time-out and retries.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cv-commands/cmds/body.hpp"
#include "cv-commands/grammar/journey.hpp"
#include "cv-commands/workcopy/file_ops.hpp"
#include "cv-commands/workcopy/working_copy.hpp"
#include "cv-spec/objects/journey.hpp"

namespace cv::commands {

/// Every `journey` command line: 0, or 3 when a run, try or exploration
/// result is not "passed" (its output printed all the same).
Exit run_journey_command(JourneyCommand command, CommandContext& ctx);
/// `journey explore ...`.
Exit run_explore_command(ExploreCommand command, CommandContext& ctx);

// ---- Journey files -------------------------------------------------------------

/// A local journey file that passed the spec-file check.
struct JourneyFile {
  std::string path;     // the spec-tree path it was checked under
  std::string content;  // the text as read
  spec::Journey journey;
};

/// Reads the file (relative to the command's directory), checks it under its
/// path in the working copy around the command's directory, or under
/// "journeys/{file name}" outside one, and requires a Journey document.
core::Result<JourneyFile> load_journey_file(CommandContext& ctx, const std::filesystem::path& file);

/// The spec-tree path a journey file is checked under: its path in the
/// working copy, normalised as the working-copy commands do, else
/// "journeys/" and the file's last name ("journeys/" alone without one).
std::string journey_spec_path(const std::optional<WorkingCopy>& wc, const std::filesystem::path& cwd,
                              std::string_view file);

// ---- Names taken from answers ----------------------------------------------------

/// The extension of an evidence media type, compared whole: png, jpg, html,
/// txt, json, else bin.
std::string_view evidence_extension(const core::Json& media_type);

/// "{idx}-{kind}.{extension}" of a run's evidence entry: a kind holding a
/// path separator becomes "evidence".
core::Result<std::string> run_evidence_file_name(const core::Json& entry);

/// Creates the directory and its missing parents, each 0755 whatever the
/// umask; a failure names it.
core::Status create_output_directory(const std::filesystem::path& dir);
/// Replaces `dir`/`name` whole (a link there is replaced, not followed); a
/// failure names the file. `name` is one component (see answer_file_name).
/// The path written.
core::Result<std::filesystem::path> write_answer_file(const std::filesystem::path& dir, std::string_view name,
                                                      std::string_view bytes);
/// A file for `write_answer_files`: its name (one component, see
/// answer_file_name) and its bytes.
struct AnswerFile {
  std::string name;
  std::string bytes;
};
/// `write_answer_file` for many files as one batch: all are made durable by
/// one flush of the file system, not two flushes each. A name given twice
/// gets its last bytes. The paths, in the order given.
core::Result<std::vector<std::filesystem::path>> write_answer_files(const std::filesystem::path& dir,
                                                                    std::span<const AnswerFile> files,
                                                                    FileOps& ops = real_file_ops());

/// Downloads the evidence entries of the run's answer into `dir` (created),
/// one after the other, and writes them in batches, each made durable by
/// one flush of the file system. A failed download ends it; the files
/// downloaded before it are still written. The paths written, in order.
core::Result<std::vector<std::filesystem::path>> download_run_evidence(CommandContext& ctx, std::string_view run,
                                                                       const core::Json& answer,
                                                                       const std::filesystem::path& dir,
                                                                       FileOps& ops = real_file_ops());

// ---- Try results, screenshots and exit codes ---------------------------------------

/// The bytes of a base64 text (evidence parts, screenshots); the error reads
/// "{kind} at {position}".
using Base64Decoder = std::function<core::Result<std::string>(std::string_view)>;
/// The decoder the commands use.
core::Result<std::string> decode_evidence_base64(std::string_view text);

/// Writes a try answer's evidence parts into `dir` (created) and then
/// "result.json", the answer without the written "data" and "text", as one
/// batch. A part that cannot be named or decoded ends it: the parts before
/// it are written, result.json is not. The paths written: result.json
/// first, then the parts in order.
core::Result<std::vector<std::filesystem::path>> write_try_evidence(const std::filesystem::path& dir,
                                                                    const core::Json& answer,
                                                                    const Base64Decoder& decode,
                                                                    FileOps& ops = real_file_ops());

/// Takes "screenshot" out of an exploration answer (always), and writes its
/// bytes to `path` (relative to the command's directory) when one is given.
/// The path written, if any.
core::Result<std::optional<std::filesystem::path>> save_screenshot(const CommandContext& ctx, core::Json& answer,
                                                                   const std::optional<std::filesystem::path>& path,
                                                                   const Base64Decoder& decode);

/// 0 when the answer's "result" is exactly "passed", else 3.
std::uint8_t journey_result_exit_code(const core::Json& answer);

/// The answer as an object to add members to: null becomes {}; anything
/// else but an object is an error.
core::Result<core::Json> answer_object(core::Json answer);

// ---- Arguments -----------------------------------------------------------------

/// "WIDTHxHEIGHT" (or "X"; white space around each number, "+" allowed) as
/// {"width", "height"}; else the usage error "--viewport {}: expected
/// WIDTHxHEIGHT".
core::Result<core::Json> parse_viewport_arg(std::string_view text);

}  // namespace cv::commands
