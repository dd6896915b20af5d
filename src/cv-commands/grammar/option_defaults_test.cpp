/*
 * Checks the default text of each OptionDefault, and checks that two calls return the same string
 * object, so the texts are built only once.
 */
#include "cv-commands/grammar/option_defaults.hpp"

#include <gtest/gtest.h>

namespace cv::commands {
namespace option_defaults_test {

TEST(OptionDefaults, Texts) {
  EXPECT_EQ(option_default_text(OptionDefault::import_precedence), "400");
  EXPECT_EQ(option_default_text(OptionDefault::catalog_kind), "telegraf");
  EXPECT_EQ(option_default_text(OptionDefault::output), "table");
  EXPECT_EQ(option_default_text(OptionDefault::log_limit), "20");
  EXPECT_EQ(&option_default_text(OptionDefault::output), &option_default_text(OptionDefault::output));
}

}  // namespace option_defaults_test
}  // namespace cv::commands
