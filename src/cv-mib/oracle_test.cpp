// Both module sets of the conformance data compiled in one run each, against
// smidump's identifiers and row indexes (scripts/gen-mib-oracle), with the
// known differences of testdata/known-differences.txt; and their Telegraf
// options read back by Python's tomllib.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <fmt/ranges.h>

#include "cv-core/json_text.hpp"
#include "cv-core/toml.hpp"
#include "cv-mib/compile.hpp"
#include "cv-mib/snmp_options.hpp"
#include "support/temp_dir.hpp"
#include "support/mib_files.hpp"

namespace cv::mib {
namespace oracle_test {

namespace fs = std::filesystem;

// Holds the checked-in expectations: known-differences.txt, one oracle directory per set, and the
// Python reader of the options.
fs::path mib_testdata() { return cv::testing::source_dir() / "src/cv-mib/testdata"; }

// Binary mode passes the bytes through unchanged, line ends and non-ASCII bytes included, so
// decoding is left to utf8_lossy as the command does.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Splits each remaining line at runs of white space, so "npm  A-MIB  x only-ours" gives four
// fields. Blank lines and lines starting with '#' are dropped, and joined later rebuilds a line
// with single spaces.
std::vector<std::vector<std::string>> read_lines(const fs::path& path) {
  std::vector<std::vector<std::string>> out;
  std::istringstream in(read_file(path));
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line.starts_with('#')) continue;
    std::istringstream words(line);
    std::vector<std::string> fields;
    for (std::string w; words >> w;) fields.push_back(w);
    out.push_back(std::move(fields));
  }
  return out;
}

// The MIB files of a set, by name, as the command reads them.
std::vector<MibFile> set_files(const fs::path& dir) {
  std::vector<fs::path> paths;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".mib" || e.path().extension() == ".txt") paths.push_back(e.path());
  // directory_iterator yields entries in no set order; sorting by path hands the files to the
  // compiler in the same order on every run.
  std::sort(paths.begin(), paths.end());
  std::vector<MibFile> files;
  for (const auto& p : paths) files.push_back({p.filename().string(), core::utf8_lossy(read_file(p))});
  return files;
}

// Maps smidump's group, compliance and capabilities to "conformance" before the comparison with
// mib_object_kind_text; any other kind passes unchanged.
std::string smidump_kind(const std::string& kind) {
  if (kind == "group" || kind == "compliance" || kind == "capabilities") return "conformance";
  return kind;
}

// Joins words from index `from` on with single spaces, giving an empty string when `from` is at or
// past the end; joined({"A-MIB", "fooEntry", "fooIndex", "fooName"}, 2) is "fooIndex fooName".
std::string joined(const std::vector<std::string>& words, std::size_t from = 0) {
  std::string out;
  for (std::size_t k = from; k < words.size(); ++k) out += (out.empty() ? "" : " ") + words[k];
  return out;
}

// Every difference from smidump: kind differences counted per module and
// pair of kinds, the others one line each.
std::set<std::string> differences(const std::string& set, const MibCompilation& c, const fs::path& oracle) {
  // Objects keyed by module and name; a key that occurs twice keeps the later object.
  std::map<std::pair<std::string, std::string>, const MibObject*> ours;
  for (const auto& o : c.objects) ours[{o.module, o.name}] = &o;
  std::set<std::pair<std::string, std::string>> theirs;
  std::map<std::string, int> kind_counts;
  std::set<std::string> out;
  // Each identifiers.txt line holds module, name, smidump kind and OID; a name the compilation
  // lacks is reported once and not compared further.
  for (const auto& f : read_lines(oracle / "identifiers.txt")) {
    theirs.insert({f[0], f[1]});
    auto it = ours.find({f[0], f[1]});
    if (it == ours.end()) {
      out.insert(fmt::format("{} {} {} only-smidump", set, f[0], f[1]));
      continue;
    }
    if (it->second->oid != f[3]) out.insert(fmt::format("{} {} {} oid {} {}", set, f[0], f[1], it->second->oid, f[3]));
    const std::string kind(mib_object_kind_text(it->second->kind));
    // Kind mismatches are counted rather than listed: three objects of one module with the same
    // pair of kinds become the single line "<set> <module> kind <ours> <theirs> 3".
    if (kind != smidump_kind(f[2])) ++kind_counts[fmt::format("{} {} kind {} {}", set, f[0], kind, f[2])];
  }
  for (const auto& [key, count] : kind_counts) out.insert(fmt::format("{} {}", key, count));
  for (const auto& [key, o] : ours)
    if (!theirs.contains(key)) out.insert(fmt::format("{} {} {} only-ours", set, key.first, key.second));
  // Each rows.txt line holds module, name and then the index names; a row whose object the
  // compilation lacks is skipped, and indexes are compared as space-joined text.
  for (const auto& f : read_lines(oracle / "rows.txt")) {
    auto it = ours.find({f[0], f[1]});
    if (it == ours.end()) continue;
    if (joined(it->second->index) != joined(f, 2))
      out.insert(fmt::format("{} {} {} index [{}] [{}]", set, f[0], f[1], joined(it->second->index), joined(f, 2)));
  }
  return out;
}

// Both directions are checked, so a difference missing from known-differences.txt and a listed
// line that no longer occurs each fail the test.
TEST(MibOracle, BothSetsAgreeWithSmidumpButForTheListedCases) {
  const fs::path mibs = cv::testing::upstream_data("mib");
  const fs::path testdata = mib_testdata();
  std::set<std::string> expected;
  for (const auto& f : read_lines(testdata / "known-differences.txt")) expected.insert(joined(f));
  std::set<std::string> found;
  for (const std::string set : {"npm", "net-snmp"}) {
    const auto files = set_files(mibs / set);
    const MibCompilation c = cv::testing::compile_mib_files(files);
    // A floor on the object count, reported with the set's name, so a set that compiles to almost
    // nothing fails here.
    EXPECT_GT(c.objects.size(), 500u) << set;
    // Every line starts with the set's name, so the lines of both sets merge without colliding.
    found.merge(differences(set, c, testdata / set));
  }
  std::vector<std::string> unlisted, gone;
  std::set_difference(found.begin(), found.end(), expected.begin(), expected.end(), std::back_inserter(unlisted));
  std::set_difference(expected.begin(), expected.end(), found.begin(), found.end(), std::back_inserter(gone));
  EXPECT_TRUE(unlisted.empty()) << "differences not listed:\n" << fmt::format("{}", fmt::join(unlisted, "\n"));
  EXPECT_TRUE(gone.empty()) << "listed differences that no longer differ:\n" << fmt::format("{}", fmt::join(gone, "\n"));
}

// The options of every table of a set, read by our TOML reader and by
// Python's tomllib into the layout the SNMP input expects.
TEST(MibOracle, OptionsOfEveryTableAreValidToml) {
  const fs::path mibs = cv::testing::upstream_data("mib");
  // Without python3 or its tomllib module, the second reading is skipped and only the C++ TOML
  // reader checks the options.
  const bool python = std::system("python3 -c 'import tomllib' >/dev/null 2>&1") == 0;
  cv::testing::TempDir tmp;
  for (const std::string set : {"npm", "net-snmp"}) {
    const auto files = set_files(mibs / set);
    const MibCompilation c = cv::testing::compile_mib_files(files);
    std::set<std::string> tables;
    // A std::set of names: tables of one name in two modules count once, and the names come out
    // sorted.
    for (const auto& o : c.objects)
      if (o.kind == MibObjectKind::table) tables.insert(o.name);
    ASSERT_GT(tables.size(), 10u);
    const std::vector<std::string> names(tables.begin(), tables.end());
    // All tables of the set are rendered together into one options document.
    auto text = render_snmp_options(c, names, "inputs.snmp");
    ASSERT_TRUE(text);
    auto doc = core::toml::parse(*text);
    ASSERT_TRUE(doc) << core::toml::error_report(*text, doc.error());
    if (!python) continue;
    const fs::path options = tmp.write(set + ".toml", *text);
    // The table names, one per line, go to the script as its second argument beside the options
    // file; a nonzero exit status fails the set.
    const fs::path expected = tmp.write(set + ".tables", fmt::format("{}\n", fmt::join(names, "\n")));
    const std::string command = fmt::format("python3 '{}' '{}' '{}'", (mib_testdata() / "read_snmp_options.py").string(),
                                            options.string(), expected.string());
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
  }
}

}  // namespace oracle_test
}  // namespace cv::mib
