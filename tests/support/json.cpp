/*
 * Reads test JSON with the program's own reader and rewrites the first float in a serde message
 * into the program's float form. It also prints Json values as compact text in gtest failures.
 */
#include "support/json.hpp"

#include <ostream>

#include <gtest/gtest.h>

#include "cv-core/json_read.hpp"

namespace cv::testing {

core::Json json_value(std::string_view text) {
  auto value = core::read_json(text);
  if (!value) {
    ADD_FAILURE() << "test JSON does not read: " << value.error().text() << "\n" << text;
    // The failure is recorded, and the test goes on with a discarded value instead of stopping.
    return core::Json(core::Json::value_t::discarded);
  }
  return std::move(*value);
}

std::optional<std::string> with_our_float_words(std::optional<std::string> message, int& rewritten) {
  if (!message) return message;
  constexpr std::string_view opening = "floating point `";
  const auto at = message->find(opening);
  if (at == std::string::npos) return message;
  const auto start = at + opening.size();
  // With no closing backtick, the number runs to the end of the message, since substr and replace
  // clamp the count.
  const auto end = message->find('`', start);
  const std::string theirs = message->substr(start, end - start);
  // For example, serde's "3" reads as 3.0, float_text gives "3.0", and since the two texts differ
  // the change is counted; only the first float in the message is reworded.
  const std::string ours = core::float_text(std::stod(theirs));
  if (ours != theirs) ++rewritten;
  message->replace(start, end - start, ours);
  return message;
}

}  // namespace cv::testing

namespace cv::core {
void PrintTo(const Json& value, std::ostream* os) { *os << json_compact(value); }
}  // namespace cv::core
