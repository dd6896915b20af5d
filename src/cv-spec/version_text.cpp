/*
 * Parses loosely written versions: it trims and strips leading "v"s, then tries a strict parse. If
 * that fails, it splits off any suffix at the first "-" or "+", pads a one- or two-part core with
 * ".0", and parses again.
 */
#include "cv-spec/version_text.hpp"

#include <algorithm>
#include <string>

#include "cv-core/text.hpp"

namespace cv::spec {

std::optional<cv::core::SemVersion> parse_version_text(std::string_view text) {
  std::string_view rest = cv::core::trim_white_space(text);
  while (!rest.empty() && rest.front() == 'v') rest.remove_prefix(1);
  if (auto strict = cv::core::parse_semver(rest)) return *strict;
  // find_first_of returns npos when there is no suffix, and min turns that into the full length.
  // For example, "1.2-rc.1" gives cut 3, core "1.2" and suffix "-rc.1", which becomes
  // "1.2.0-rc.1".
  const std::size_t cut = std::min(rest.find_first_of("-+"), rest.size());
  const std::string_view core = rest.substr(0, cut);
  const std::string_view suffix = rest.substr(cut);
  std::string completed;
  // A core with two or more dots that failed the strict parse cannot be completed, so it gives
  // nothing.
  switch (std::count(core.begin(), core.end(), '.')) {
    case 0:
      completed = std::string(core) + ".0.0";
      break;
    case 1:
      completed = std::string(core) + ".0";
      break;
    default:
      return std::nullopt;
  }
  auto version = cv::core::parse_semver(completed + std::string(suffix));
  if (!version) return std::nullopt;
  return *version;
}

}  // namespace cv::spec
