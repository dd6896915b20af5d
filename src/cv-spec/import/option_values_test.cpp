// The option values importers look into: one path per option holding a
// text the agent fills in, and numbers no spec file holds dropped by name.
#include "cv-spec/import/option_values.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "support/json.hpp"

namespace cv::spec {
namespace import_option_values_test {

using cv::testing::json_value;

// Checks option_paths_holding against one tree. The expected list follows the keys in the order
// the tree iterates them. A string list is named once even though two of its elements match. The
// plugins list, which holds tables, is named by position: "plugins[0].u" inside a table, and the
// bare string "plugins[2]" at its own index. Numbers such as "n": 5 and strings the predicate
// refuses yield nothing.
TEST(ImportOptionValues, OnePathPerOptionHolding) {
  const core::Json options = json_value(R"({
    "a": "x${A}",
    "list": ["plain", "${B}", "${C}"],
    "nested": {"deep": {"t": "${D}"}, "n": 5},
    "plugins": [{"u": "${E}"}, {"u": "none"}, "${F}"],
    "none": "plain"
  })");
  // The predicate a caller supplies decides which texts count as held; here it is any text
  // containing "${".
  const auto holds = [](std::string_view text) { return text.find("${") != std::string_view::npos; };
  EXPECT_EQ(option_paths_holding(options, "sources.x", holds),
            (std::vector<std::string>{"sources.x.a", "sources.x.list", "sources.x.nested.deep.t", "sources.x.plugins[0].u",
                                      "sources.x.plugins[2]"}));
  // With an empty prefix, the first path is the bare key "a", with no leading dot.
  EXPECT_EQ(option_paths_holding(options, "", holds).front(), "a");
  // A tree whose only string is refused by the predicate gives an empty list, not an error.
  EXPECT_TRUE(option_paths_holding(json_value(R"({"n": 1, "t": "plain"})"), "p", holds).empty());
}

// Checks that drop_non_finite_numbers removes each infinite or NaN number wherever it sits, leaves
// finite numbers and all strings alone, and records one warning per dropped number.
TEST(ImportOptionValues, NonFiniteNumbersAreDroppedByName) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  // The string "inf" under t.u stays: only numbers are judged, never text that reads like one.
  core::Json options = json_value(R"({"keep": 1.5, "n": 0, "t": {"u": "inf"}})");
  // JSON text cannot spell infinity or NaN, so these values are set from C++ after parsing.
  options["x"] = inf;
  options["t"]["low"] = -inf;
  // Dropping list elements closes the gaps: [1, NaN, 2, inf] becomes [1, 2].
  options["list"] = core::Json::array({1, std::numeric_limits<double>::quiet_NaN(), 2, inf});
  // Inside a table in a list, only the bad member y goes; its sibling z and the table itself stay.
  options["tables"] = core::Json::array({core::Json::object({{"y", inf}, {"z", 1}})});
  std::vector<std::string> warnings;
  drop_non_finite_numbers(options, "v.yaml", "sources.s", warnings);
  EXPECT_EQ(options, json_value(R"({"keep": 1.5, "n": 0, "t": {"u": "inf"}, "list": [1, 2], "tables": [{"z": 1}]})"));
  // Warnings follow the key order of the walk (list, t, tables, x). They name list positions as
  // the source wrote them: the inf is "list[3]" even though it would be index 2 once NaN is gone.
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          "v.yaml: sources.s.list[1] is nan, which a layer cannot hold; not imported",
                          "v.yaml: sources.s.list[3] is inf, which a layer cannot hold; not imported",
                          "v.yaml: sources.s.t.low is -inf, which a layer cannot hold; not imported",
                          "v.yaml: sources.s.tables[0].y is inf, which a layer cannot hold; not imported",
                          "v.yaml: sources.s.x is inf, which a layer cannot hold; not imported",
                      }));
}

// Drops, credentials and interpolations name list positions as the source
// writes them, whichever comes first in a list.
TEST(ImportOptionValues, CarriedValuesNamePositionsAsWritten) {
  // Checks that carry_option_values drops non-finite numbers, warns of clear-text credentials and
  // warns of environment interpolations, all in one pass over the tree.
  constexpr double inf = std::numeric_limits<double>::infinity();
  core::Json options = core::Json::object();
  // Drops at indices 1 and 3 shift the table at index 4 to index 2 in the result, yet its warning
  // must still say lst[4].
  options["lst"] = core::Json::array(
      {1, std::numeric_limits<double>::quiet_NaN(), "$$X", -inf, json_value(R"({"s": "a$B"})")});
  // Dropping auth[1] moves the password table to index 1, but its credential warning still names
  // auth[2].
  options["auth"] = core::Json::array({json_value(R"({"n": 1})"), inf, json_value(R"({"password": "p"})")});
  options["token"] = inf;  // dropped: no credential left to name
  // A prior warning checks that new ones are appended, not replacing what the vector held.
  std::vector<std::string> warnings{"earlier"};
  carry_option_values(options, "v.yaml", "sinks.s", EnvReferences::BracedOrBare, "Vector", warnings);
  // "$$X" stays in the list and draws no interpolation warning under BracedOrBare, while "a$B"
  // does.
  EXPECT_EQ(options, json_value(R"({"lst": [1, "$$X", {"s": "a$B"}], "auth": [{"n": 1}, {"password": "p"}]})"));
  // Expected order: every drop first (by path), then credential warnings, then interpolation
  // warnings. The agent name passed in ("Vector") appears in the interpolation text.
  EXPECT_EQ(warnings,
            (std::vector<std::string>{
                "earlier",
                "v.yaml: sinks.s.auth[1] is inf, which a layer cannot hold; not imported",
                "v.yaml: sinks.s.lst[1] is nan, which a layer cannot hold; not imported",
                "v.yaml: sinks.s.lst[3] is -inf, which a layer cannot hold; not imported",
                "v.yaml: sinks.s.token is inf, which a layer cannot hold; not imported",
                "v.yaml: sinks.s.auth[2].password holds a credential in clear text; move it to a Secret",
                "v.yaml: sinks.s.lst[4].s holds an environment interpolation; it is imported as written, not as "
                "Vector fills it in",
            }));
}

}  // namespace import_option_values_test
}  // namespace cv::spec
