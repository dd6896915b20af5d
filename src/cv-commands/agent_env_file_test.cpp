/*
 * Checks that drop_vector_config_lines removes only lines that begin, after leading white space,
 * with the exact text VECTOR_CONFIG=, and that every kept line ends with a plain "\n".
 */
#include "cv-commands/agent_env_file.hpp"

#include <gtest/gtest.h>

namespace cv::commands {
namespace agent_env_file_test {

TEST(AgentEnvFile, DropVectorConfigLines) {
  EXPECT_EQ(drop_vector_config_lines("VECTOR_CONFIG=/etc/vector/x.toml\n"), "");
  // CRLF line ends come back as "\n", and a last line without one gains it.
  EXPECT_EQ(drop_vector_config_lines("A=1\r\nVECTOR_CONFIG=/x\r\nB=2"), "A=1\nB=2\n");
  // Lower case and an export prefix keep a line, but leading space does not.
  EXPECT_EQ(drop_vector_config_lines("vector_config=/x\nexport VECTOR_CONFIG=/x\n VECTOR_CONFIG=/y\n"),
            "vector_config=/x\nexport VECTOR_CONFIG=/x\n");
  // The full-width space and the tab are both skipped as leading white space.
  EXPECT_EQ(drop_vector_config_lines("\u3000\tVECTOR_CONFIG=/z\nB=2\n"), "B=2\n");
  EXPECT_EQ(drop_vector_config_lines(""), "");
  // Empty lines are kept, each still ended by "\n".
  EXPECT_EQ(drop_vector_config_lines("\n\n"), "\n\n");
}

}  // namespace agent_env_file_test
}  // namespace cv::commands
