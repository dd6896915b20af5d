// The dispatcher's own routes: login and context are refused, families not
// built yet name themselves, and nothing is sent for either.
#include <gtest/gtest.h>

#include "cv-commands/cmds/dispatch.hpp"
#include "support/fake_transport.hpp"
#include "support/view_context.hpp"

namespace cv::commands {
namespace dispatch_test {

TEST(Dispatch, LoginAndContextAreRefusedAsUsageErrors) {
  testing::CapturedContext c;
  auto transport = std::make_shared<cv::testing::FakeTransport>();
  c.ctx.transport = transport;
  for (Commands command : {Commands(LoginArgs{}), Commands(ContextCommand{context_cmd::List{}})}) {
    auto r = dispatch_command(std::move(command), c.ctx);
    ASSERT_FALSE(r);
    EXPECT_TRUE(core::is_usage_error(r.error()));
    EXPECT_EQ(r.error().message(), "login and context are commands of corvctl itself");
  }
  EXPECT_TRUE(transport->requests.empty());
}

}  // namespace dispatch_test
}  // namespace cv::commands
