// The journey commands' local pieces: viewport arguments, names taken from
// answers, spec-tree paths of journey files, try result directories and
// screenshots.
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "cv-commands/arg_helpers.hpp"
#include "cv-commands/cmds/journey.hpp"
#include "cv-commands/workcopy/file_ops.hpp"
#include "cv-core/json_text.hpp"
#include "cv-core/text.hpp"
#include "support/fake_transport.hpp"
#include "support/json.hpp"
#include "support/temp_dir.hpp"
#include "support/view_context.hpp"

namespace cv::commands {
namespace cmds_journey_files_test {

namespace fs = std::filesystem;
using cv::testing::json_value;
using cv::testing::TempDir;

// Every regular file below `dir` (links as "-> target"), by relative path.
std::map<std::string, std::string> files_below(const fs::path& dir) {
  std::map<std::string, std::string> out;
  // The iterator does not descend into linked directories, and a link is recorded by its target
  // instead of being read through, so a test can tell a replaced file from a followed link.
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    std::string rel = e.path().lexically_relative(dir).string();
    // Directories get no entry of their own; only links and regular files are recorded.
    if (e.is_symlink())
      out[rel] = "-> " + fs::read_symlink(e.path()).string();
    else if (e.is_regular_file())
      out[rel] = cv::testing::read_whole_file(e.path());
  }
  return out;
}

// Stands in for the base64 decoder: the text itself, except that a text
// beginning with "!" fails as a decoder fault would.
core::Result<std::string> stand_in_decode(std::string_view text) {
  // The error text matches the decoder's "{kind} at {position}" form; any other text comes back
  // unchanged, so a part's "data" is exactly the bytes written.
  if (text.starts_with('!')) return core::fail("invalid symbol at 0");
  return std::string(text);
}

TEST(JourneyViewport, Arguments) {
  // "4294967295x1" is the largest width accepted. "0x0" shows that zero is allowed, and the last
  // case has non-ASCII spaces trimmed around both numbers.
  const std::pair<const char*, std::pair<std::uint32_t, std::uint32_t>> good[] = {
      {"1280x800", {1280, 800}},     {"1280X800", {1280, 800}},  {"+1280x+800", {1280, 800}},
      {"1280 x 800", {1280, 800}},   {"0x0", {0, 0}},            {"4294967295x1", {4294967295u, 1}},
      {"\u00a0" "7\tx 8\u3000", {7, 8}},
  };
  for (const auto& [text, size] : good) {
    auto got = parse_viewport_arg(text);
    ASSERT_TRUE(got) << text << ": " << got.error().full();
    EXPECT_EQ(*got, (core::Json{{"width", size.first}, {"height", size.second}})) << text;
  }
  // Each bad case fails a different step: "12 80x800" has inner space, "1e3x1" is not digits,
  // "4294967296x1" and "99999999999x1" are over 32 bits, and "0x10x" splits at its first x,
  // leaving height "10x".
  for (const char* text : {"1280x", "x800", "1280*800", "-1x5", "1280x800x2", "12 80x800", "99999999999x1",
                           "4294967296x1", "", "+x1", "++1x1", "1e3x1", "0x10x"}) {
    auto got = parse_viewport_arg(text);
    ASSERT_FALSE(got) << text;
    // Every failure is a usage error with one message, which quotes the whole argument.
    EXPECT_TRUE(core::is_usage_error(got.error())) << text;
    EXPECT_EQ(got.error().full(), fmt::format("--viewport {}: expected WIDTHxHEIGHT", core::quote_text(text)));
  }
}

TEST(JourneyAnswerNames, LastComponentOnly) {
  // Both "/" and "\" separate components and only the last one counts, so "a/." gives "a" and
  // "x//" gives "x". An empty result, "." or ".." gives nullopt, meaning the part is skipped, not
  // refused.
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"../../etc/passwd", "passwd"},
      {"..", std::nullopt},
      {".", std::nullopt},
      {"a/.", "a"},
      {"a/..", std::nullopt},
      {"steps/3/snapshot.json", "snapshot.json"},
      {"..\\..\\win.ini", "win.ini"},
      {"/", std::nullopt},
      {"x//", "x"},
      {"", std::nullopt},
      {"result.json", "result.json"},
      {"caf\u00e9 \u6771\u4eac.zip", "caf\u00e9 \u6771\u4eac.zip"},
  };
  for (const auto& [name, want] : cases) {
    auto got = answer_file_name(name);
    ASSERT_TRUE(got) << name;
    EXPECT_EQ(*got, want) << name;
  }
  // A NUL byte is the one case here that fails instead of giving a name.
  auto nul = answer_file_name(std::string_view("a\0b", 3));
  ASSERT_FALSE(nul);
  EXPECT_EQ(nul.error().full(), "the file name \"a\\0b\" holds a NUL byte");
}

// A name the server chose never makes a hidden or deceptive file: one that
// begins with "." or holds what the one rule escapes is refused, also when
// it is the last element of a longer path.
TEST(JourneyAnswerNames, HiddenAndDeceptiveNamesAreRefused) {
  const std::string hidden = "it would make a hidden file";
  const std::string unshown = "it holds characters that do not show as they are";
  // The hidden check covers the last component even under a longer path ("..authorized_keys") and
  // also "...", while ".." alone is a skip. Bidi marks, escape sequences, zero-width spaces,
  // invalid UTF-8 (shown as U+FFFD) and newlines are all refused.
  const std::pair<std::string_view, std::string> cases[] = {
      {".bash_profile", "\".bash_profile\" is refused: " + hidden},
      {"../../home/op/.ssh/..authorized_keys", "\"..authorized_keys\" is refused: " + hidden},
      {"...", "\"...\" is refused: " + hidden},
      {"report\u202egpj.exe", "\"report\\u{202e}gpj.exe\" is refused: " + unshown},
      {"b\x1b[2J.zip", "\"b\\u{1b}[2J.zip\" is refused: " + unshown},
      {"a\u200bb.zip", "\"a\\u{200b}b.zip\" is refused: " + unshown},
      {"x\xff.bin", "\"x\ufffd.bin\" is refused: " + unshown},
      {"two\nlines", "\"two\\nlines\" is refused: " + unshown},
  };
  for (const auto& [name, error] : cases) {
    auto got = answer_file_name(name);
    ASSERT_FALSE(got) << name;
    // Every refusal names the text after "the server's file name", as it is shown escaped.
    EXPECT_EQ(got.error().full(), "the server's file name " + error) << name;
  }
}

TEST(JourneyAnswerNames, RunEvidence) {
  // A kind holding a separator, whether "../../x" or "a\b", becomes "evidence"; a kind that is not
  // a string (7) does too, and a media type not matched whole gives "bin".
  const std::pair<const char*, const char*> cases[] = {
      {R"({"idx":2,"kind":"screenshot","media_type":"image/png"})", "2-screenshot.png"},
      {R"({"idx":1,"media_type":"text/html; charset=utf-8"})", "1-evidence.bin"},
      {R"({"idx":3,"kind":"../../x","media_type":"image/jpeg"})", "3-evidence.jpg"},
      {R"({"idx":4,"kind":"a\\b","media_type":"text/plain"})", "4-evidence.txt"},
      {R"({"idx":5,"kind":"..","media_type":"application/json"})", "5-...json"},
      {R"({"idx":"6","kind":7,"media_type":"TEXT/HTML"})", "0-evidence.bin"},
      {R"({"idx":1.5,"media_type":"text/html"})", "0-evidence.html"},
      {R"({"idx":-9223372036854775808})", "-9223372036854775808-evidence.bin"},
      {R"({"idx":9223372036854775808})", "0-evidence.bin"},
      {R"(3)", "0-evidence.bin"},
  };
  for (const auto& [entry, want] : cases) {
    auto got = run_evidence_file_name(json_value(entry));
    ASSERT_TRUE(got) << entry;
    EXPECT_EQ(*got, want) << entry;
  }
  // A NUL byte in the kind fails instead of being replaced.
  EXPECT_FALSE(run_evidence_file_name(core::Json{{"kind", std::string("a\0b", 3)}}));
  auto bidi = run_evidence_file_name(json_value(R"({"idx":1,"kind":"shot\u202egnp","media_type":"text/plain"})"));
  ASSERT_FALSE(bidi);
  EXPECT_EQ(bidi.error().full(),
            "the server's file name \"1-shot\\u{202e}gnp.txt\" is refused: it holds characters that do not show as "
            "they are");
}

TEST(JourneyFiles, SpecTreePath) {
  // The working copy's root is /w; the cases cover files inside it, absolute paths into it, and
  // paths leaving it.
  const WorkingCopy wc{"/w", {}};
  struct Case {
    bool in_copy;
    const char* cwd;
    const char* file;
    const char* want;
  };
  // Outside a copy only the last name counts: "deep/dir/checkout.toml" gives
  // "journeys/checkout.toml". Inside one, "./" and ".." are normalised first, and a path outside
  // the root falls back to "journeys/".
  const Case cases[] = {
      {false, "/x", "checkout.toml", "journeys/checkout.toml"},
      {false, "/x", "deep/dir/checkout.toml", "journeys/checkout.toml"},
      {false, "/x", "..", "journeys/"},
      {false, "/x", "a/.", "journeys/a"},
      {true, "/w/layers", "a.toml", "layers/a.toml"},
      {true, "/w/layers", "../journeys/a.toml", "journeys/a.toml"},
      {true, "/w/layers", "./../journeys/./a.toml", "journeys/a.toml"},
      {true, "/w", "/w/journeys/b.toml", "journeys/b.toml"},
      {true, "/w/layers", "/elsewhere/c.toml", "journeys/c.toml"},
      {true, "/w", "../outside.toml", "journeys/outside.toml"},
  };
  for (const auto& c : cases) {
    auto got = journey_spec_path(c.in_copy ? std::optional(wc) : std::nullopt, c.cwd, c.file);
    EXPECT_EQ(got, c.want) << c.cwd << " " << c.file;
  }
}

TEST(JourneyTryEvidence, NamesStayInTheDirectory) {
  TempDir tmp;
  const fs::path out = tmp.path() / "runs" / "out";
  // Each entry tests one rule: names cut to their last component, skips for ".", "..", "" and a
  // non-object entry, "evidence" for a missing part, a non-string data or text, a part named
  // result.json, and a name given twice.
  auto answer = json_value(R"({"result":"failed","evidence":[
      {"part":"../../etc/passwd","data":"P"},
      {"part":"..","data":"D","text":"T"},
      {"part":".","data":"D"},
      {"part":"a/.","data":"A"},
      {"part":"steps/3/snapshot.json","data":"{}","text":"page text","step":3},
      {"part":"page.html","text":"only text"},
      {"part":"odd","data":5,"text":"kept"},
      {"part":"note","data":"N","text":false},
      {"data":"E"},
      {"part":"","data":"skipped"},
      "not an object",
      {"part":"result.json","data":"replaced"},
      {"part":"dup","data":"1"},
      {"part":"dup","data":"2"}]})");
  auto written = write_try_evidence(out, answer, stand_in_decode);
  ASSERT_TRUE(written) << written.error().full();
  std::vector<std::string> names;
  for (const auto& p : *written) names.push_back(p.lexically_relative(out).string());
  // Ten paths: result.json first, then one path per written file in order, so result.json appears
  // again for the part of that name and "dup" appears twice.
  EXPECT_EQ(names, (std::vector<std::string>{"result.json", "passwd", "a", "snapshot.json", "snapshot.txt", "note",
                                             "evidence", "result.json", "dup", "dup"}));
  EXPECT_EQ((*written)[0], out / "result.json");
  auto files = files_below(tmp.path());
  std::map<std::string, std::string> want_files{
      {"runs/out/passwd", "P"},        {"runs/out/a", "A"},       {"runs/out/snapshot.json", "{}"},
      {"runs/out/snapshot.txt", "page text"}, {"runs/out/note", "N"}, {"runs/out/evidence", "E"},
      {"runs/out/dup", "2"},
  };
  // result.json is checked on its own below, because the final result replaced the part of the
  // same name.
  std::string result = files["runs/out/result.json"];
  files.erase("runs/out/result.json");
  // Only seven files remain apart from result.json: "dup" holds "2", the last bytes given, and
  // nothing escaped "runs/out".
  EXPECT_EQ(files, want_files);
  // Written parts lose "data" and "text"; skipped ones keep them.
  EXPECT_EQ(json_value(result), json_value(R"({"result":"failed","evidence":[
      {"part":"../../etc/passwd"},
      {"part":"..","data":"D","text":"T"},
      {"part":".","data":"D"},
      {"part":"a/."},
      {"part":"steps/3/snapshot.json","step":3},
      {"part":"page.html","text":"only text"},
      {"part":"odd","text":"kept"},
      {"part":"note"},
      {},
      {"part":"","data":"skipped"},
      "not an object",
      {"part":"result.json"},
      {"part":"dup"},
      {"part":"dup"}]})"));
  // The file is the pretty JSON with one trailing newline.
  EXPECT_EQ(result, core::json_pretty(json_value(result)) + "\n");
}

TEST(JourneyTryEvidence, WithoutEvidenceOnlyTheResult) {
  // A null answer and an answer without evidence both give only result.json, with "evidence" added
  // as null.
  for (const char* answer : {R"({"result":"passed"})", "null"}) {
    TempDir tmp;
    auto written = write_try_evidence(tmp.path(), json_value(answer), stand_in_decode);
    ASSERT_TRUE(written) << answer;
    EXPECT_EQ(*written, std::vector<fs::path>{tmp.path() / "result.json"});
    auto files = files_below(tmp.path());
    ASSERT_EQ(files.size(), 1u);
    auto result = json_value(files["result.json"]);
    EXPECT_TRUE(result.contains("evidence") && result["evidence"].is_null()) << answer;
  }
  // Evidence that is an object or a string leaves result.json equal to the answer as given.
  for (const char* evidence : {R"({})", R"("text")"}) {
    TempDir tmp;
    auto answer = json_value(fmt::format(R"({{"evidence":{}}})", evidence));
    ASSERT_TRUE(write_try_evidence(tmp.path(), answer, stand_in_decode));
    EXPECT_EQ(json_value(tmp.read("result.json")), answer);
  }
}

TEST(JourneyTryEvidence, FailuresStopBeforeTheResult) {
  struct Case {
    const char* name;
    core::Json answer;
    const char* error;
    std::map<std::string, std::string> left;
  };
  // Decoding "b" fails after "a" was collected, so only "a" is written and "c" is never reached. A
  // hidden name fails after "a" in the same way, and the NUL and array cases write nothing.
  const Case cases[] = {
      {"a part that does not decode",
       json_value(R"({"evidence":[{"part":"a","data":"x"},{"part":"b","data":"!bad"},{"part":"c","data":"y"}]})"),
       "invalid symbol at 0",
       {{"a", "x"}}},
      {"a NUL in a name",
       core::Json{{"evidence", core::Json::array({core::Json{{"part", std::string("x\0y", 3)}, {"data", "z"}}})}},
       "the file name \"x\\0y\" holds a NUL byte",
       {}},
      {"a hidden name", json_value(R"({"evidence":[{"part":"a","data":"x"},{"part":"steps/.profile","data":"y"}]})"),
       "the server's file name \".profile\" is refused: it would make a hidden file",
       {{"a", "x"}}},
      {"an answer that is no object", json_value(R"(["a"])"),
       "the server answered with a JSON array where an object was expected", {}},
  };
  for (const auto& c : cases) {
    TempDir tmp;
    auto written = write_try_evidence(tmp.path(), c.answer, stand_in_decode);
    ASSERT_FALSE(written) << c.name;
    EXPECT_EQ(written.error().full(), c.error) << c.name;
    // The array answer fails after the directory was made, but the directory is empty, so no files
    // are listed.
    EXPECT_EQ(files_below(tmp.path()), c.left) << c.name;
  }
}

TEST(JourneyTryEvidence, LinksAreReplacedNeverFollowed) {
  TempDir tmp;
  const fs::path out = tmp.path() / "out";
  // Both "shot.png" and "result.json" start as links to "victim"; after the write, each is a plain
  // file and "victim" still reads "keep".
  const fs::path victim = tmp.write("victim", "keep");
  fs::create_directories(out);
  fs::create_symlink(victim, out / "shot.png");
  fs::create_symlink(victim, out / "result.json");
  auto answer = json_value(R"({"evidence":[{"part":"shot.png","data":"PNG"}]})");
  ASSERT_TRUE(write_try_evidence(out, answer, stand_in_decode));
  EXPECT_EQ(tmp.read("victim"), "keep");
  EXPECT_FALSE(fs::is_symlink(out / "shot.png"));
  EXPECT_EQ(tmp.read("out/shot.png"), "PNG");
  EXPECT_FALSE(fs::is_symlink(out / "result.json"));
}

TEST(JourneyTryEvidence, WriteFailuresNameTheFile) {
  TempDir tmp;
  // A directory in place of the file makes the store fail, and the error begins with "writing "
  // and the full path.
  fs::create_directories(tmp.path() / "out" / "blocked");  // a directory where a file must go
  auto answer = json_value(R"({"evidence":[{"part":"blocked","data":"x"}]})");
  auto written = write_try_evidence(tmp.path() / "out", answer, stand_in_decode);
  ASSERT_FALSE(written);
  EXPECT_TRUE(written.error().full().starts_with("writing " + (tmp.path() / "out" / "blocked").string() + ": "))
      << written.error().full();
  tmp.write("file", "");
  // Here a regular file stands where a parent directory must be made, so directory creation fails
  // and names the directory.
  auto under_file = write_try_evidence(tmp.path() / "file" / "out", json_value("{}"), stand_in_decode);
  ASSERT_FALSE(under_file);
  EXPECT_EQ(under_file.error().full(), "creating " + (tmp.path() / "file" / "out").string() + ": Not a directory (os error 20)");
}

// Counts the store's writes of single files (each flushed alone) and of
// batches (the temporaries each flush of the file system made durable).
class CountedOps final : public FileOps {
 public:
  // `flush`: the batches go to disk; a test of thousands of files leaves
  // that out.
  explicit CountedOps(bool flush = true) : flush_(flush) {}
  // Counts each file replaced and flushed on its own.
  core::Status replace_flushed(const Below& at, std::string_view bytes) override {
    ++single;
    return FileOps::replace_flushed(at, bytes);
  }
  core::Result<core::HeldTemp> write_temp(const core::Dir& dir, std::string_view bytes,
                                          const core::FileAttributes& attributes, core::Flush flush) override {
    // A temporary flushed at once counts as a single write; one whose flush is deferred waits for
    // the next sync.
    if (flush == core::Flush::now)
      ++single;
    else
      ++waiting;
    return FileOps::write_temp(dir, bytes, attributes, flush);
  }
  core::Status sync(const core::Dir& dir) override {
    // Each sync closes one batch: it records how many deferred temporaries it made durable and
    // starts the count again at zero.
    batches.push_back(std::exchange(waiting, 0));
    // With flushing off, the files are still written; only the sync call to the real store is left
    // out.
    return flush_ ? FileOps::sync(dir) : core::Status();
  }
  int single = 0;
  std::size_t waiting = 0;
  std::vector<std::size_t> batches;

 private:
  // Set once in the constructor.
  bool flush_;
};

// Every file of a try result goes out in one batch, made durable by one
// flush of the file system: two flushes per file took 21 s for 2,000 parts.
TEST(JourneyTryEvidence, OneBatchForEveryFile) {
  TempDir tmp;
  core::Json parts = core::Json::array();
  for (int i = 0; i < 200; ++i)
    parts.push_back(core::Json{{"part", fmt::format("steps/{0}/snapshot-{0}.json", i)}, {"data", "{}"}, {"text", "t"}});
  CountedOps ops;
  auto written = write_try_evidence(tmp.path() / "out", core::Json{{"evidence", parts}}, stand_in_decode, ops);
  ASSERT_TRUE(written) << written.error().full();
  EXPECT_EQ(written->size(), 401u);
  EXPECT_EQ(written->front(), tmp.path() / "out" / "result.json");
  // No file was written on its own, and one sync made all 401 durable.
  EXPECT_EQ(ops.single, 0);
  EXPECT_EQ(ops.batches, std::vector<std::size_t>{401});
  auto files = files_below(tmp.path() / "out");
  EXPECT_EQ(files.size(), 401u);
  EXPECT_EQ(files["snapshot-7.json"], "{}");
  EXPECT_EQ(files["snapshot-7.txt"], "t");
}

// A try of thousands of evidence parts is written under the common limit of
// 1,024 open files: the batch holds its temporaries in groups that fit.
TEST(JourneyTryEvidence, ThousandsOfPartsFitUnderTheOpenFileLimit) {
  TempDir tmp;
  core::Json parts = core::Json::array();
  // 1,500 parts with data and text make 3,000 files plus result.json.
  for (int i = 0; i < 1500; ++i)
    parts.push_back(core::Json{{"part", fmt::format("shot-{}.json", i)}, {"data", "{}"}, {"text", "t"}});
  // Under this limit the 3,001 temporaries cannot all be open at once, so more than one sync, one
  // per group, is expected.
  cv::testing::OpenFileLimit limit(1024);
  CountedOps ops(/*flush=*/false);
  auto written = write_try_evidence(tmp.path() / "out", core::Json{{"evidence", parts}}, stand_in_decode, ops);
  ASSERT_TRUE(written) << written.error().full();
  EXPECT_EQ(written->size(), 3001u);
  EXPECT_EQ(files_below(tmp.path() / "out").size(), 3001u);
  EXPECT_GT(ops.batches.size(), 1u) << "more than one group";
}

// A run's evidence is downloaded one entry after the other and written as
// one batch; a failed download ends it, and what came before is written.
TEST(JourneyRunEvidence, DownloadedInTurnWrittenAsOneBatch) {
  // Each entry has its own idx, so the files are "0-shot.png", "1-shot.png", and so on.
  auto evidence_of = [](int entries) {
    core::Json evidence = core::Json::array();
    for (int i = 0; i < entries; ++i)
      evidence.push_back(core::Json{{"idx", i}, {"kind", "shot"}, {"media_type", "image/png"}});
    return core::Json{{"evidence", std::move(evidence)}};
  };
  struct Run {
    TempDir tmp;
    std::shared_ptr<cv::testing::FakeTransport> transport = std::make_shared<cv::testing::FakeTransport>();
    testing::CapturedContext captured;
    CountedOps ops;
    Run() { captured.ctx.transport = transport; }
  };
  Run whole;
  // The replies are queued in order, and each request takes the next one.
  for (int i = 0; i < 100; ++i) whole.transport->reply(200, fmt::format("PNG{}", i));
  auto written = download_run_evidence(whole.captured.ctx, "r-1", evidence_of(100), whole.tmp.path(), whole.ops);
  ASSERT_TRUE(written) << written.error().full();
  ASSERT_EQ(written->size(), 100u);
  EXPECT_EQ((*written)[42], whole.tmp.path() / "42-shot.png");
  EXPECT_EQ(whole.transport->requests.size(), 100u);
  EXPECT_EQ(whole.transport->request_lines()[42], "GET /api/v1/journey-runs/r-1/evidence/42");
  EXPECT_EQ(whole.ops.single, 0);
  // 100 small files stay far under 64 MiB, so they form one batch at the end.
  EXPECT_EQ(whole.ops.batches, std::vector<std::size_t>{100});
  EXPECT_EQ(whole.tmp.read("42-shot.png"), "PNG42");

  Run cut;
  // The third reply is a 404, so the fourth entry is never requested, and the error text is built
  // from the reply's "title".
  cut.transport->reply(200, "A").reply(200, "B").reply(404, R"({"title":"Not Found"})");
  auto failed = download_run_evidence(cut.captured.ctx, "r-1", evidence_of(4), cut.tmp.path(), cut.ops);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().full(), "404 Not Found");
  EXPECT_EQ(cut.transport->requests.size(), 3u);
  // One batch of the two files downloaded before the failure.
  EXPECT_EQ(cut.ops.batches, std::vector<std::size_t>{2});
  EXPECT_EQ(files_below(cut.tmp.path()), (std::map<std::string, std::string>{{"0-shot.png", "A"}, {"1-shot.png", "B"}}));
}

// Directories made for results get 0755 narrowed by the umask: under 000
// they were 0777, under 077 0755. One that exists is left as it is.
TEST(JourneyTryEvidence, DirectoriesGetTheUsualModeNarrowedByTheUmask) {
  // The modes expected are 0755 under umask 0 and 022, and 0700 under 077.
  for (mode_t bits : {mode_t{0}, mode_t{0022}, mode_t{0077}}) {
    cv::testing::UmaskGuard guard(bits);
    TempDir tmp;
    ASSERT_TRUE(write_try_evidence(tmp.path() / "a" / "b", json_value("{}"), stand_in_decode));
    for (const char* made : {"a", "a/b"}) {
      struct stat st {};
      ASSERT_EQ(::stat((tmp.path() / made).c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0755u & ~bits) << made << " under umask " << bits;
    }
    struct stat st {};
    ASSERT_EQ(::stat(tmp.path().c_str(), &st), 0);
    // The existing temporary directory keeps its own mode of 0700.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
  }
}

TEST(JourneyScreenshot, TakenOutAlwaysWrittenOnRequest) {
  TempDir tmp;
  testing::CapturedContext captured;
  captured.ctx.cwd = tmp.path();
  struct Case {
    const char* name;
    const char* answer;
    std::optional<fs::path> path;
    std::optional<std::string> written;  // relative to the directory
    const char* left;                    // the answer afterwards
  };
  // A path is given in four cases, but only the second writes a file; each case also shows the
  // answer after "screenshot" was removed.
  const Case cases[] = {
      {"no option: nothing written", R"({"result":"passed","screenshot":"PNG"})", std::nullopt, std::nullopt,
       R"({"result":"passed"})"},
      {"a missing parent is made", R"({"screenshot":"PNG","url":"u"})", "shots/a.png", "shots/a.png", R"({"url":"u"})"},
      {"no screenshot in the answer", R"({"url":"u"})", "b.png", std::nullopt, R"({"url":"u"})"},
      {"a screenshot that is no text", R"({"screenshot":7})", "c.png", std::nullopt, R"({})"},
      {"an answer that is no object", R"(["screenshot"])", "d.png", std::nullopt, R"(["screenshot"])"},
  };
  for (const auto& c : cases) {
    core::Json answer = json_value(c.answer);
    auto got = save_screenshot(captured.ctx, answer, c.path, stand_in_decode);
    ASSERT_TRUE(got) << c.name;
    EXPECT_EQ(answer, json_value(c.left)) << c.name;
    if (c.written) {
      EXPECT_EQ(*got, std::optional(tmp.path() / *c.written)) << c.name;
      EXPECT_EQ(tmp.read(*c.written), "PNG") << c.name;
    } else {
      EXPECT_EQ(*got, std::nullopt) << c.name;
    }
  }
  // Files that were not written must not exist either, even though a path was asked for.
  EXPECT_FALSE(fs::exists(tmp.path() / "b.png"));
  EXPECT_FALSE(fs::exists(tmp.path() / "c.png"));

  core::Json bad = json_value(R"({"screenshot":"!bad"})");
  // The decoding failure comes after "later" was made, so the directory exists without the file.
  auto failed = save_screenshot(captured.ctx, bad, fs::path("later/e.png"), stand_in_decode);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().full(), "invalid symbol at 0");
  EXPECT_TRUE(fs::is_directory(tmp.path() / "later"));
  EXPECT_FALSE(fs::exists(tmp.path() / "later" / "e.png"));
}

TEST(JourneyExitCode, OnlyPassedIsZero) {
  // Only the exact string "passed" gives 0: case, trailing space, a non-string result, a string
  // answer and null all give 3.
  const std::pair<const char*, int> cases[] = {
      {R"({"result":"passed"})", 0}, {R"({"result":"Passed"})", 3}, {R"({"result":"passed "})", 3},
      {R"({"result":"failed"})", 3}, {R"({})", 3},                  {R"({"result":true})", 3},
      {R"("passed")", 3},             {"null", 3},
  };
  for (const auto& [answer, want] : cases) EXPECT_EQ(journey_result_exit_code(json_value(answer)), want) << answer;
}

}  // namespace cmds_journey_files_test
}  // namespace cv::commands
