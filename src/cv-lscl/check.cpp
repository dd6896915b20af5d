// The faults the pipeline loader refuses in a text that parses: repeated
// plugin ids, conflicting codecs, quoted plugin names, repeated hash keys,
// malformed numbers and conditions it cannot evaluate.
#include <set>

#include <fmt/format.h>

#include "cv-core/text.hpp"
#include "cv-lscl/condition.hpp"

namespace cv::lscl {

namespace {

using Fault = std::optional<LsclParseError>;

// Walks the parsed sections once and stops at the first fault. ids_ is shared across every section
// and branch, so a repeated statement-plugin id is found wherever the second one appears.
class Checker {
 public:
  // text_ and conditions_ are kept as references and must outlive the checker.
  Checker(std::string_view text, const LsclConditions& conditions, bool escapes)
      : text_(text), conditions_(conditions), escapes_(escapes) {}

  // A plugin's values are checked before its id, so a fault inside a plugin is reported ahead of
  // its duplicate id. For a branch, each clause's condition is checked first (when conditions_
  // holds one at its position), then its body, then the else body, all under the section's kind.
  Fault statements(const std::vector<LsclStatement>& list, LsclSectionKind kind) {
    for (const auto& statement : list) {
      if (const auto* plugin = std::get_if<LsclPlugin>(&statement)) {
        if (auto fault = check_plugin(*plugin, kind)) return fault;
        if (auto fault = check_id(*plugin)) return fault;
        continue;
      }
      const auto& branch = std::get<LsclBranch>(statement);
      for (const auto& clause : branch.clauses) {
        auto it = conditions_.find(clause.condition_position);
        if (it != conditions_.end())
          if (auto fault = check_condition(it->second)) return fault;
        if (auto fault = statements(clause.body, kind)) return fault;
      }
      if (branch.else_body)
        if (auto fault = statements(*branch.else_body, kind)) return fault;
    }
    return std::nullopt;
  }

 private:
  LsclParseError error(std::string message, std::size_t position) const {
    return lscl_error_at(text_, std::move(message), position);
  }

  // Only a statement plugin with exactly one id of a plain kind takes part.
  Fault check_id(const LsclPlugin& plugin) {
    // Two id attributes leave the plugin out, whatever their values.
    const LsclAttribute* id = nullptr;
    for (const auto& attribute : plugin.attributes) {
      if (attribute.name != "id") continue;
      if (id) return std::nullopt;
      id = &attribute;
    }
    if (!id) return std::nullopt;
    // Barewords and numbers compare as written, but strings compare unescaped. So the bareword a
    // and the string 'a' are the same id.
    std::string text;
    if (const auto* word = std::get_if<LsclBareword>(&id->value)) text = word->text;
    else if (const auto* number = std::get_if<LsclNumber>(&id->value)) text = number->text;
    else if (const auto* string = std::get_if<LsclString>(&id->value)) text = unescape_lscl_string(string->text, escapes_);
    else return std::nullopt;
    // The error points at the second plugin with that id.
    if (!ids_.insert(text).second)
      return error(fmt::format("Config has duplicate Ids: {}", core::shown_text(text)), plugin.position);
    return std::nullopt;
  }

  // `kind` is absent for a plugin given as a value.
  Fault check_plugin(const LsclPlugin& plugin, std::optional<LsclSectionKind> kind) {
    // A name that starts with a quote is refused as not found.
    if (plugin.name.starts_with('"') || plugin.name.starts_with('\''))
      return error(fmt::format("Couldn't find any plugin named {}", core::shown_text(plugin.name)), plugin.position);
    // kind is absent for nested plugins, so they never equal input or output and skip this rule.
    // *kind is read only when it is set.
    if (kind == LsclSectionKind::input || kind == LsclSectionKind::output) {
      std::vector<const LsclAttribute*> codecs;
      for (const auto& attribute : plugin.attributes)
        if (attribute.name == "codec") codecs.push_back(&attribute);
      // Repeated codecs pass when every one equals the first. Otherwise the error points at the
      // second codec attribute, whichever one differs.
      for (const auto* codec : codecs)
        if (!(codec->value == codecs.front()->value))
          return error(fmt::format("Multiple codec blocks found for the {} plugin {}", lscl_section_word(*kind),
                                   core::shown_text(plugin.name)),
                       codecs[1]->position);
    }
    // Checking each value also reaches plugins nested as values.
    for (const auto& attribute : plugin.attributes)
      if (auto fault = check_value(attribute.value, attribute.position)) return fault;
    return std::nullopt;
  }

  // `position` is the attribute's that holds the value, however deep.
  Fault check_value(const LsclValue& value, std::size_t position) {
    // Nested plugins get no kind, and check_id is never called for them.
    if (const auto* plugin = std::get_if<LsclPlugin>(&value)) return check_plugin(*plugin, std::nullopt);
    if (const auto* number = std::get_if<LsclNumber>(&value)) return check_number(number->text, position);
    if (const auto* array = std::get_if<LsclArray>(&value)) {
      for (const auto& element : *array)
        if (auto fault = check_value(element, position)) return fault;
      return std::nullopt;
    }
    if (const auto* hash = std::get_if<LsclHash>(&value)) return check_hash(*hash, position);
    // Strings, barewords and any other value kinds pass.
    return std::nullopt;
  }

  // Keys compare as written: "a", 'a' and a are three keys.
  Fault check_hash(const LsclHash& hash, std::size_t position) {
    // Each hash gets its own key set. A nested hash gets a new set through check_value, so equal
    // keys at different levels pass.
    std::set<std::string, std::less<>> keys;
    for (const auto& entry : hash) {
      // A string key keeps its quotes in the compared form, so "a", 'a' and the bareword a stay
      // three distinct keys.
      std::string key = std::visit(
          [](const auto& k) -> std::string {
            if constexpr (std::is_same_v<std::decay_t<decltype(k)>, LsclString>) return k.quote + k.text + k.quote;
            else return k.text;
          },
          static_cast<const LsclHashKey::variant&>(entry.key));
      // A duplicate is caught before its number is checked, and the error uses the attribute's
      // position, not the key's.
      if (keys.contains(key))
        return error(fmt::format("Duplicate keys found in your configuration: [{}]", core::shown_text(key)), position);
      if (const auto* number = std::get_if<LsclNumber>(&entry.key))
        if (auto fault = check_number(number->text, position)) return fault;
      keys.insert(std::move(key));
      // Values are checked in entry order, so the first fault in reading order is reported.
      if (auto fault = check_value(entry.value, position)) return fault;
    }
    return std::nullopt;
  }

  // A trailing point, or an integer with a leading zero (read in base 8)
  // holding an 8 or a 9.
  Fault check_number(std::string_view text, std::size_t position) const {
    std::string_view digits = text;
    while (digits.starts_with('-')) digits.remove_prefix(1);
    const auto point = digits.find('.');
    bool invalid = false;
    // With a point, only a trailing point is refused: 1. fails, while 1.5 and 0.9 pass. Without
    // one, two or more digits led by 0 may not hold an 8 or 9: 09 and -08 fail, while 0 and 007
    // pass.
    if (point != std::string_view::npos) invalid = point + 1 == digits.size();
    else if (digits.size() >= 2 && digits.front() == '0') invalid = digits.find_first_of("89") != std::string_view::npos;
    // The message shows the text as written, minus signs included.
    if (invalid) return error(fmt::format("invalid number {}", text), position);
    return std::nullopt;
  }

  Fault check_operand(const LsclRvalue& operand) const {
    // Only number operands are checked; every other kind passes.
    if (operand.kind == LsclRvalue::Kind::Number) return check_number(operand.number_text, operand.position);
    return std::nullopt;
  }

  Fault check_condition(const LsclCondition& condition) {
    // Two or more operators with an xor or nand among them are refused. a and b xor c fails naming
    // xor, while a xor b alone passes. The first such operator in the list is the one named.
    if (condition.operators.size() >= 2)
      for (std::string_view op : condition.operators)
        if (op == "xor" || op == "nand")
          return error(fmt::format("Unexpected operator {}: xor and nand cannot be combined with another boolean "
                                   "operator without parentheses",
                                   op),
                       condition.position);
    for (const auto& expression : condition.expressions) {
      Fault fault = std::visit(
          [&](const auto& e) -> Fault {
            using E = std::decay_t<decltype(e)>;
            // Groups, negated or not, are checked through their inner condition, recursively.
            if constexpr (std::is_same_v<E, LsclGroup> || std::is_same_v<E, LsclNotGroup>) {
              return check_condition(e.condition);
            } else if constexpr (std::is_same_v<E, LsclMembership> || std::is_same_v<E, LsclComparison>) {
              if (auto f = check_operand(e.left)) return f;
              return check_operand(e.right);
            } else if constexpr (std::is_same_v<E, LsclRegexMatch>) {
              // The left operand's number check runs first. Then a left side that is an array, a
              // method call or a regexp is refused, at the condition's position.
              if (auto f = check_operand(e.left)) return f;
              switch (e.left.kind) {
                case LsclRvalue::Kind::Array: return error("Expected a selector, not an array", condition.position);
                case LsclRvalue::Kind::MethodCall:
                  return error("Expected a selector, not a method call", condition.position);
                case LsclRvalue::Kind::Regexp: return error("Expected a selector, not a regexp", condition.position);
                default: return std::nullopt;
              }
            } else if constexpr (std::is_same_v<E, LsclOperand>) {
              return check_operand(e.value);
            } else {
              // Every other expression kind passes.
              return std::nullopt;
            }
          },
          static_cast<const LsclExpression::variant&>(expression));
      if (fault) return fault;
    }
    return std::nullopt;
  }

  std::string_view text_;
  const LsclConditions& conditions_;
  bool escapes_;
  // Every id seen so far, in the form check_id compares.
  std::set<std::string, std::less<>> ids_;
};

}  // namespace

// Sections are checked in order and the first fault is returned, or nullopt when there is none.
// escapes controls how string ids are unescaped before they are compared.
std::optional<LsclParseError> check_lscl_config(std::string_view text, const LsclConfig& config,
                                                const LsclConditions& conditions, bool escapes) {
  Checker checker(text, conditions, escapes);
  for (const auto& section : config.sections)
    if (auto fault = checker.statements(section.statements, section.kind)) return fault;
  return std::nullopt;
}

}  // namespace cv::lscl
