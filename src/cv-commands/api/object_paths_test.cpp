#include "cv-commands/api/object_paths.hpp"

#include <gtest/gtest.h>

namespace cv::commands {
namespace object_paths_test {

TEST(ObjectPaths, KeepANameInOneSegment) {
  EXPECT_EQ(connection_path("cmdb").value(), "/api/v1/connections/cmdb");
  EXPECT_EQ(connection_path("a b/../c?d").value(), "/api/v1/connections/a%20b%2F..%2Fc%3Fd");
  EXPECT_EQ(targets_path("edge+1").value(), "/api/v1/targets/edge%2B1");
  EXPECT_EQ(rollout_path("3").value() + "/pause", "/api/v1/rollouts/3/pause");
  EXPECT_EQ(change_set_path("12").value(), "/api/v1/change-sets/12");
  EXPECT_EQ(connection_path("...").value(), "/api/v1/connections/...");
  // "." and ".." would be removed by URL normalisation and address another
  // resource; an empty name would address the collection.
  for (const char* name : {".", "..", ""}) {
    for (auto path : {connection_path(name), targets_path(name), rollout_path(name), change_set_path(name)}) {
      ASSERT_FALSE(path) << name;
      EXPECT_TRUE(core::is_usage_error(path.error())) << name;
    }
  }
  EXPECT_EQ(connection_path("..").error().full(), "invalid name \"..\": a name cannot be empty, \".\" or \"..\"");
}

}  // namespace object_paths_test
}  // namespace cv::commands
