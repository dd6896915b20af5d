// A working copy in a temporary directory for the import commands: the
// whole program runs in it with a recording transport that must stay
// unused (imports never send a request).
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

struct ImportWorkingCopy {
  TempDir dir;
  std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();

  /// dir/wc holds a working copy (its base record only).
  ImportWorkingCopy();
  std::filesystem::path wc() const { return dir.path() / "wc"; }
  /// Runs corvctl with `args` in `cwd` (default: the working copy's root).
  CliRun run(std::vector<std::string> args, const std::filesystem::path& cwd);
  CliRun run(std::vector<std::string> args) { return run(std::move(args), wc()); }
  /// Whether a path below the working copy exists.
  bool written(std::string_view rel) const { return std::filesystem::exists(wc() / rel); }
};

}  // namespace cv::testing
