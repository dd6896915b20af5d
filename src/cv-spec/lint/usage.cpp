// Usage checks: interval, port, unmapped apps, products and web domains.
#include <fmt/format.h>

#include <map>
#include <set>

#include "cv-core/duration.hpp"
#include "cv-core/glob.hpp"
#include "cv-core/text.hpp"
#include "cv-spec/lint/lint.hpp"
#include "cv-spec/lint/value_rules.hpp"

namespace cv::spec {

namespace {

using core::quote_text;

// The key a web domain is counted under: trimmed, without leading "*."s,
// ASCII letters lowered.
std::string domain_key(std::string_view domain) {
  // Trimming comes before the prefix loop so surrounding white space cannot hide a leading "*.".
  // The loop strips every repeated "*.", so "*.*.example.com", "*.Example.COM" and "example.com"
  // all give the key "example.com".
  auto text = core::trim_white_space(domain);
  while (text.starts_with("*.")) text.remove_prefix(2);
  // Only ASCII letters are lowered, so a key can still differ from another by the case of
  // non-ASCII text.
  return core::ascii_lowercase(text);
}

// Findings come in product order. For each product the name checks come first, then the match
// checks. The name is held to [a-z0-9_-]+, kept unique among valid names and kept off the reserved
// word "other", and each pattern must compile as a glob.
void lint_products(Findings& findings, const std::vector<Product>& products) {
  // The views point into the products vector, which outlives the set because both live only for
  // this call.
  std::set<std::string_view> names;
  for (std::size_t i = 0; i < products.size(); ++i) {
    const auto& product = products[i];
    const auto name_location = fmt::format("spec.products.{}.name", i);
    // A name that fails the format check is never inserted. So two equal invalid names each get a
    // format finding and no repeat finding. For a valid name, the first holder is silent and each
    // later holder is reported.
    if (!is_lower_word(product.name, true)) {
      findings.add("usage.product_name",
                   fmt::format("product name {} must match [a-z0-9_-]+", quote_text(product.name)), name_location);
    } else if (!names.insert(product.name).second) {
      findings.add("usage.product_name", fmt::format("product {} is named twice", quote_text(product.name)),
                   name_location);
    }
    // This is a separate if, not an else. "other" passes the format check, so a second "other"
    // gets both the repeat finding and this one.
    if (product.name == "other") {
      findings.add("usage.product_name",
                   fmt::format("{} is the name unmatched apps are reported under", quote_text(product.name)),
                   name_location);
    }
    // An empty list gets one finding at the match path. The pattern loop below then adds nothing.
    if (product.match.empty()) {
      findings.add("usage.product_match", "a product needs at least one match pattern",
                   fmt::format("spec.products.{}.match", i));
    }
    for (std::size_t j = 0; j < product.match.size(); ++j) {
      // Each failing pattern is reported at its own index, with the glob compiler's message.
      // Example: "rvt[0-9" at index 1 gives "spec.products.0.match.1".
      if (auto glob = core::compile_glob(product.match[j]); !glob) {
        findings.add("usage.product_match",
                     fmt::format("pattern {}: {}", quote_text(product.match[j]), glob.error().message()),
                     fmt::format("spec.products.{}.match.{}", i, j));
      }
    }
  }
}

// The domain checks run in three steps, each taken only if the one before passes. A domain must
// compile as a glob, must not be empty or a bare "*", and must have a key no earlier domain holds.
// The idle threshold is checked separately.
void lint_web(Findings& findings, const UsageWeb& web) {
  // An empty list still lets the loop run zero times and the idle threshold be checked.
  if (web.domains.empty()) {
    findings.add("usage.web_domains", "web.domains lists the domains to count; without one, remove web",
                 "spec.web.domains");
  }
  // The values are views into web.domains. std::less<> lets the map compare keys without building
  // a std::string for each lookup.
  std::map<std::string, std::string_view, std::less<>> claimed;  // key: the domain that claimed it last
  for (std::size_t i = 0; i < web.domains.size(); ++i) {
    const auto& domain = web.domains[i];
    const auto location = fmt::format("spec.web.domains.{}", i);
    // A pattern that does not compile, such as "shop[", is reported with the compiler's message
    // and is neither tested for "*" nor keyed.
    if (auto glob = core::compile_glob(domain); !glob) {
      findings.add("usage.web_domains", fmt::format("domain {}: {}", quote_text(domain), glob.error().message()),
                   location);
    } else if (domain.empty() || domain == "*") {
      // Only an empty domain or a bare "*" lands here. "*.*" compiles, becomes the key "*" and is
      // reported only if another domain shares that key.
      findings.add("usage.web_domains", "a domain allowlist cannot be \"*\"", location);
    } else {
      auto key = domain_key(domain);
      // try_emplace leaves the existing entry in place when the key is already held, and returns
      // it through it.
      auto [it, fresh] = claimed.try_emplace(key, domain);
      if (!fresh) {
        findings.add("usage.web_domains",
                     fmt::format("{} and {} would both be reported as {}", quote_text(domain), quote_text(it->second),
                                 quote_text(key)),
                     location);
        // Pointing the key at the latest holder makes a third clash name the second domain, not
        // the first. In [example.com, *.Example.COM, *.*.example.com], index 2 is paired with
        // "*.Example.COM".
        it->second = domain;
      }
    }
  }
  // idleThreshold is optional and is checked only when present, whatever the domain checks found.
  if (web.idle_threshold && !core::parse_duration(*web.idle_threshold)) {
    findings.add("spec.invalid_duration", fmt::format("invalid idleThreshold {}", quote_text(*web.idle_threshold)),
                 "spec.web.idleThreshold");
  }
}

}  // namespace

// Findings are added in this order: interval, port, unmapped, products, then web when the spec has
// one.
void lint_usage(Findings& findings, const Usage& usage) {
  // An interval that does not parse gets only the duration finding, never the one-hour minimum
  // finding.
  if (auto interval = core::parse_duration(usage.interval); !interval) {
    findings.add("spec.invalid_duration", fmt::format("invalid duration {}", quote_text(usage.interval)),
                 "spec.interval");
  } else if (interval->seconds < 3600) {
    // 3600 seconds is one hour. "59m" is below it and "90m" passes.
    findings.add("usage.interval", "interval is at least 1h: the source reports whole hours", "spec.interval");
  }
  // Ports 0 through 1023 are reported and 1024 is the lowest that passes.
  if (usage.port < 1024) findings.add("usage.port", "port is above 1023", "spec.port");
  // unmapped is optional. The comparison is exact, so "Drop" is rejected while "drop" passes.
  if (const auto& unmapped = usage.apps.unmapped; unmapped && *unmapped != "drop" && *unmapped != "bucket") {
    findings.add("usage.unmapped", fmt::format("unmapped is drop or bucket, not {}", quote_text(*unmapped)),
                 "spec.apps.unmapped");
  }
  lint_products(findings, usage.products);
  // web is optional, and its domain checks run only when it is present.
  if (usage.web) lint_web(findings, *usage.web);
}

}  // namespace cv::spec
