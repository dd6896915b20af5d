/*
 * Tests StringReader line splitting with both line ends, a round trip through a buffered FdWriter
 * into a file and back through FdReader, and a write to a pipe with no reader failing with EPIPE.
 */
#include "cv-core/io.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace cv::core {
namespace io_test {

TEST(Io, StringReaderLines) {
  StringReader r("tok-1\r\nsecond\nlast");
  EXPECT_EQ(r.read_line().value(), "tok-1");
  EXPECT_EQ(r.read_line().value(), "second");
  EXPECT_EQ(r.read_line().value(), "last");
  EXPECT_EQ(r.read_line().value(), std::nullopt);
}

TEST(Io, FdReaderAndBufferedWriterRoundTrip) {
  cv::testing::TempDir dir;
  auto path = dir.path() / "f";
  {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    FdWriter w(fd, /*buffered=*/true);
    ASSERT_TRUE(w.write_all("one\ntwo"));
    // 100000 bytes exceed the 64 KiB buffer limit, so "one\ntwo" is flushed first and this block
    // is written directly.
    ASSERT_TRUE(w.write_all(std::string(100000, 'x')));
    ASSERT_TRUE(w.flush());
    ::close(fd);
  }
  int fd = ::open(path.c_str(), O_RDONLY);
  FdReader r(fd);
  EXPECT_EQ(r.read_line().value(), "one");
  // read_to_end continues from what read_line left in pending_, returning "two" and then the
  // 100000 x's.
  auto rest = r.read_to_end().value();
  EXPECT_EQ(rest.size(), 3 + 100000u);
  ::close(fd);
}

TEST(Io, WriteToClosedPipeIsAnError) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  // With SIGPIPE ignored, the write fails with EPIPE instead of killing the test process.
  signal(SIGPIPE, SIG_IGN);
  FdWriter w(fds[1], /*buffered=*/false);
  auto r = w.write_all("data");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "Broken pipe (os error 32)");
  // The number is the error's detail, for callers that act on a kind.
  EXPECT_EQ(os_error_number(r.error()), EPIPE);
  EXPECT_EQ(os_error_number(r.error().context("writing x")), EPIPE);
  EXPECT_EQ(os_error_number(Error("no number")), std::nullopt);
  ::close(fds[1]);
}

}  // namespace io_test
}  // namespace cv::core
