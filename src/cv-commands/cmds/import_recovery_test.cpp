// What an import does to a layer the user edited by hand since it was
// imported: the same import again keeps the edit in the working copy's
// recovery place, names it, and `status` lists it until it is removed.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/import_run.hpp"
#include "support/json.hpp"
#include "support/temp_dir.hpp"

namespace cv::commands {
namespace import_recovery_test {

namespace fs = std::filesystem;

using Fixture = cv::testing::ImportWorkingCopy;

// The one file of the recovery place below `root`, relative to it.
std::string recovered_path(const fs::path& root) {
  std::string found;
  for (const auto& e : fs::recursive_directory_iterator(root / ".corvane/recovered"))
    if (e.is_regular_file()) found = e.path().lexically_relative(root).string();
  return found;
}

TEST(ImportRecovery, AHandEditOfAnImportedLayerIsKeptAsideNamedAndListed) {
  Fixture f;
  f.dir.write("wc/etc/telegraf.conf", "[[inputs.cpu]]\n");
  const auto first = f.run({"import", "telegraf", "etc"});
  ASSERT_EQ(first.exit_code, 0) << first.err;
  const fs::path layer = f.wc() / "layers/imported/telegraf.toml";
  const std::string imported = cv::testing::read_whole_file(layer);
  ASSERT_FALSE(imported.empty());
  cv::testing::put(layer, imported + "# tuned by hand\n");

  const auto again = f.run({"import", "telegraf", "etc"});
  ASSERT_EQ(again.exit_code, 0) << again.err;
  const std::string kept = recovered_path(f.wc());
  ASSERT_TRUE(kept.ends_with("/layers/imported/telegraf.toml")) << kept;
  EXPECT_EQ(again.err, "kept the earlier text of layers/imported/telegraf.toml in " + kept +
                           ": it was neither the base's nor the import's; compare it with "
                           "layers/imported/telegraf.toml, then remove it\n");
  EXPECT_EQ(cv::testing::read_whole_file(layer), imported);
  EXPECT_EQ(cv::testing::read_whole_file(f.wc() / kept), imported + "# tuned by hand\n");

  const auto status = f.run({"status"});
  ASSERT_EQ(status.exit_code, 0) << status.err;
  EXPECT_EQ(status.out, "base r1\nA layers/imported/telegraf.toml\nrecovered: " + kept + "\n");
  const auto json = f.run({"-o", "json", "status"});
  ASSERT_EQ(json.exit_code, 0) << json.err;
  EXPECT_EQ(cv::testing::json_value(json.out).at("recovered"), core::Json::array({kept}));

  // Unchanged since: nothing is replaced, nothing said; once the user
  // removes the kept text, status no longer lists it.
  const auto unchanged = f.run({"import", "telegraf", "etc"});
  EXPECT_EQ(unchanged.err, "");
  fs::remove(f.wc() / kept);
  EXPECT_EQ(f.run({"status"}).out, "base r1\nA layers/imported/telegraf.toml\n");
  EXPECT_FALSE(cv::testing::json_value(f.run({"-o", "json", "status"}).out).contains("recovered"));
}

}  // namespace import_recovery_test
}  // namespace cv::commands
