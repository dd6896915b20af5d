/*
 * Builds PromQL alert rule text from an AlertRuleSource. build_alert_rules gives the rule one of
 * two shapes: the applied series "unless" an absent series over the window, or the expression with
 * $window filled in, each $param.NAME replaced by a matched series, and the result multiplied by
 * the applied series. Exact sizes are computed first with the RuleParts and WindowedText helpers.
 * This lets an over-long rule return nullopt before any large text is built and lets the output
 * reserve its memory once. check_alert_rule builds a rule with fixed template texts and runs it
 * through the PromQL parser.
 */
#include "cv-spec/alert_rules.hpp"

#include <fmt/format.h>

#include "cv-core/text.hpp"
#include "cv-spec/merge_path.hpp"
#include "cv-spec/promql/parser.hpp"

namespace cv::spec {

namespace {

constexpr std::string_view window_placeholder = "$window";
constexpr std::string_view param_prefix = "$param.";

// Each uppercase letter after the first gains a '_'. Example: "diskFree" gives 9 bytes, for
// "disk_free".
std::size_t snake_case_size(std::string_view text) {
  std::size_t n = text.size();
  for (std::size_t i = 1; i < text.size(); ++i)
    if (core::is_ascii_upper(text[i])) ++n;
  return n;
}

// The texts every part of one rule shares.
struct RuleParts {
  std::string by;       // grouping labels joined with ", "
  std::string sel;      // {template="…",template_version="…"}
  std::string_view window;

  // "max by (BY) (max_over_time(corvane_use_NAME SEL[W]))" for a name.
  std::size_t series_size(std::size_t name_size) const {
    return std::string_view("max by () (max_over_time(corvane_use_[]))").size() + by.size() + name_size + sel.size() +
           window.size();
  }
  void append_series(std::string& out, std::string_view name, bool snake) const {
    out += "max by (";
    out += by;
    out += ") (max_over_time(corvane_use_";
    if (snake) out += to_snake_case(name);
    else out += name;
    out += sel;
    out += '[';
    out += window;
    out += "]))";
  }
  // "on (BY) group_left () " and the series of a parameter.
  std::size_t parameter_size(std::string_view name) const {
    // The size uses the snake-case length of the name because append_parameter converts it.
    return std::string_view("on () group_left () ").size() + by.size() + series_size(snake_case_size(name));
  }
  void append_parameter(std::string& out, std::string_view name) const {
    out += "on (";
    out += by;
    out += ") group_left () ";
    append_series(out, name, true);
  }
};

// The expression with every "$window" replaced by the window, as pieces of
// text, trimmed of white space at both ends without building it whole.
struct WindowedText {
  std::vector<std::string_view> pieces;
  std::size_t size = 0;

  // Example: " rate(x[$window]) " with window "5m" gives the pieces "rate(x[", "5m", "])" and a
  // size of 11.
  WindowedText(std::string_view expr, std::string_view window) {
    std::size_t from = 0;
    for (std::size_t at; (at = expr.find(window_placeholder, from)) != std::string_view::npos;) {
      pieces.push_back(expr.substr(from, at - from));
      pieces.push_back(window);
      from = at + window_placeholder.size();
    }
    pieces.push_back(expr.substr(from));
    // Pieces split only at ASCII characters, so white space never straddles two.
    std::size_t first = 0;
    for (; first < pieces.size(); ++first) {
      const std::string_view t = core::trim_white_space(pieces[first]);
      if (!t.empty()) {
        // The offset of the trimmed view within its piece tells how much leading white space to
        // drop. Pieces that are all white space are removed whole.
        pieces[first].remove_prefix(static_cast<std::size_t>(t.data() - pieces[first].data()));
        break;
      }
    }
    pieces.erase(pieces.begin(), pieces.begin() + static_cast<std::ptrdiff_t>(first));
    while (!pieces.empty()) {
      const std::string_view t = core::trim_white_space(pieces.back());
      if (!t.empty()) {
        pieces.back() = pieces.back().substr(0, static_cast<std::size_t>(t.data() - pieces.back().data()) + t.size());
        break;
      }
      pieces.pop_back();
    }
    for (auto p : pieces) size += p.size();
  }

  std::string join() const {
    std::string out;
    out.reserve(size);
    for (auto p : pieces) out += p;
    return out;
  }
};

}  // namespace

// Only backslash and double quote get a backslash; every other byte is copied as is. Example: a"b
// becomes "a\"b".
std::string quote_promql_string(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

// Example: "ifHCInOctets" becomes "if_h_c_in_octets"; a leading capital is lowered without a '_'.
std::string to_snake_case(std::string_view text) {
  std::string out;
  out.reserve(snake_case_size(text));
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!core::is_ascii_upper(c)) {
      out += c;
      continue;
    }
    if (i > 0) out += '_';
    out += core::ascii_lower(c);
  }
  return out;
}

// Names come in text order with duplicates kept; each one is what take_identifier reads right
// after the prefix.
std::vector<std::string_view> collect_param_placeholders(std::string_view text) {
  std::vector<std::string_view> names;
  for (std::size_t at = 0; (at = text.find(param_prefix, at)) != std::string_view::npos;) {
    at += param_prefix.size();
    names.push_back(take_identifier(text.substr(at)));
  }
  return names;
}

std::optional<std::string> check_promql(std::string_view text) { return promql::check_expression(text); }

std::optional<std::string> build_alert_rules(const AlertRuleSource& source) {
  RuleParts parts;
  parts.by = "host";
  // The grouping always starts with host. For example, use_tag "disk" gives "host, disk".
  for (const auto& tag : {source.use_tag, source.for_each_tag})
    if (tag) {
      parts.by += ", ";
      parts.by += *tag;
    }
  // Doubled braces are fmt escapes, so the selector keeps its literal braces around the two quoted
  // values.
  parts.sel = fmt::format("{{template={},template_version={}}}", quote_promql_string(source.template_name),
                          quote_promql_string(source.template_version));
  parts.window = source.window;
  const std::size_t applied_size = parts.series_size(std::string_view("applied").size());
  const auto append_applied = [&](std::string& out) { parts.append_series(out, "applied", false); };

  // This shape is used when absent is set or when there is no expression at all.
  if (source.absent || !source.expr) {
    const std::string_view absent = source.absent.value_or("");
    const std::size_t size = applied_size + std::string_view("\nunless on () max_over_time([])").size() +
                             parts.by.size() + absent.size() + parts.window.size();
    if (size > max_alert_rule_bytes) return std::nullopt;
    std::string out;
    out.reserve(size);
    append_applied(out);
    out += "\nunless on (";
    out += parts.by;
    out += ") max_over_time(";
    out += absent;
    out += '[';
    out += parts.window;
    out += "])";
    return out;
  }

  const WindowedText windowed(*source.expr, parts.window);
  const std::size_t frame_size =
      std::string_view("()\n* on () group_left ()\n").size() + parts.by.size() + applied_size;
  // The length is checked before joining, so no oversized expression text is built.
  if (windowed.size + frame_size > max_alert_rule_bytes) return std::nullopt;
  const std::string text = windowed.join();
  // Every placeholder is replaced where it stands, in one pass: inserted
  // series are never searched again.
  std::size_t size = text.size() + frame_size;
  for (auto name : collect_param_placeholders(text)) {
    // Each placeholder adds its parameter text and removes the "$param.NAME" it replaces. The
    // limit is checked at each step, so the loop stops early.
    size += parts.parameter_size(name) - param_prefix.size() - name.size();
    if (size > max_alert_rule_bytes) return std::nullopt;
  }
  std::string out;
  out.reserve(size);
  out += '(';
  std::size_t from = 0;
  // Placeholders are searched only in the original text; the series put in their place are never
  // scanned again.
  for (std::size_t at; (at = text.find(param_prefix, from)) != std::string_view::npos;) {
    out.append(text, from, at - from);
    const std::string_view name = take_identifier(std::string_view(text).substr(at + param_prefix.size()));
    parts.append_parameter(out, name);
    // Skipping past the name means the next search starts after the replaced placeholder.
    from = at + param_prefix.size() + name.size();
  }
  out.append(text, from);
  out += ")\n* on (";
  out += parts.by;
  out += ") group_left ()\n";
  append_applied(out);
  return out;
}

// source is taken by value, so setting the template texts does not touch the caller's copy.
std::optional<std::string> check_alert_rule(std::string_view alert_name, AlertRuleSource source) {
  source.template_name = "t";
  source.template_version = "v";
  const auto rule = build_alert_rules(source);
  // A missing rule here can only mean it went over the byte limit.
  if (!rule) return fmt::format("alert {}: rule text longer than {} bytes", alert_name, max_alert_rule_bytes);
  if (auto problem = check_promql(*rule)) return fmt::format("alert {}: {}", alert_name, *problem);
  return std::nullopt;
}

}  // namespace cv::spec
