/*
 * Checks that repeated_entries keeps only entries holding two or more elements: of two
 * replacements only the one seen in two files returns, and of two fields only the one with two
 * types.
 */
#include "cv-commands/repeated_entries.hpp"

#include <gtest/gtest.h>

namespace cv::commands {
namespace repeated_entries_test {

TEST(RepeatedEntries, ReplacementsAndTypeConflicts) {
  ReplacementIndex index{{{{"- a"}, {"+ b"}}, {"x.toml", "y.toml"}}, {{{"- c"}, {}}, {"x.toml"}}};
  auto repeated = repeated_replacements(index);
  ASSERT_EQ(repeated.size(), 1u);
  EXPECT_EQ(repeated[0].first->first, std::vector<std::string>{"- a"});
  FieldTypeMap types{{"a", {"integer"}}, {"b", {"float", "integer"}}};
  auto conflicts = type_conflict_entries(types);
  ASSERT_EQ(conflicts.size(), 1u);
  EXPECT_EQ(*conflicts[0].first, "b");
}

}  // namespace repeated_entries_test
}  // namespace cv::commands
