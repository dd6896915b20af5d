/*
 * Turns the selectors member of a recorded step into graded locator candidates.
 * collect_selector_chains reads the JSON into chains, and convert_recorder_selector grades each
 * chain by its prefix or by its length. order_selector_candidates runs both and stable-sorts the
 * result by grade. least_written_selector_bytes walks the same JSON shapes without converting
 * them, so its count stays in step with what collect_selector_chains keeps.
 */
#include "cv-journey/selectors.hpp"

#include <algorithm>
#include <string_view>

#include "cv-core/json_values.hpp"
#include "cv-core/text.hpp"

namespace cv::journey {

namespace {

constexpr std::string_view kRoleOpener = "[role=\"";
constexpr std::string_view kRoleCloser = "\"]";

// "aria/" followed by R: the Recorder writes the accessible name, then the
// role as a suffix "[role="button"]". The last suffix opener counts; a
// remainder without a complete suffix is all name.
locator::Role aria_role(std::string_view selector, std::string_view remainder) {
  // The closer is two bytes, so a shorter remainder cannot hold a suffix. Selector and remainder
  // share their end, so testing the whole selector for the closer also tests the remainder.
  if (remainder.size() >= 2 && selector.ends_with(kRoleCloser)) {
    const auto p = remainder.rfind(kRoleOpener);
    // This is computed before the npos test, but it is only used once p is known to be found.
    const auto role_start = p + kRoleOpener.size();
    const auto role_end = remainder.size() - kRoleCloser.size();
    // A closer that overlaps the opener leaves no room for a role.
    if (p != std::string_view::npos && role_start <= role_end) {
      // Example: the remainder Submit[role="button"] is 21 bytes. p is 6, the role runs from 13 to
      // 19 and is button, and the name is Submit.
      locator::Role role{std::string(remainder.substr(role_start, role_end - role_start)), std::nullopt};
      // An opener at 0 means there is no name: [role="link"] gives a role with no name.
      if (p > 0) role.name = std::string(remainder.substr(0, p));
      return role;
    }
  }
  // Without a complete suffix the whole remainder is the name, so aria/x gives the name x.
  return {std::nullopt, std::string(remainder)};
}

}  // namespace

// A string becomes a chain of one. The tests show that non-strings inside an array are skipped. An
// array left with no string is dropped, so every chain returned is non-empty, as
// convert_recorder_selector needs.
std::vector<SelectorChain> collect_selector_chains(const core::Json* selectors) {
  std::vector<SelectorChain> chains;
  if (selectors == nullptr || !selectors->is_array()) return chains;
  for (const auto& element : *selectors) {
    if (element.is_string()) {
      chains.push_back({element.get<std::string>()});
    } else if (element.is_array()) {
      SelectorChain chain = core::collect_json_texts(element);
      if (!chain.empty()) chains.push_back(std::move(chain));
    }
  }
  return chains;
}

SelectorCandidate convert_recorder_selector(const SelectorChain& chain) {
  SelectorCandidate out;
  // The text keeps the whole chain even when the locator keeps only its last selector.
  out.text = core::join_strings(chain, " >> ");
  // Any chain of two or more becomes a Pierce of its last text, whatever the earlier texts hold.
  // {"#host", "pierce/#inner"} and {"#host", "#inner"} give the same locator.
  if (chain.size() >= 2) {
    std::string_view last = chain.back();
    // 7 is the length of "pierce/".
    if (last.starts_with("pierce/")) last.remove_prefix(7);
    out.locator = locator::Pierce{std::string(last)};
    out.grade = 4;
    return out;
  }
  // A single text; front() relies on the chain being non-empty.
  const std::string& s = chain.front();
  auto rest = [&](std::size_t prefix) { return std::string(s.substr(prefix)); };
  // This is tested before the aria/ prefix, so a bare aria/ stays CSS at the worst grade instead
  // of becoming an empty role.
  if (s == "aria/") {
    out.locator = locator::Css{s};
    out.grade = 5;
  } else if (s.starts_with("aria/")) {
    out.locator = aria_role(s, std::string_view(s).substr(5));
    out.grade = 0;
  } else if (s.starts_with("text/")) {
    out.locator = locator::Text{rest(5)};
    out.grade = 1;
  } else if (s.starts_with("xpath/")) {
    out.locator = locator::XPath{rest(6)};
    out.grade = 3;
  } else if (s.starts_with("pierce/")) {
    out.locator = locator::Pierce{rest(7)};
    out.grade = 3;
  } else {
    // Anything without a known prefix is CSS, including the empty text and a capitalized ARIA/.
    out.locator = locator::Css{s};
    out.grade = 2;
  }
  return out;
}

// Adds up every chain's recorded length, with four bytes per joint. It then subtracts the most
// that any one chain could drop if it came first, since only the first candidate's text is
// replaced by its locator. Example: ["#a", ["#host", "pierce/#inner"]] gives chains of 2 and 22
// bytes. The second chain's last text is 13 bytes, not over 14, so it may drop all 22, and the
// result is 24 − 22 = 2.
std::size_t least_written_selector_bytes(const core::Json* selectors) {
  constexpr std::size_t kLeastLocatorShortfall = 14;  // "aria/" and "[role=\"\"]"
  if (selectors == nullptr || !selectors->is_array()) return 0;
  std::size_t all = 0;
  std::size_t most_left_out = 0;  // by the chain that comes first
  for (const auto& element : *selectors) {
    std::size_t chain = 0;
    std::size_t last = 0;
    std::size_t texts = 0;
    const auto add = [&](const core::Json& text) {
      if (!text.is_string()) return;
      last = text.get_ref<const std::string&>().size();
      chain += last + (texts++ > 0 ? 4 : 0);  // " >> " between the texts
    };
    if (element.is_array()) {
      for (const auto& text : element) add(text);
    } else {
      add(element);
    }
    // Skips exactly what collect_selector_chains drops: non-strings, and arrays without a string.
    if (texts == 0) continue;
    all += chain;
    // This cannot go below zero, because chain is at least last, and last is at least last − 14.
    most_left_out = std::max(most_left_out, chain - (last > kLeastLocatorShortfall ? last - kLeastLocatorShortfall : 0));
  }
  return all - most_left_out;
}

std::vector<SelectorCandidate> order_selector_candidates(const core::Json* selectors) {
  std::vector<SelectorCandidate> candidates;
  for (const auto& chain : collect_selector_chains(selectors)) candidates.push_back(convert_recorder_selector(chain));
  // The sort is stable, so candidates of one grade keep their recorded order and the
  // first-recorded CSS selector stays ahead of later ones.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const SelectorCandidate& a, const SelectorCandidate& b) { return a.grade < b.grade; });
  return candidates;
}

}  // namespace cv::journey
