// The texts of the command-line parser's refusals, for the grammar tests'
// tables: each helper builds one whole message from its parts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cv::testing {

inline const std::string kMoreInfo = "\nFor more information, try '--help'.\n";

/// Missing required arguments, as shown ("--by <BY>", "<HOST>").
inline std::string missing_error(const std::vector<std::string>& shown, std::string_view usage) {
  std::string out = "error: the following required arguments were not provided:\n";
  for (const auto& s : shown) out += "  " + s + "\n";
  return out + "\nUsage: " + std::string(usage) + "\n" + kMoreInfo;
}

inline std::string unexpected_error(std::string_view word, std::string_view usage) {
  return "error: unexpected argument '" + std::string(word) + "' found\n\nUsage: " + std::string(usage) + "\n" +
         kMoreInfo;
}

inline std::string repeated_error(std::string_view shown, std::string_view usage) {
  return "error: the argument '" + std::string(shown) + "' cannot be used multiple times\n\nUsage: " +
         std::string(usage) + "\n" + kMoreInfo;
}

inline std::string conflict_error(std::string_view first, std::string_view second, std::string_view usage) {
  return "error: the argument '" + std::string(first) + "' cannot be used with '" + std::string(second) +
         "'\n\nUsage: " + std::string(usage) + "\n" + kMoreInfo;
}

/// A value outside the possible values; `similar` adds the tip.
inline std::string possible_values_error(std::string_view value, std::string_view shown, std::string_view possible,
                                         std::string_view similar = {}) {
  std::string out = "error: invalid value '" + std::string(value) + "' for '" + std::string(shown) +
                    "'\n  [possible values: " + std::string(possible) + "]\n";
  if (!similar.empty()) out += "\n  tip: a similar value exists: '" + std::string(similar) + "'\n";
  return out + kMoreInfo;
}

/// A value its parser refused, with the reason.
inline std::string value_error(std::string_view value, std::string_view shown, std::string_view cause) {
  return "error: invalid value '" + std::string(value) + "' for '" + std::string(shown) + "': " + std::string(cause) +
         "\n" + kMoreInfo;
}

inline std::string unrecognized_subcommand_error(std::string_view name, std::string_view usage) {
  return "error: unrecognized subcommand '" + std::string(name) + "'\n\nUsage: " + std::string(usage) + "\n" +
         kMoreInfo;
}

inline constexpr std::string_view kAgentKinds = "telegraf, elastic-agent, corvane-agent, vector, logstash";

}  // namespace cv::testing
