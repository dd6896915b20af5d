// The shared value rules: hand-picked rows, Kubernetes' own tables and
// python3's ipaddress as oracles.
#include "cv-spec/lint/value_rules.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/json.hpp"
#include "support/temp_dir.hpp"

namespace cv::spec {
namespace value_rules_test {

// Concatenates `piece` n times, so n of zero gives the empty string; the rows use it for lengths
// on either side of a bound, such as 63 and 64 or 256 and 257.
std::string repeat(std::string_view piece, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

// 63 bytes sit on the bound and 64 fall one past it. "0ps-team" shows that a leading digit passes
// and "ops-" that a trailing hyphen does, while the two-byte UTF-8 letter fails because only ASCII
// is allowed.
TEST(ValueRules, TeamSlug) {
  const std::pair<std::string, bool> rows[] = {
      {"ops", true},          {"0ps-team", true}, {"ops-", true},  {"a", true},
      {repeat("a", 63), true}, {repeat("a", 64), false},          {"", false},
      {"-ops", false},        {"Ops", false},     {"o_ps", false}, {"o.ps", false},
      {"\xc3\xa9", false},
  };
  for (const auto& [text, ok] : rows) EXPECT_EQ(is_team_slug(text), ok) << text;
}

// Lengths count characters, not bytes: 256 two-byte letters make 512 bytes and pass, while 257
// four-byte characters fail. The refused rows cover newline, tab, DEL and the C1 character U+0085.
// U+0100 is a lead byte followed by 0x80, which must not be read as a C1 control, and U+2028 lies
// outside the control range and passes.
TEST(ValueRules, LabelValueCountsScalarValuesAndRefusesControls) {
  const std::pair<std::string, bool> rows[] = {
      {"", true},
      {repeat("v", 256), true},
      {repeat("v", 257), false},
      {repeat("\xc3\xa9", 256), true},           // 512 bytes, 256 characters
      {repeat("\xf0\x9f\x98\x80", 257), false},  // 257 characters
      {"line\nbreak", false},
      {"tab\t", false},
      {"del\x7f", false},
      {"next\xc2\x85line", false},               // U+0085
      {"\xc4\x80", true},                        // U+0100, second byte 0x80
      {"a\xe2\x80\xa8" "b", true},               // U+2028 is not a control character
  };
  for (const auto& [text, ok] : rows) EXPECT_EQ(is_valid_label_value(text), ok) << text;
}

// A lone "_" and "_x" pass, but "__" and "__x" start with the reserved double underscore; a
// hyphen, a dot, a leading digit and a non-ASCII letter each fail.
TEST(ValueRules, LabelName) {
  const std::pair<std::string, bool> rows[] = {
      {"_", true},    {"severity", true}, {"Team_2", true}, {"_x", true}, {"", false},
      {"__x", false}, {"__", false},      {"2team", false}, {"a-b", false}, {"a.b", false},
      {"\xc3\xa9", false},
  };
  for (const auto& [text, ok] : rows) EXPECT_EQ(is_label_name(text), ok) << text;
}

// A text and its expected verdict, used alone or paired with a length limit.
struct Row {
  std::string text;
  bool ok;
};

// Each row carries the `max` passed to is_dns_label: 52 bytes pass at 52 and 53 fail, and
// "metrics-export1" is 15 bytes and passes at 15, while "metrics-exporter1" is 17 and fails.
// "a--b" shows that inner double hyphens pass.
TEST(ValueRules, DnsLabelLengthsAndEdges) {
  const std::string s52(52, 'a');
  const std::vector<std::pair<Row, std::size_t>> rows = {
      {{"web-1", true}, 52},         {{s52, true}, 52},         {{s52 + "a", false}, 52},
      {{"Web", false}, 52},          {{"web_1", false}, 52},    {{"-web", false}, 52},
      {{"web-", false}, 52},         {{"", false}, 63},         {{"a--b", true}, 63},
      {{"0", true}, 63},             {{"metrics-export1", true}, 15}, {{"metrics-exporter1", false}, 15},
      {{"a.b", false}, 63},          {{"\xc3\xa4", false}, 63},
  };
  for (const auto& [row, max] : rows) EXPECT_EQ(is_dns_label(row.text, max), row.ok) << row.text << " max " << max;
}

TEST(ValueRules, DnsNameAndObjectKey) {
  // name253 joins three 63-byte labels and a 61-byte one with three dots: 189 + 61 + 3 = 253, the
  // upper bound, so one more byte fails. A 64-byte first label fails though the whole is short,
  // and a leading or trailing dot leaves an empty piece.
  const std::string label63(63, 'a');
  const std::string name253 = label63 + "." + label63 + "." + label63 + "." + std::string(61, 'b');
  ASSERT_EQ(name253.size(), 253u);
  const std::vector<Row> names = {
      {"logs.internal", true},  {"eu.prod-1", true},       {name253, true},      {name253 + "b", false},
      {label63 + "a.x", false}, {"Logs.internal", false},  {"logs..internal", false},
      {"logs.internal.", false}, {".logs", false},         {"", false},          {"fast-ssd", true},
  };
  for (const auto& row : names) EXPECT_EQ(is_dns_name(row.text), row.ok) << row.text;

  // Only the exact keys "." and ".." are refused, so "..bad" passes; 253 bytes pass and 254 fail,
  // and "/" and a space lie outside the allowed set.
  const std::vector<Row> keys = {
      {"log.level", true}, {"A_b-c.d", true}, {"..bad", true}, {".", false},         {"..", false},
      {"a/b", false},      {"", false},       {std::string(253, 'k'), true},        {std::string(254, 'k'), false},
      {"a b", false},
  };
  for (const auto& row : keys) EXPECT_EQ(is_object_key(row.text), row.ok) << row.text;
}

// The rows cover an optional sign, digits on either side of the point, an exponent with its own
// sign, and the suffix list. Case matters ("1K", "1gi"), and "Ei", "P" and "GB" are not suffixes.
// A minus sign passes only on a zero value such as "-0" or "-0.0e7Mi". A sign, point or exponent
// without digits fails.
TEST(ValueRules, Quantities) {
  const std::vector<Row> rows = {
      {"1", true},      {"0.5", true},     {"500m", true},    {"1Gi", true},      {"2Ki", true},
      {"1e3", true},    {"+3", true},      {"1.5T", true},    {"-0", true},       {".5", true},
      {"5.", true},     {"1e-3m", true},   {"1E+3k", true},   {"-0.0e7Mi", true}, {"10Gi", true},
      {"", false},      {"Gi", false},     {"-1", false},     {"1K", false},      {"1gi", false},
      {"1 Gi", false},  {"1,5Gi", false},  {"1Ei", false},    {"1P", false},      {"1Gb", false},
      {"-.5", false},   {"-5.", false},    {"+", false},     {"-", false},      {".", false},      {"1e", false},      {"e3", false},
      {"1e+", false},   {"--1", false},    {"+-1", false},    {"half", false},    {"10GB", false},
      {"inf", false},   {"0x10", false},   {"1.2.3", false},  {" 1", false},      {"1 ", false},
      // Beyond a double: below zero only when it does not round to -0.
      {"-1e-400", true}, {"-1e400", false}, {"-1e-310", false}, {"1e400", true},
      {"-0.000000000000000000000000000000000000000000000000001e-300", true},
  };
  for (const auto& row : rows) EXPECT_EQ(is_quantity(row.text), row.ok) << row.text;
}

TEST(ValueRules, Ipv4Networks) {
  const std::vector<Row> rows = {
      {"10.0.0.0/8", true},   {"10.0.0.0/+8", true},  {"10.0.0.0/008", true},   {"10.1.2.3/8", true},
      {"0.0.0.0/0", true},    {"255.255.255.255/32", true},
      {"10.0.0.0/" + std::string(29, '0') + "8", true},  // a 30-digit prefix length
      {"10.0.0.0/" + std::string(29, '1') + "2", false}, {"10.0.0.0/" + std::string(28, '0') + "33", false},
      {"10.0.0.0/33", false}, {"10.0.0.0/", false},   {"10.0.0.0", false},      {"010.0.0.0/8", false},
      {"10.0.0/8", false},    {"10.0.0.0/8/9", false}, {"10.0.0.256/8", false}, {"1.2.3.4.5/8", false},
      {"10.0.0.0/+", false},  {"10.0.0.0/-1", false}, {"10.0.0.0/255.0.0.0", false},
      {"10..0.0/8", false},   {" 10.0.0.0/8", false}, {"10.0.0.0/8 ", false},
  };
  for (const auto& row : rows) EXPECT_EQ(is_ipv4_network(row.text), row.ok) << row.text;
}

// 128 bytes pass and 129 fail. The four refused punctuation marks fail, as do tab, DEL and the C1
// control U+0085, while the no-break space U+00A0 and the letter U+0100 pass.
TEST(ValueRules, ExtensibleAttributeNames) {
  const std::vector<std::pair<std::string, bool>> rows = {
      {"Site", true},  {std::string(128, 'k'), true}, {std::string(129, 'k'), false}, {"", false},
      {"a=b", false},  {"a~b", false},  {"a,b", false},  {"a&b", false},  {"a\tb", false},
      {"a\x7f", false}, {"a\xc2\x85", false}, {"a\xc2\xa0", true}, {"Ā", true},
  };
  for (const auto& [text, ok] : rows) EXPECT_EQ(is_valid_extensible_attribute_name(text), ok) << text;
}

// Kubernetes' validation tables; our rules differ on purpose where noted.
TEST(ValueRules, KubernetesTables) {
  // Each table in the JSON file holds a "good" and a "bad" array of strings.
  const auto cases =
      cv::testing::json_value(cv::testing::read_whole_file(cv::testing::upstream_data("k8s-validation/cases.json")));
  // `want` is true on the good side. When expected_difference flags a text, the verdict must
  // disagree with Kubernetes, so a rule that comes to agree is reported too. Requiring more than
  // four texts keeps an empty or misnamed table from passing with nothing checked.
  auto each = [&](const char* table, auto&& verdict, auto&& expected_difference) {
    int seen = 0;
    for (const char* side : {"good", "bad"}) {
      for (const auto& value : cases.at(table).at(side)) {
        const auto text = value.template get<std::string>();
        const bool want = std::string_view(side) == "good";
        ++seen;
        if (expected_difference(text)) {
          EXPECT_NE(verdict(text), want) << table << " known difference no longer differs: " << text;
        } else {
          EXPECT_EQ(verdict(text), want) << table << " " << side << ": " << text;
        }
      }
    }
    EXPECT_GT(seen, 4) << table;
  };
  auto none = [](const std::string&) { return false; };
  each("dns1123_label", [](const std::string& t) { return is_dns_label(t, 63); }, none);
  // Kubernetes does not bound the labels of a subdomain to 63 bytes; we do.
  each("dns1123_subdomain", [](const std::string& t) { return is_dns_name(t); },
       [](const std::string& t) {
         // Walks the dot-separated pieces. A difference is expected when one piece is longer than
         // 63 bytes while the whole stays within 253, since Kubernetes accepts such a name and
         // is_dns_name does not. For 64 'a' followed by ".b", the first piece measures 64 and the
         // result is true; past 253 bytes both sides refuse, so no difference is expected.
         std::size_t start = 0;
         while (true) {
           const auto dot = t.find('.', start);
           if ((dot == std::string::npos ? t.size() : dot) - start > 63) return t.size() <= 253;
           if (dot == std::string::npos) return false;
           start = dot + 1;
         }
       });
  // Kubernetes refuses keys beginning with ".."; a key is only "." and ".." refused here.
  each("config_map_key", [](const std::string& t) { return is_object_key(t); },
       [](const std::string& t) { return t.size() > 2 && t.starts_with(".."); });
}

// A corpus of network texts judged by python3's ipaddress.ip_network(text,
// strict=False) (scripts/gen-network-cases).
TEST(ValueRules, Ipv4NetworksAgainstPythonIpaddress) {
  // Each row of the corpus is [text, python3's verdict], and more than 1000 rows are required.
  const auto dir = cv::testing::source_data_dir();
  const auto cases = cv::testing::json_value(cv::testing::read_whole_file(dir / "ipv4-networks.json"));
  ASSERT_GT(cases.size(), 1000u);
  int accepted = 0;
  int differences = 0;
  for (const auto& row : cases) {
    const auto text = row.at(0).get<std::string>();
    const bool python = row.at(1).get<bool>();
    const bool ours = is_ipv4_network(text);
    accepted += ours ? 1 : 0;
    // Agreeing rows pass. Each disagreement must be one of the three known kinds below, or the row
    // is reported with both verdicts.
    if (ours == python) continue;
    ++differences;
    const auto slash = text.find('/');
    const auto prefix = slash == std::string::npos ? std::string() : text.substr(slash + 1);
    // Known differences: a "+" before the prefix length is accepted here;
    // python3 reads a missing prefix as /32 and a dotted netmask or hostmask.
    const bool plus_prefix = ours && prefix.starts_with('+');
    const bool no_slash = !ours && slash == std::string::npos;
    const bool netmask = !ours && prefix.find('.') != std::string::npos;
    EXPECT_TRUE(plus_prefix || no_slash || netmask) << text << ": python " << python << ", here " << ours;
  }
  // These counts keep a corpus that refuses everything, or never reaches a known difference, from
  // passing.
  EXPECT_GT(accepted, 100);
  EXPECT_GT(differences, 0);  // the corpus does reach the known differences
}

// `hyphen` decides only whether "-" is allowed; upper case, a dot and the empty string fail either
// way.
TEST(ValueRules, LowerWord) {
  EXPECT_TRUE(is_lower_word("influxdb_v2", false));
  EXPECT_TRUE(is_lower_word("main-2", true));
  EXPECT_FALSE(is_lower_word("main-2", false));
  EXPECT_FALSE(is_lower_word("", true));
  EXPECT_FALSE(is_lower_word("Cpu", true));
  EXPECT_FALSE(is_lower_word("a.b", true));
}

}  // namespace value_rules_test
}  // namespace cv::spec
