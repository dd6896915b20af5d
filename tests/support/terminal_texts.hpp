// Hostile texts for the tests of what reaches the terminal: escape
// sequences, CR, LF, NUL, C1 controls, bidi controls and invisible
// characters, and the test that none of them arrived raw.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cv::testing {

/// A word every hostile text holds, to tell where one was shown.
inline constexpr std::string_view kHostileMarker = "HOSTILE";

/// (label, text) pairs, each text holding one kind of hostile character
/// among ordinary ones and the marker word.
const std::vector<std::pair<std::string, std::string>>& hostile_texts();

/// The first character of the output that must never reach a terminal raw
/// (a control character other than the line feeds that end lines, a bidi
/// control, an invisible format character, bytes that are not UTF-8),
/// written as U+XXXX; nothing when there is none.
std::optional<std::string> raw_terminal_character(std::string_view output);

}  // namespace cv::testing
