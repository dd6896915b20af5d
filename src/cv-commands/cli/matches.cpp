/*
 * Implements ArgMatches storage and the abort path for misuse. Entries live in a vector searched
 * linearly by id, and the subcommand result sits behind a unique_ptr, so copying needs a
 * hand-written deep copy. A reader asking for an unknown id, or for a value as the wrong type,
 * gets a message on stderr and the program aborts.
 */
#include "cv-commands/cli/matches.hpp"

#include <cstdio>

#include <fmt/format.h>

namespace cv::commands::cli {

void definition_mismatch(std::string_view id, std::string_view cause) {
  std::fputs(fmt::format("Mismatch between definition and access of `{}`. {}\n", id, cause).c_str(), stderr);
  std::abort();
}

void ArgMatches::downcast_mismatch(std::string_view id, const std::type_info& wanted, const std::type_info& held) {
  definition_mismatch(id,
                      std::string("Could not downcast to ") + wanted.name() + ", need to downcast to " + held.name());
}

ArgMatches::ArgMatches(const ArgMatches& other) : args_(other.args_) {
  // Deep-copies the subcommand result; nested results are copied through this same constructor.
  if (other.sub_) sub_ = std::make_unique<std::pair<std::string, ArgMatches>>(*other.sub_);
}

ArgMatches& ArgMatches::operator=(const ArgMatches& other) {
  if (this != &other) {
    args_ = other.args_;
    sub_ = other.sub_ ? std::make_unique<std::pair<std::string, ArgMatches>>(*other.sub_) : nullptr;
  }
  return *this;
}

const MatchedArg& ArgMatches::entry(std::string_view id) const {
  for (const auto& m : args_)
    if (m.id == id) return m;
  definition_mismatch(id, "Unknown argument or group id.  Make sure you are using the argument id and not the short or long flags");
}

MatchedArg& ArgMatches::entry_mut(std::string_view id) {
  for (auto& m : args_)
    if (m.id == id) return m;
  // Unlike entry, an unknown id is created empty, so the parser can fill an id it has not
  // declared.
  args_.push_back(MatchedArg{std::string(id), ValueSource::None, 0, {}});
  return args_.back();
}

// A duplicate id is ignored, so declaring twice keeps one entry with its values.
void ArgMatches::declare(std::string id) {
  for (const auto& m : args_)
    if (m.id == id) return;
  args_.push_back(MatchedArg{std::move(id), ValueSource::None, 0, {}});
}

void ArgMatches::set_subcommand(std::string name, ArgMatches matches) {
  sub_ = std::make_unique<std::pair<std::string, ArgMatches>>(std::move(name), std::move(matches));
}

}  // namespace cv::commands::cli
