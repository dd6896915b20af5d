// Usage documents through the spec-file check.
#include <gtest/gtest.h>

#include "cv-spec/lint/lint_rows_test.hpp"

namespace cv::spec {
namespace usage_checks_test {

using lint_rows_test::Case;
using lint_rows_test::Finding;
using lint_rows_test::findings_of;
using lint_rows_test::spec_document;

// Every case shares the same kind, the name "desktops" and a selector line placed before its own
// text. So only the usage fields under test vary between cases.
std::string usage(std::string_view spec) {
  return spec_document("Usage", "desktops", "selector = { matchLabels = { os = \"windows\" } }\n" + std::string(spec));
}

void check(const std::vector<Case>& cases) {
  // Each comparison covers the whole findings list, including order and count. On a mismatch the
  // case's spec text is printed so the failing row can be found.
  for (const auto& c : cases) EXPECT_EQ(findings_of("usage/desktops.toml", usage(c.spec)), c.want) << c.spec;
}

// These rows test the edges of each rule. 1h and port 1024 are the lowest passing values, while
// 59m and port 1023 fail both checks at once. "hourly" gives only the parse finding, and "Drop"
// shows that the unmapped words are case-sensitive.
TEST(UsageChecks, IntervalPortAndUnmapped) {
  check({
      {"interval = \"1h\"\nport = 1024\n", {}},
      {"interval = \"90m\"\nport = 1024\napps = {}\n", {}},
      {"interval = \"59m\"\nport = 1023\n",
       {{"usage.interval", "interval is at least 1h: the source reports whole hours", "spec.interval"},
        {"usage.port", "port is above 1023", "spec.port"}}},
      {"interval = \"hourly\"\nport = 8080\n",
       {{"spec.invalid_duration", "invalid duration \"hourly\"", "spec.interval"}}},
      {"interval = \"1h\"\nport = 8080\napps = { unmapped = \"bucket\" }\n", {}},
      {"interval = \"1h\"\nport = 8080\napps = { unmapped = \"Drop\" }\n",
       {{"usage.unmapped", "unmapped is drop or bucket, not \"Drop\"", "spec.apps.unmapped"}}},
  });
}

TEST(UsageChecks, Products) {
  // A valid interval and port keep the head free of findings, so only product findings appear in
  // each row.
  const std::string head = "interval = \"1h\"\nport = 8080\n";
  check({
      // Three of one name: each later one is reported, in order.
      {head + "products = [{ name = \"office\", match = [\"winword*\"] }, { name = \"office\", match = [\"excel*\"] },"
              " { name = \"office\", match = [\"x\"] }]\n",
       {{"usage.product_name", "product \"office\" is named twice", "spec.products.1.name"},
        {"usage.product_name", "product \"office\" is named twice", "spec.products.2.name"}}},
      // An invalid name is never counted as a repeat.
      {head + "products = [{ name = \"Office\", match = [\"a\"] }, { name = \"Office\", match = [\"b\"] }]\n",
       {{"usage.product_name", "product name \"Office\" must match [a-z0-9_-]+", "spec.products.0.name"},
        {"usage.product_name", "product name \"Office\" must match [a-z0-9_-]+", "spec.products.1.name"}}},
      {head + "products = [{ name = \"other\", match = [\"a\"] }]\n",
       {{"usage.product_name", "\"other\" is the name unmatched apps are reported under", "spec.products.0.name"}}},
      {head + "products = [{ name = \"cad\", match = [] }]\n",
       {{"usage.product_match", "a product needs at least one match pattern", "spec.products.0.match"}}},
      {head + "products = [{ name = \"cad\", match = [\"acad*\", \"rvt[0-9\", \"inv*\"] }]\n",
       {{"usage.product_match", "pattern \"rvt[0-9\": unterminated [", "spec.products.0.match.1"}}},
  });
}

// In the clash row the expected list is in message order, which puts domain index 2 before index
// 1. The "*.*" entry gets no finding because it compiles, is not a bare "*" and is the only domain
// with its key.
TEST(UsageChecks, WebDomains) {
  // As in Products, the head is valid so that only web findings are expected.
  const std::string head = "interval = \"1h\"\nport = 8080\n";
  // The empty-domains row expects only the missing-domains finding. No idleThreshold is given, so
  // nothing else is checked for web.
  check({
      {head + "web = { domains = [] }\n",
       {{"usage.web_domains", "web.domains lists the domains to count; without one, remove web", "spec.web.domains"}}},
      {head + "web = { domains = [\"*\", \"*.*\", \"\"] }\n",
       {{"usage.web_domains", "a domain allowlist cannot be \"*\"", "spec.web.domains.0"},
        {"usage.web_domains", "a domain allowlist cannot be \"*\"", "spec.web.domains.2"}}},
      // The third names the second, the latest to hold the key.
      {head + "web = { domains = [\"example.com\", \"*.Example.COM\", \"*.*.example.com\"] }\n",
       {{"usage.web_domains", "\"*.*.example.com\" and \"*.Example.COM\" would both be reported as \"example.com\"",
         "spec.web.domains.2"},
        {"usage.web_domains", "\"*.Example.COM\" and \"example.com\" would both be reported as \"example.com\"",
         "spec.web.domains.1"}}},
      {head + "web = { domains = [\"shop[\"] }\n",
       {{"usage.web_domains", "domain \"shop[\": unterminated [", "spec.web.domains.0"}}},
      {head + "web = { domains = [\"example.com\"], idleThreshold = \"5 minutes\" }\n",
       {{"spec.invalid_duration", "invalid idleThreshold \"5 minutes\"", "spec.web.idleThreshold"}}},
  });
}

}  // namespace usage_checks_test
}  // namespace cv::spec
