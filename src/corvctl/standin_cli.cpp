/*
 * Answers a command line from its first argument alone with help, a version line or an error text,
 * and marks whether the user asked for that text.
 */
#include "corvctl/standin_cli.hpp"

#include <fmt/format.h>

namespace cv::corvctl {
namespace {
const char* kRootHelp =
    "Command-line client of the Corvane control plane\n"
    "\n"
    "Usage: corvctl [OPTIONS] <COMMAND>\n"
    "\n"
    "Options:\n"
    "  -h, --help     Print help\n"
    "  -V, --version  Print version\n";
}

ParseOutcome parse_command_line(const std::vector<std::string>& args) {
  // With no argument, the root help is given, but not as a request.
  if (args.size() < 2) return {false, kRootHelp};
  const std::string& first = args[1];
  if (first == "--version" || first == "-V") return {true, fmt::format("{} {}\n", kProgramName, kVersionWithBuild)};
  if (first == "--help" || first == "-h" || first == "help") return {true, kRootHelp};
  // Any other word starting with a dash is an unexpected argument, and anything else is an unknown
  // subcommand; neither counts as a request.
  if (first.starts_with("-"))
    return {false, fmt::format("error: unexpected argument '{}' found\n\nUsage: corvctl [OPTIONS] <COMMAND>\n\n"
                               "For more information, try '--help'.\n",
                               first)};
  return {false, fmt::format("error: unrecognized subcommand '{}'\n\nUsage: corvctl [OPTIONS] <COMMAND>\n\n"
                             "For more information, try '--help'.\n",
                             first)};
}

}  // namespace cv::corvctl
