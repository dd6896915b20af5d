// The cursor of the next page, read from the end of a list page without
// reading the whole page; lets the pager ask for the next page while the
// last one is still being read.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cv::commands {

/// The text of the page's last top-level "next_cursor" member, found by
/// walking its top-level members backwards from the end. For a page that is
/// valid JSON this is exactly the cursor that reading the page gives; no
/// such member, or a value that is not a text, gives nothing. Only the
/// members after the cursor's are looked at, so for a page that is not JSON
/// the answer means nothing: the reading of the page decides.
std::optional<std::string> cursor_from_page_end(std::string_view page);

}  // namespace cv::commands
