// Journey checks: durations, timeout, script size, target and secret names.
#include <fmt/format.h>

#include "cv-core/duration.hpp"
#include "cv-core/kinds.hpp"
#include "cv-core/text.hpp"
#include "cv-spec/lint/lint.hpp"

namespace cv::spec {

namespace {

using core::quote_text;

// The script's secret names follow the rule of Secret object names.
bool is_secret_name(std::string_view text) { return core::is_valid_name(core::SpecKind::Secret, text); }

}  // namespace

// Runs every journey check in turn and never returns early, so one document can collect several
// findings at once.
void lint_journey(Findings& findings, const Journey& journey) {
  // Pairs each duration with its spec key, so a single loop reports either one under
  // "spec.interval" or "spec.timeout".
  for (const auto& [key, text] : {std::pair{std::string_view("interval"), &journey.interval},
                                  std::pair{std::string_view("timeout"), &journey.timeout}}) {
    if (!core::parse_duration(*text)) {
      findings.add("spec.invalid_duration", fmt::format("invalid duration {}", quote_text(*text)),
                   fmt::format("spec.{}", key));
    }
  }
  // The timeout is parsed again, and an unparsable one is skipped here, so "soon" gives one
  // finding, not two. 60s passes and 61s fails; the tests also expect "60s500ms" to pass.
  if (auto timeout = core::parse_duration(journey.timeout); timeout && timeout->seconds > 60) {
    findings.add("journey.timeout", "timeout is at most 60s", "spec.timeout");
  }
  // 262144 bytes is 256 KiB: a script of exactly that size passes and one byte more gives a
  // finding.
  if (journey.script.size() > 262144)
    findings.add("journey.script_size", "script is larger than 256 KiB", "spec.script");
  // Equal presence means both targets or neither; either way it is one finding, and the app and
  // URL checks below are skipped.
  if (journey.browser.has_value() == journey.desktop.has_value()) {
    findings.add("journey.target", "a journey has either browser or desktop", "spec");
  } else if (journey.desktop) {
    // An app made only of white space counts as missing; the tests expect a full-width space to
    // count as white space too.
    if (core::trim_white_space(journey.desktop->app).empty()) {
      findings.add("journey.app", "desktop.app names the app to start", "spec.desktop.app");
    }
  } else if (const auto& url = journey.browser->start_url;
             !url.starts_with("http://") && !url.starts_with("https://")) {
    findings.add("journey.start_url", "startUrl must be an http(s) URL", "spec.browser.startUrl");
  }
  for (const auto& [name, ref] : journey.secrets) {
    const auto location = fmt::format("spec.secrets.{}", name);
    // The name and its reference are checked apart, so one entry can give two findings at the same
    // location.
    if (!is_secret_name(name)) {
      findings.add("journey.secret_name", fmt::format("secret name {} must match [A-Za-z0-9_]+", quote_text(name)),
                   location);
    }
    // The reference must itself be a valid Secret name, so an empty secretRef fails.
    if (!is_secret_name(ref.secret_ref)) {
      findings.add("journey.secret_name", fmt::format("secretRef {} is not a Secret name", quote_text(ref.secret_ref)),
                   location);
    }
  }
}

}  // namespace cv::spec
