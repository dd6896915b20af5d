// The enumerated values of the command line. Every enumeration lists its
// names in value order: the order of matching, of help and error messages,
// and the value's position.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cv-commands/cli/command.hpp"
#include "cv-commands/cli/parser.hpp"
#include "cv-commands/cli/value_parser.hpp"
#include "cv-core/kinds.hpp"

namespace cv::commands {

enum class OutputFormat : std::uint8_t { Table, Json };
using AgentKind = core::AgentKind;
/// The kinds that can be enrolled on the local host (no Elastic Agent).
enum class EnrollAgentKind : std::uint8_t { Telegraf, Vector, Logstash, CorvaneAgent };
enum class ReviewDecision : std::uint8_t { Approve, Reject, Comment };

/// The command-line name of a value ("elastic-agent").
std::string_view value_name(OutputFormat v);
std::string_view value_name(AgentKind v);
std::string_view value_name(EnrollAgentKind v);
std::string_view value_name(ReviewDecision v);

/// Value parsers of one enumerated value, for the argument tables. They
/// refuse a value with the invalid-value error listing every name.
std::expected<OutputFormat, cli::ParseError> parse_output_format(const cli::Command* command, const cli::Arg* arg,
                                                                 std::string_view raw);
std::expected<AgentKind, cli::ParseError> parse_agent_kind_arg(const cli::Command* command, const cli::Arg* arg,
                                                               std::string_view raw);
std::expected<EnrollAgentKind, cli::ParseError> parse_enroll_agent_kind(const cli::Command* command,
                                                                        const cli::Arg* arg, std::string_view raw);
std::expected<ReviewDecision, cli::ParseError> parse_review_decision(const cli::Command* command, const cli::Arg* arg,
                                                                     std::string_view raw);

}  // namespace cv::commands

namespace cv::commands::cli {

template <>
struct ValueEnum<OutputFormat> {
  static constexpr std::array<std::string_view, 2> names{"table", "json"};
};
template <>
struct ValueEnum<AgentKind> {
  static constexpr std::array<std::string_view, 5> names = core::agent_kind_texts;
};
template <>
struct ValueEnum<EnrollAgentKind> {
  static constexpr std::array<std::string_view, 4> names{"telegraf", "vector", "logstash", "corvane-agent"};
};
template <>
struct ValueEnum<ReviewDecision> {
  static constexpr std::array<std::string_view, 3> names{"approve", "reject", "comment"};
};

}  // namespace cv::commands::cli
