// Canonical texts read back by two readers, ours and python3's tomllib, to
// exactly the values written: integers apart from floats, the sign of -0.0,
// strings byte for byte. Inputs are the valid TOML 1.0.0 files of the
// toml-test suite (without date-times, nan or inf), placed as a Layer's spec
// and as one instance's options, and documents of the writer's own forms.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "cv-core/toml.hpp"
#include "cv-spec/canonical.hpp"
#include "support/json.hpp"
#include "support/temp_dir.hpp"

namespace cv::spec {
namespace canonical_roundtrip_test {

using core::Json;
namespace toml = core::toml;

// Binary mode keeps the file's bytes unchanged.
std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A toml-test leaf is an object of exactly the string members "type" and "value"; any table shaped
// like that is taken as a leaf too.
bool is_tagged(const Json& j) {
  return j.is_object() && j.size() == 2 && j.contains("type") && j.contains("value") && j["type"].is_string() &&
         j["value"].is_string();
}

// Whether a tagged value holds something the JSON form cannot: date-times,
// nan or inf.
bool has_unwritable(const Json& tagged) {
  if (is_tagged(tagged)) {
    const std::string& type = tagged["type"].get_ref<const std::string&>();
    const std::string& text = tagged["value"].get_ref<const std::string&>();
    // The prefix test covers every tagged type whose name begins with "date" or "time".
    if (type.starts_with("date") || type.starts_with("time")) return true;
    // A substring search, so signed forms such as "-inf" or "+nan" match as well.
    return type == "float" && (text.find("nan") != std::string::npos || text.find("inf") != std::string::npos);
  }
  if (tagged.is_array() || tagged.is_object())
    for (const auto& v : tagged)
      if (has_unwritable(v)) return true;
  return false;
}

// The plain value of a value in the tagged notation of toml-test.
Json untag(const Json& tagged) {
  // A leaf becomes a plain JSON scalar typed by its tag, and arrays and tables are rebuilt element
  // by element.
  if (is_tagged(tagged)) {
    const std::string& type = tagged["type"].get_ref<const std::string&>();
    const std::string& text = tagged["value"].get_ref<const std::string&>();
    if (type == "integer") {
      std::int64_t v = 0;
      // The value text is read as a signed 64-bit decimal.
      std::from_chars(text.data(), text.data() + text.size(), v);
      return Json(v);
    }
    // strtod keeps the sign of "-0.0", which difference later checks bit for bit.
    if (type == "float") return Json(std::strtod(text.c_str(), nullptr));
    if (type == "bool") return Json(text == "true");
    // Every other tag, string included, becomes the value text itself.
    return Json(text);
  }
  if (tagged.is_array()) {
    Json out = Json::array();
    for (const auto& v : tagged) out.push_back(untag(v));
    return out;
  }
  Json out = Json::object();
  for (auto it = tagged.begin(); it != tagged.end(); ++it) out[it.key()] = untag(*it);
  return out;
}

// Declared ahead so the table and value overloads can call each other.
Json from_toml(const toml::Value& v);

Json from_toml(const toml::Table& t) {
  Json out = Json::object();
  for (const toml::Entry& e : t) out[e.key] = from_toml(e.value);
  return out;
}

// Turns our parser's tree into the same JSON shapes that untag gives, so difference can compare
// the two readers alike.
Json from_toml(const toml::Value& v) {
  switch (v.type()) {
    case toml::Type::string: return Json(v.as_string());
    case toml::Type::integer: return Json(v.as_integer());
    case toml::Type::floating: return Json(v.as_float());
    case toml::Type::boolean: return Json(v.as_boolean());
    case toml::Type::datetime: return Json(toml::datetime_text(v.as_datetime()));
    case toml::Type::array: {
      Json out = Json::array();
      for (const auto& e : v.as_array()) out.push_back(from_toml(e));
      return out;
    }
    case toml::Type::table: return from_toml(v.as_table());
  }
  // Reached only for a type the switch does not list, and gives null.
  return {};
}

// Typed equality: an integer never equals a float, floats compare by their
// bits; a written null reads back as the empty string. Empty when equal.
std::string difference(const Json& want, const Json& got, const std::string& path = "") {
  // The writer writes null as "" (see CanonicalValue.Forms), so an expected null matches only an
  // empty string.
  if (want.is_null()) return got == Json("") ? "" : path + ": null not read as \"\"";
  // Signed and unsigned integers count as one class, so a value matches whichever storage the
  // reader chose.
  if (want.is_number_integer() || want.is_number_unsigned()) {
    if (!(got.is_number_integer() || got.is_number_unsigned())) return path + ": not an integer";
    return want == got ? "" : path + ": integer differs";
  }
  if (want.is_number_float()) {
    if (!got.is_number_float()) return path + ": not a float";
    const double a = want.get<double>(), b = got.get<double>();
    // Comparing the bytes tells -0.0 from 0.0 and needs exact equality.
    return std::memcmp(&a, &b, sizeof a) == 0 ? "" : path + ": float differs";
  }
  if (want.type() != got.type()) return path + ": kind differs";
  if (want.is_array()) {
    if (want.size() != got.size()) return path + ": length differs";
    for (std::size_t i = 0; i < want.size(); ++i)
      if (auto d = difference(want[i], got[i], path + "[" + std::to_string(i) + "]"); !d.empty()) return d;
    return "";
  }
  if (want.is_object()) {
    // Equal sizes plus every expected key found means the two key sets are the same.
    if (want.size() != got.size()) return path + ": keys differ";
    for (auto it = want.begin(); it != want.end(); ++it) {
      auto g = got.find(it.key());
      if (g == got.end()) return path + ": missing " + it.key();
      // Paths grow as ".key" and "[i]", so a message names the first differing leaf.
      if (auto d = difference(*it, *g, path + "." + it.key()); !d.empty()) return d;
    }
    return "";
  }
  return want == got ? "" : path + ": value differs";
}

// A canonical text, what it was written from and what it must read back as.
struct Written {
  // name labels failures, text is the canonical TOML, and want is the value it must read back as.
  std::string name;
  std::string text;
  Json want;
};

// Wraps a spec value as a Layer document with empty metadata, the shape write_canonical_toml
// writes.
Json layer(Json spec) {
  Json doc = Json::object();
  doc["apiVersion"] = "v1";
  doc["kind"] = "Layer";
  doc["metadata"] = Json::object();
  doc["spec"] = std::move(spec);
  return doc;
}

// Each value gives three checks: the whole value as the spec, the value as the options of an
// instance whose key holds a dot, and each top-level member alone. A writer that returns nothing
// throws from value() and fails the test.
void add_document(std::vector<Written>& out, const std::string& name, const Json& value) {
  Json as_spec = layer(value);
  out.push_back({name + " as spec", write_canonical_toml(as_spec, core::SpecKind::Layer, {}).value(), as_spec});
  Json options = Json::object();
  options["instances"]["inputs.x"]["options"] = value;
  Json as_options = layer(std::move(options));
  out.push_back({name + " as options", write_canonical_toml(as_options, core::SpecKind::Layer, {}).value(), as_options});
  for (auto it = value.begin(); it != value.end(); ++it) {
    Json v = Json::object();
    v["v"] = *it;
    // The member checks go through write_canonical_value alone, so a value is also tested in its
    // inline form.
    out.push_back({name + " value " + it.key(), "v = " + write_canonical_value(*it) + "\n", v});
  }
}

// Documents of the writer's own forms: reference tables, params, compact
// tables at their limits, multi-line strings inside inline tables, nulls.
const char* const own_documents[] = {
    R"({"params": {"a": {"type": "string", "description": "x\ny"}, "e": {}, "l": {"type": "string",
        "description": "0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123"}},
        "uses": {"u": {"with": {"a": {"param": "p", "format": "f"}, "b": [{"targets": "t", "where": "w"}]}}},
        "stages": [{"name": "s", "windows": [], "selector": {}}, {"approval": {"x": null}}],
        "nums": [0, -0.0, 1e21, 5e-324, 1.7976931348623157e308, -9223372036854775808, 9223372036854775807],
        "strs": ["'", "a'''b\nc", "tab\t\n", "\u0085\u007f\r", "\\ \"", "é\n✓'x"],
        "matchExpressions": [{"key": "k", "values": ["a"]}], "labels": {"a.b/c": "d"}})",
    R"({"deep": {"a": {"b": {"c": {"d": [{"e": {"f": 1}}, {"g": [{"h": {}}]}]}}}}, "": {"": {"": 1}}})",
};

// What python3's tomllib reads from each file, one tagged JSON line per file.
constexpr const char* tomllib_reader = R"(import json, sys, tomllib
def tag(v):
    if isinstance(v, bool): return {"type": "bool", "value": "true" if v else "false"}
    if isinstance(v, int): return {"type": "integer", "value": str(v)}
    if isinstance(v, float): return {"type": "float", "value": repr(v)}
    if isinstance(v, str): return {"type": "string", "value": v}
    if isinstance(v, list): return [tag(x) for x in v]
    if isinstance(v, dict): return {k: tag(x) for k, x in v.items()}
    return {"type": "other", "value": str(v)}
for name in open(sys.argv[1], encoding="utf-8").read().splitlines():
    try:
        with open(name, "rb") as f: line = json.dumps(tag(tomllib.load(f)), ensure_ascii=False)
    except Exception as e:
        line = json.dumps({"error": str(e)})
    sys.stdout.buffer.write(line.encode("utf-8") + b"\n")
)";

// Our reader checks each text first. Then all texts go through one python3 process.
void check_both_readers(const std::vector<Written>& texts) {
  for (const Written& w : texts) {
    auto doc = toml::parse(w.text);
    if (!doc) {
      ADD_FAILURE() << w.name << ": our reader: " << doc.error().message << "\n" << w.text;
      continue;
    }
    EXPECT_EQ(difference(w.want, from_toml(doc->root)), "") << w.name << "\n" << w.text;
  }
  // The skip comes after our reader's checks, so those still count when python3 or tomllib is
  // absent.
  if (std::system("python3 -c 'import tomllib' >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "python3 with tomllib absent (scripts/setup installs it)";
  }
  cv::testing::TempDir dir;
  std::string list;
  // Files are numbered by index and listed one per line. The script prints one line per listed
  // file in that order, which the reading loop below relies on.
  for (std::size_t i = 0; i < texts.size(); ++i)
    list += dir.write(std::to_string(i) + ".toml", texts[i].text).string() + "\n";
  dir.write("list", list);
  dir.write("read.py", tomllib_reader);
  const std::string command = "python3 " + (dir.path() / "read.py").string() + " " + (dir.path() / "list").string() +
                              " > " + (dir.path() / "out").string();
  // A script crash, as opposed to one file that fails to load, stops the test here.
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::istringstream out(dir.read("out"));
  std::string line;
  for (const Written& w : texts) {
    ASSERT_TRUE(std::getline(out, line)) << "tomllib output ends before " << w.name;
    const Json got = cv::testing::json_value(line);
    // On an exception the script prints an error object instead of a value.
    if (got.contains("error")) {
      ADD_FAILURE() << w.name << ": tomllib: " << got["error"] << "\n" << w.text;
      continue;
    }
    EXPECT_EQ(difference(w.want, untag(got)), "") << w.name << " (tomllib)\n" << w.text;
  }
}

// Runs every document of own_documents through both readers in all three placements.
TEST(CanonicalRoundTrip, OwnForms) {
  std::vector<Written> texts;
  for (std::size_t i = 0; i < std::size(own_documents); ++i)
    add_document(texts, "document " + std::to_string(i), cv::testing::json_value(own_documents[i]));
  check_both_readers(texts);
}

// The suite's expected JSON files are the inputs: their tagged values are untagged and written by
// our writer, and the suite's TOML files are not read.
TEST(CanonicalRoundTrip, TomlTestSuite) {
  const auto tests = cv::testing::upstream_data("toml-test/tests");
  std::ifstream list(tests / "files-toml-1.0.0");
  ASSERT_TRUE(list.is_open()) << tests / "files-toml-1.0.0";
  std::vector<Written> texts;
  std::string line;
  int files = 0;
  while (std::getline(list, line)) {
    // Only entries for valid cases with their JSON expectation are used.
    if (!line.starts_with("valid/") || !line.ends_with(".json")) continue;
    const Json tagged = cv::testing::json_value(slurp(tests / line));
    // Values with date-times, nan or inf are left out, since the JSON form cannot hold them.
    if (has_unwritable(tagged)) continue;
    ++files;
    add_document(texts, line, untag(tagged));
  }
  // The count guards against a list that quietly yields almost no files.
  EXPECT_GT(files, 100);
  check_both_readers(texts);
}

}  // namespace canonical_roundtrip_test
}  // namespace cv::spec
