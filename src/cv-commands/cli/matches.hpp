// The parse result of one command: the typed values of its arguments by id,
// and the chosen subcommand with its own result.
#pragma once

#include <any>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

namespace cv::commands::cli {

enum class ValueSource : std::uint8_t { None, Default, Env, CommandLine };

struct MatchedArg {
  std::string id;
  ValueSource source = ValueSource::None;
  std::size_t occurrences = 0;  // on the command line
  std::vector<std::any> values;
};

/// Stops the program: a reader asked for an id as another type than its
/// declaration gives, or for an id that the command does not declare.
[[noreturn]] void definition_mismatch(std::string_view id, std::string_view cause);

class ArgMatches {
 public:
  ArgMatches() = default;
  ArgMatches(const ArgMatches& other);
  ArgMatches& operator=(const ArgMatches& other);
  ArgMatches(ArgMatches&&) noexcept = default;
  ArgMatches& operator=(ArgMatches&&) noexcept = default;

  /// The entry of a declared id (present or not); stops on an undeclared id.
  const MatchedArg& entry(std::string_view id) const;
  /// Whether the id holds a value (from the command line, the environment or
  /// a default).
  bool contains(std::string_view id) const { return !entry(id).values.empty(); }

  /// The first value of the id, or nothing.
  template <class T>
  std::optional<T> get_one(std::string_view id) const {
    const MatchedArg& m = entry(id);
    if (m.values.empty()) return std::nullopt;
    return cast<T>(id, m.values.front());
  }
  /// Every value of the id in command-line order (empty when absent).
  template <class T>
  std::vector<T> get_many(std::string_view id) const {
    const MatchedArg& m = entry(id);
    std::vector<T> out;
    out.reserve(m.values.size());
    for (const auto& v : m.values) out.push_back(cast<T>(id, v));
    return out;
  }

  /// The chosen subcommand's name and result.
  std::optional<std::pair<std::string_view, const ArgMatches*>> subcommand() const {
    if (!sub_) return std::nullopt;
    return std::make_pair(std::string_view(sub_->first), &sub_->second);
  }

  // Filled by the parser.
  MatchedArg& entry_mut(std::string_view id);
  void declare(std::string id);
  void set_subcommand(std::string name, ArgMatches matches);
  const std::vector<MatchedArg>& entries() const { return args_; }

 private:
  template <class T>
  static T cast(std::string_view id, const std::any& value) {
    if (const T* p = std::any_cast<T>(&value)) return *p;
    downcast_mismatch(id, typeid(T), value.type());
  }
  // Out of line: the message is the same code for every T.
  [[noreturn]] static void downcast_mismatch(std::string_view id, const std::type_info& wanted,
                                             const std::type_info& held);

  std::vector<MatchedArg> args_;
  std::unique_ptr<std::pair<std::string, ArgMatches>> sub_;
};

}  // namespace cv::commands::cli
