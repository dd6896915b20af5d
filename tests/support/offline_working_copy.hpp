// A temporary directory holding a working copy at "wc/", and the whole
// program run in it offline: a server and token are configured, but every
// request would reach a fake transport that must stay unused (commands that
// only read local files and write the working copy, such as the imports).
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/fake_transport.hpp"
#include "support/run_cli.hpp"
#include "support/temp_dir.hpp"

namespace cv::testing {

struct OfflineWorkingCopy {
  TempDir dir;
  std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();

  OfflineWorkingCopy();
  std::filesystem::path wc() const { return dir.path() / "wc"; }

  /// The program run in `cwd`; a request it sends fails the test.
  CliRun run(const std::vector<std::string>& args, const std::filesystem::path& cwd);
  /// The program run in the working copy.
  CliRun run(const std::vector<std::string>& args) { return run(args, wc()); }
  bool written(std::string_view relative) const { return std::filesystem::exists(wc() / relative); }
};

}  // namespace cv::testing
