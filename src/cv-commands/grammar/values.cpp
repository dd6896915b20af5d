/*
 * Maps each enumerated command-line value to its name and back through the cli enum helpers. The
 * value_name overloads hand back the name from the ValueEnum table. The four parse_ functions
 * share one template that looks up the raw text and, when it finds no match, builds the
 * invalid-value error for the given command and argument.
 */
#include "cv-commands/grammar/values.hpp"

namespace cv::commands {

namespace {

// A name that fails lookup is not returned bare. The lookup's own error goes to value_error along
// with every possible value of E, in the order of ValueEnum<E>::names, so the message can list
// them and suggest a close one.
template <class E>
std::expected<E, cli::ParseError> parse_value(const cli::Command* command, const cli::Arg* arg, std::string_view raw) {
  auto v = cli::parse_enum_value<E>(raw);
  if (!v) return std::unexpected(cli::value_error(command, arg, v.error(), cli::enum_possible_values<E>()));
  return *v;
}

}  // namespace

std::string_view value_name(OutputFormat v) { return cli::enum_name(v); }
std::string_view value_name(AgentKind v) { return cli::enum_name(v); }
std::string_view value_name(EnrollAgentKind v) { return cli::enum_name(v); }
std::string_view value_name(ReviewDecision v) { return cli::enum_name(v); }

std::expected<OutputFormat, cli::ParseError> parse_output_format(const cli::Command* command, const cli::Arg* arg,
                                                                 std::string_view raw) {
  return parse_value<OutputFormat>(command, arg, raw);
}
std::expected<AgentKind, cli::ParseError> parse_agent_kind_arg(const cli::Command* command, const cli::Arg* arg,
                                                               std::string_view raw) {
  return parse_value<AgentKind>(command, arg, raw);
}
std::expected<EnrollAgentKind, cli::ParseError> parse_enroll_agent_kind(const cli::Command* command,
                                                                        const cli::Arg* arg, std::string_view raw) {
  return parse_value<EnrollAgentKind>(command, arg, raw);
}
std::expected<ReviewDecision, cli::ParseError> parse_review_decision(const cli::Command* command, const cli::Arg* arg,
                                                                     std::string_view raw) {
  return parse_value<ReviewDecision>(command, arg, raw);
}

}  // namespace cv::commands
