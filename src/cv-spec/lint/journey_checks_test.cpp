// Journey documents through the spec-file check.
#include <gtest/gtest.h>

#include "cv-spec/lint/lint.hpp"
#include "cv-spec/lint/lint_rows_test.hpp"

namespace cv::spec {
namespace journey_checks_test {

using lint_rows_test::Case;
using lint_rows_test::Finding;
using lint_rows_test::findings_of;
using lint_rows_test::spec_document;

// Wraps a test's spec lines in a Journey named "login" that already has a selector and a short
// script, so each case writes only the fields it tests.
std::string journey(std::string_view spec) {
  return spec_document("Journey", "login",
                       "selector = { matchLabels = { os = \"linux\" } }\nscript = \"open()\"\n" + std::string(spec));
}

// A valid browser target, added in tests of other fields so the target check adds nothing.
const std::string browser = "[spec.browser]\nstartUrl = \"https://shop.example.com\"\n";

TEST(JourneyChecks, DurationsAndTimeout) {
  // The boundary cases: 60s and 1m are both exactly the limit, 60s500ms still passes, and 61s is
  // over. Two bad durations give two findings, interval before timeout.
  const std::vector<Case> cases = {
      {"interval = \"5m\"\ntimeout = \"60s\"\n" + browser, {}},
      {"interval = \"5m\"\ntimeout = \"1m\"\n" + browser, {}},
      {"interval = \"5m\"\ntimeout = \"60s500ms\"\n" + browser, {}},
      {"interval = \"5m\"\ntimeout = \"61s\"\n" + browser,
       {{"journey.timeout", "timeout is at most 60s", "spec.timeout"}}},
      {"interval = \"5m\"\ntimeout = \"soon\"\n" + browser,
       {{"spec.invalid_duration", "invalid duration \"soon\"", "spec.timeout"}}},
      {"interval = \"often\"\ntimeout = \"x\"\n" + browser,
       {{"spec.invalid_duration", "invalid duration \"often\"", "spec.interval"},
        {"spec.invalid_duration", "invalid duration \"x\"", "spec.timeout"}}},
  };
  // The spec text is streamed on failure to show which case broke.
  for (const auto& c : cases) EXPECT_EQ(findings_of("journeys/login.toml", journey(c.spec)), c.want) << c.spec;
}

TEST(JourneyChecks, Target) {
  // Valid durations, so in this test only the target fields can produce findings.
  const std::string times = "interval = \"5m\"\ntimeout = \"30s\"\n";
  const std::vector<Case> cases = {
      {times, {{"journey.target", "a journey has either browser or desktop", "spec"}}},
      // Both given: neither startUrl nor app is examined.
      {times + "[spec.browser]\nstartUrl = \"ftp://x\"\n[spec.desktop]\napp = \" \"\n",
       {{"journey.target", "a journey has either browser or desktop", "spec"}}},
      {times + "[spec.desktop]\napp = \" \\t\\u3000\"\n",
       {{"journey.app", "desktop.app names the app to start", "spec.desktop.app"}}},
      {times + "[spec.desktop]\napp = \"notepad.exe\"\n", {}},
      {times + "[spec.browser]\nstartUrl = \"HTTPS://shop.example.com\"\n",
       {{"journey.start_url", "startUrl must be an http(s) URL", "spec.browser.startUrl"}}},
      {times + "[spec.browser]\nstartUrl = \"ftp://shop.example.com\"\n",
       {{"journey.start_url", "startUrl must be an http(s) URL", "spec.browser.startUrl"}}},
      {times + "[spec.browser]\nstartUrl = \"http://\"\n", {}},
  };
  // Each case is checked as a whole file under the journeys directory path.
  for (const auto& c : cases) EXPECT_EQ(findings_of("journeys/login.toml", journey(c.spec)), c.want) << c.spec;
}

TEST(JourneyChecks, SecretNames) {
  // Valid durations and a browser target, so only the secrets table can give findings.
  const std::string base = "interval = \"5m\"\ntimeout = \"30s\"\n" + browser;
  // An upper-case name with an underscore reference passes both name checks.
  EXPECT_EQ(
      findings_of("journeys/login.toml", journey(base + "[spec.secrets]\nPASSWORD = { secretRef = \"shop_pw\" }\n")),
      std::vector<Finding>{});
  // Both the name and the reference broken: two findings at one location,
  // each message quoting the offending text.
  EXPECT_EQ(findings_of("journeys/login.toml", journey(base + "[spec.secrets]\nshop-pw = { secretRef = \"\" }\n")),
            (std::vector<Finding>{
                {"journey.secret_name", "secret name \"shop-pw\" must match [A-Za-z0-9_]+", "spec.secrets.shop-pw"},
                {"journey.secret_name", "secretRef \"\" is not a Secret name", "spec.secrets.shop-pw"},
            }));
}

TEST(JourneyChecks, ScriptSize) {
  // A valid base, so only the script's length can matter.
  const std::string base = "interval = \"5m\"\ntimeout = \"30s\"\n" + browser;
  // Exactly 256 KiB passes; the read limit of strings stops anything longer
  // before the checks, so the size rule is seen on the record itself.
  auto text = journey(base);
  // Finds the script value "open()" inside the generated text.
  const auto at = text.find("open()");
  // Replaces the 6 characters of "open()" with 262144 'x's, keeping the surrounding quotes, so the
  // script is exactly at the limit.
  text.replace(at, 6, std::string(262144, 'x'));
  // At exactly the limit the whole file passes the reader and every check.
  EXPECT_EQ(findings_of("journeys/login.toml", text), std::vector<Finding>{});

  // A record built directly with a desktop target and valid durations, so the script size is the
  // only rule that can fail.
  Journey journey;
  journey.interval = "5m";
  journey.timeout = "30s";
  journey.desktop = Desktop{"notepad.exe"};
  // The sizes sit on either side of the limit: 262144 passes and 262145 gives one finding.
  for (std::size_t size : {262144u, 262145u}) {
    journey.script.assign(size, 'x');
    std::vector<Diagnostic> items;
    Findings findings("journeys/login.toml", items);
    lint_journey(findings, journey);
    // ASSERT stops this iteration on a wrong count, so items[0] is read only when a finding
    // exists.
    ASSERT_EQ(items.size(), size == 262144 ? 0u : 1u) << size;
    if (!items.empty()) {
      EXPECT_EQ(items[0], lint_finding("journeys/login.toml", "journey.script_size", "script is larger than 256 KiB",
                                       "spec.script"));
    }
  }
}

}  // namespace journey_checks_test
}  // namespace cv::spec
