// What importers look for in the option values they carry over: texts the
// agent fills in on the host (an interpolation), which a layer keeps as
// written and a warning names once per option, and numbers no spec file
// holds (inf, nan), which are dropped with a warning.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cv-core/json_text.hpp"
#include "cv-spec/import/credentials.hpp"

namespace cv::spec {

/// The paths of the options below `value` (which stands at `path` in the
/// source) one of whose texts `holds` accepts, one path per option: tables
/// are walked member by member (keys joined with "."), a list holding
/// tables element by element ("[N]"); a text, or a list of plain values,
/// is one option.
std::vector<std::string> option_paths_holding(const core::Json& value, const std::string& path,
                                              const std::function<bool(std::string_view)>& holds);

/// Removes every number below `value` that is not finite (YAML's .inf and
/// .nan, TOML's inf and nan: a spec file refuses them), appending "{source}:
/// {path} is {inf|-inf|nan}, which a layer cannot hold; not imported" per
/// number removed, paths as option_paths_holding gives them.
void drop_non_finite_numbers(core::Json& value, std::string_view source, const std::string& path,
                             std::vector<std::string>& warnings);

/// "{source}: {path} holds an environment interpolation; it is imported as
/// written, not as {agent} fills it in", once per option below `value` one
/// of whose texts holds_environment_interpolation accepts (paths as
/// option_paths_holding gives them).
void append_interpolation_warnings(std::vector<std::string>& warnings, std::string_view source,
                                   const std::string& path, const core::Json& value, EnvReferences references,
                                   std::string_view agent);

/// drop_non_finite_numbers, then append_credential_warnings, with the
/// credentials found before the drop: their paths count list positions as
/// the source writes them.
void drop_non_finite_numbers_after_credentials(core::Json& value, std::string_view source, const std::string& path,
                                               EnvReferences references, std::vector<std::string>& warnings);

/// The warnings of the options an importer carries over into a layer, in
/// this order: drop_non_finite_numbers, append_credential_warnings,
/// append_interpolation_warnings. Every path counts list positions as the
/// source writes them: an element dropped does not renumber the next.
void carry_option_values(core::Json& value, std::string_view source, const std::string& path,
                         EnvReferences references, std::string_view agent, std::vector<std::string>& warnings);

}  // namespace cv::spec
