// The import on public Recorder recordings (tests/data/upstream/journey/
// recordings): the top-level ones import and their scripts pass the
// script checker, one of them into a file written by hand; python3's
// tomllib reads every written file back to the same document; the
// recordings written inline in upstream's tests import or are refused with
// the import's own messages.
#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "cv-core/json_values.hpp"
#include "cv-journey/chrome_import.hpp"
#include "cv-journey/engine_test.hpp"
#include "cv-journey/script_check.hpp"
#include "cv-spec/spec_file.hpp"
#include "support/json.hpp"
#include "support/run_tool.hpp"
#include "support/temp_dir.hpp"

namespace cv::journey {
namespace chrome_recordings_test {

using core::Json;
namespace fs = std::filesystem;

fs::path recordings_dir() { return cv::testing::upstream_data("journey/recordings"); }

#ifdef CV_ENGINE_PATH
using RecordingsOnTheEngine = engine_test::EngineTest;
#endif

Json read_json(const fs::path& path) { return cv::testing::json_value(cv::testing::read_whole_file(path)); }

ChromeImportOptions options_for(const fs::path& file) {
  std::string name = file.stem().string();
  for (char& c : name) c = c == '_' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return {name, "web", std::nullopt, std::nullopt};
}

// Step types the import leaves as TODO lines; every other recorded step
// must come through as script lines.
const std::set<std::string> kUnconvertedTypes{"hover", "waitForExpression", "customStep", "scroll", "close",
                                              "emulateNetworkConditions", "invalid", "keyUp"};

// What python3's tomllib reads from each file, one JSON line per file.
constexpr const char* kTomllibReader = R"(import json, sys, tomllib
for name in open(sys.argv[1], encoding="utf-8").read().splitlines():
    with open(name, "rb") as f:
        line = json.dumps(tomllib.load(f), ensure_ascii=False, sort_keys=True)
    sys.stdout.buffer.write(line.encode("utf-8") + b"\n")
)";

void expect_tomllib_reads_back(const std::vector<ImportedJourney>& imported) {
  if (!cv::testing::have_tool("python3")) GTEST_SKIP() << "python3 absent";
  cv::testing::TempDir dir;
  std::string list;
  for (std::size_t i = 0; i < imported.size(); ++i)
    list += dir.write(std::to_string(i) + ".toml", imported[i].content).string() + "\n";
  const auto list_file = dir.write("list", list);
  const auto reader = dir.write("read.py", kTomllibReader);
  const auto run = cv::testing::run_tool({"python3", reader.string(), list_file.string()});
  ASSERT_TRUE(run && run->exit_code == 0) << "tomllib refused a written file";
  std::size_t start = 0;
  for (const auto& journey : imported) {
    const auto end = run->out.find('\n', start);
    ASSERT_NE(end, std::string::npos) << "tomllib output ends early";
    const Json theirs = cv::testing::json_value(std::string_view(run->out).substr(start, end - start));
    start = end + 1;
    auto file = spec::check_spec_file(journey.path, journey.content);
    ASSERT_TRUE(file) << journey.path;
    EXPECT_EQ(theirs, core::canonical_json(spec::spec_to_json(file->document))) << journey.path;
  }
}

#ifdef CV_ENGINE_PATH
// The scripts are judged by the program's own checker on the engine.
TEST_F(RecordingsOnTheEngine, TopLevelRecordingsImport) {
  const auto dir = recordings_dir();
  std::vector<ImportedJourney> imported;
  int files = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".json") continue;
    ++files;
    const auto journey =
        import_chrome_recording(options_for(entry.path()), read_json(entry.path()),
                                [](std::string_view script) { return check_script(script); });
    ASSERT_TRUE(journey) << entry.path() << ": " << journey.error().text();
    for (const auto& note : journey->notes) {
      EXPECT_FALSE(note.starts_with("script check: ")) << entry.path() << ": " << note;
      if (note.ends_with(" is not converted")) {
        const auto type = note.substr(note.find(": ") + 2, note.size() - note.find(": ") - 2 - 17);
        EXPECT_TRUE(kUnconvertedTypes.contains(type)) << entry.path() << ": " << note;
      }
    }
    imported.push_back(std::move(*journey));
  }
  EXPECT_EQ(files, 8);
  expect_tomllib_reads_back(imported);
}
#endif

TEST(ChromeRecordings, EverythingMatchesTheFileWrittenByHand) {
  const auto dir = recordings_dir();
  const auto journey = import_chrome_recording({"everything", "web", std::nullopt, std::nullopt},
                                               read_json(dir / "test-resources-everything.json"), {});
  ASSERT_TRUE(journey) << journey.error().text();
  EXPECT_EQ(journey->path, "journeys/everything.toml");
  EXPECT_EQ(journey->content, cv::testing::read_whole_file(cv::testing::source_dir() / "src" / "cv-journey" /
                                                          "testdata" / "everything.toml"));
  EXPECT_EQ(journey->typed_values,
            (std::vector<TypedValue>{{R"({ css: "#input" })", 4, 10},
                                     {R"({ css: "#input-prefilled" })", 10, 11},
                                     {R"({ css: "#select" })", 7, 19}}));
  EXPECT_EQ(std::vector<std::string>(journey->notes.begin(), journey->notes.begin() + 4),
            (std::vector<std::string>{"step 12: hover is not converted", "step 13: waitForExpression is not converted",
                                      "step 14: waitForElement conditions not converted (count)",
                                      "the recording has no assertions: a waitFor on the last page's main heading "
                                      "was added; name it and add assertions"}));
  EXPECT_EQ(journey->notes.size(), 6u);
  EXPECT_EQ(journey->dropped_passwords, 0u);
}

// Recordings written inline in upstream's tests, and the inputs its parser
// rejects: each imports or is refused with one of the import's messages.
TEST(ChromeRecordings, UpstreamTestRecordingsImportOrAreRefused) {
  const auto dir = recordings_dir();
  int recordings = 0, imported = 0;
  std::vector<ImportedJourney> written;
  auto run = [&](const Json& recording, const std::string& where, bool counted) {
    auto journey = import_chrome_recording({"t", "web", std::nullopt, std::nullopt}, recording, {});
    if (journey) {
      imported += counted;
      written.push_back(std::move(*journey));
      return;
    }
    const std::string text = journey.error().text();
    EXPECT_TRUE(text == "invalid recording: no steps" || text == "invalid recording: the recording has no navigate step")
        << where << ": " << text;
  };
  for (const auto& entry : fs::directory_iterator(dir / "from-tests")) {
    const Json file = read_json(entry.path());
    if (!file.is_array()) continue;
    for (const Json& e : file) {
      if (e.contains("recording")) {
        ++recordings;
        run(e.at("recording"), e.at("source").get<std::string>(), true);
      } else if (e.contains("input")) {
        run(e.at("input"), e.at("source").get<std::string>(), false);
      }
    }
  }
  EXPECT_EQ(recordings, 83);
  // The 34 with a navigate step that has a string url.
  EXPECT_EQ(imported, 34);
  expect_tomllib_reads_back(written);
}

}  // namespace chrome_recordings_test
}  // namespace cv::journey
