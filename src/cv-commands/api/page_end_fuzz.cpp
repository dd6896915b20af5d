// libFuzzer target of the page-end cursor scan: on every page that is valid
// JSON it must give exactly the cursor that reading the whole page gives (the
// top-level "next_cursor" when it is a text), and on any other input it must
// neither crash nor hang. Each input is tried as a page and, so that most
// inputs reach the members' end, as the members of a page object.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "cv-commands/api/page_end.hpp"
#include "cv-core/json_read.hpp"

namespace {

void check(std::string_view page) {
  std::optional<std::string> scanned = cv::commands::cursor_from_page_end(page);
  auto read = cv::core::read_json(page);
  if (!read) return;
  std::optional<std::string> expected;
  if (read->is_object()) {
    auto next = read->find("next_cursor");
    if (next != read->end() && next->is_string()) expected = next->get<std::string>();
  }
  if (scanned != expected) {
    std::fprintf(stderr, "cursor_from_page_end differs from reading the page: %s vs %s\n",
                 scanned ? scanned->c_str() : "(none)", expected ? expected->c_str() : "(none)");
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check(text);
  std::string members;
  members.reserve(size + 2);
  members += '{';
  members += text;
  members += '}';
  check(members);
  return 0;
}
