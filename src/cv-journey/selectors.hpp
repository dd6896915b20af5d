// The element selectors of browser recordings: each step that acts on an
// element lists alternative ways of finding it, each one selector text or
// a chain of texts that select inside the shadow root the text before
// found. They become locators, graded by how well they survive changes of
// the page (0 the best), best first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cv-core/json_text.hpp"
#include "cv-journey/locator.hpp"

namespace cv::journey {

/// A non-empty list of selector texts, in recorded order.
using SelectorChain = std::vector<std::string>;

struct SelectorCandidate {
  Locator locator;  // never Desktop
  /// 0 ARIA, 1 text, 2 other single selectors (CSS), 3 XPath or pierce, 4 a
  /// chain of two or more texts, 5 a bare "aria/".
  std::uint8_t grade = 0;
  /// As recorded: the chain's texts joined with " >> ".
  std::string text;
  bool operator==(const SelectorCandidate&) const = default;
};

/// The chains of a step's `selectors` member (null when it is missing): a
/// string is a chain of one, an array the chain of its strings; anything
/// else, and an array without strings, gives no chain.
std::vector<SelectorChain> collect_selector_chains(const core::Json* selectors);

/// The candidate of one non-empty chain.
SelectorCandidate convert_recorder_selector(const SelectorChain& chain);

/// The bytes that a step's lines hold at least for its `selectors` member,
/// counted without converting a chain: whichever candidate comes first,
/// every other one is written as recorded, and the first one's locator
/// holds its last text less at most 14 bytes (a prefix such as "pierce/",
/// or "aria/" and the brackets of a role).
std::size_t least_written_selector_bytes(const core::Json* selectors);

/// Every chain converted, stably sorted by grade: the first is the step's
/// locator, the others its alternatives; empty when none is usable.
std::vector<SelectorCandidate> order_selector_candidates(const core::Json* selectors);

}  // namespace cv::journey
