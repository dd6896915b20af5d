// The path matcher's oracle, for its tests and its fuzz target only: the
// same pieces as an anchored RE2 expression (literals quoted, "*" as
// [^/]*?, a variable as ([^/]+?)). RE2 reports the submatches a
// backtracking engine would find first, so the lazy runs give the
// matcher's shortest-first captures.
#pragma once

#include <re2/re2.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cv-telegraf/hiera/data_files.hpp"

namespace cv::telegraf::oracle {

inline std::string pattern_regex(std::span<const PatternPiece> pieces) {
  std::string regex;
  for (const auto& piece : pieces) {
    if (piece.kind == PatternPiece::Kind::Variable) {
      regex += "([^/]+?)";
      continue;
    }
    std::string_view text = piece.text;
    for (auto star = text.find('*'); star != std::string_view::npos; star = text.find('*')) {
      regex += RE2::QuoteMeta(re2::StringPiece(text.data(), star)) + "[^/]*?";
      text.remove_prefix(star + 1);
    }
    regex += RE2::QuoteMeta(re2::StringPiece(text.data(), text.size()));
  }
  return regex;
}

/// The captured texts of a whole match, nothing when it does not match; an
/// expression RE2 cannot build (too large) is nothing as well, with
/// `built` false.
inline std::optional<std::vector<std::string>> regex_match(std::span<const PatternPiece> pieces, std::string_view path,
                                                           bool* built = nullptr) {
  RE2::Options options;
  options.set_log_errors(false);
  const RE2 re(pattern_regex(pieces), options);
  if (built) *built = re.ok();
  if (!re.ok()) return std::nullopt;
  const int groups = re.NumberOfCapturingGroups();
  std::vector<re2::StringPiece> found(static_cast<std::size_t>(groups) + 1);
  if (!re.Match(re2::StringPiece(path.data(), path.size()), 0, path.size(), RE2::ANCHOR_BOTH, found.data(),
                static_cast<int>(found.size())))
    return std::nullopt;
  std::vector<std::string> texts;
  for (std::size_t i = 1; i < found.size(); ++i) texts.emplace_back(found[i].data(), found[i].size());
  return texts;
}

}  // namespace cv::telegraf::oracle
