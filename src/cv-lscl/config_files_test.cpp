// The listing against `find`, on a directory with links, a dangling link,
// "~" names and names that are not UTF-8.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>

#include "cv-lscl/config_files.hpp"
#include "cv-spec/import/sources.hpp"
#include "support/temp_dir.hpp"

namespace cv::lscl {
namespace config_files_test {

// The listing the import takes of a directory.
std::vector<std::filesystem::path> listed_files(const std::filesystem::path& dir) {
  // Lists the directory with the same predicate the import uses; a failed listing fails the test
  // and yields an empty list so the later comparisons still run.
  auto listed = spec::list_import_directory(dir, is_logstash_config_file);
  EXPECT_TRUE(listed) << dir;
  return listed ? std::move(*listed) : std::vector<std::filesystem::path>{};
}

std::set<std::string> names(const std::vector<std::filesystem::path>& paths) {
  std::set<std::string> out;
  for (const auto& p : paths) out.insert(p.filename().string());
  return out;
}

// Builds the expected names with find, where -L follows links as std::filesystem::status does,
// -type f keeps regular files, and LC_ALL=C makes the '*~' match work on raw bytes, so names that
// are not UTF-8 are filtered too.
std::set<std::string> find_names(const std::filesystem::path& dir) {
  std::string cmd = "cd '" + dir.string() + "' && LC_ALL=C find -L . -mindepth 1 -maxdepth 1 -type f ! -name '*~' 2>/dev/null";
  std::set<std::string> out;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  while (std::fgets(buf, sizeof buf, p)) {
    std::string line(buf);
    if (line.ends_with('\n')) line.pop_back();
    out.insert(line.substr(2));  // "./name"
  }
  ::pclose(p);
  return out;
}

TEST(LogstashFiles, ListsRegularFilesNotEndingInTilde) {
  cv::testing::TempDir dir;
  auto touch = [&](const std::string& name) { std::ofstream(dir.path() / name) << "x"; };
  // Every name ending in '~' must be left out, including a bare '~' and one that is not UTF-8,
  // while 'x~y' holds its tilde only inside and stays.
  for (const std::string& n : std::vector<std::string>{"a.conf", "b", "x~y", "a.conf~", "~", "bad\xff", "bad\xff~"}) touch(n);
  std::filesystem::create_directory(dir.path() / "sub");
  std::ofstream(dir.path() / "sub" / "c.conf") << "x";
  // The link to a file counts as a regular file; the dangling link and the link to a directory
  // must not be listed.
  std::filesystem::create_symlink(dir.path() / "b", dir.path() / "link");
  std::filesystem::create_symlink(dir.path() / "gone", dir.path() / "dangling");
  std::filesystem::create_directory_symlink(dir.path() / "sub", dir.path() / "sublink");

  auto listed = listed_files(dir.path());
  EXPECT_EQ(names(listed), (std::set<std::string>{"a.conf", "b", "x~y", "link", std::string("bad\xff")}));
  // Listed entries keep the directory as their parent rather than being bare names.
  for (const auto& p : listed) EXPECT_EQ(p.parent_path(), dir.path());
  EXPECT_EQ(names(listed), find_names(dir.path()));
}

TEST(LogstashFiles, EmptyAndTildeOnlyDirectoriesListNothing) {
  cv::testing::TempDir dir;
  EXPECT_TRUE(listed_files(dir.path()).empty());
  // A directory holding only a '~' file and a subdirectory must still list nothing.
  std::ofstream(dir.path() / "main.conf~") << "x";
  std::filesystem::create_directory(dir.path() / "d");
  EXPECT_TRUE(listed_files(dir.path()).empty());
}

}  // namespace config_files_test
}  // namespace cv::lscl
