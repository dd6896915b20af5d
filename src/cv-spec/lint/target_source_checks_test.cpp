// Targets documents through the spec-file check.
#include <gtest/gtest.h>

#include "cv-spec/lint/lint_rows_test.hpp"

namespace cv::spec {
namespace target_source_checks_test {

using lint_rows_test::Finding;
using lint_rows_test::findings_of;
using lint_rows_test::spec_document;

// A Targets document; `body` goes under [spec], `source` under [spec.source].
std::string targets(std::string_view body, std::string_view source) {
  return spec_document("Targets", "edge-routers", std::string(body) + "[spec.source]\n" + std::string(source));
}

struct Case {
  std::string body;
  std::string source;
  std::vector<Finding> want;
};

void check(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(findings_of("targets/edge.toml", targets(c.body, c.source)), c.want) << c.body << "---\n" << c.source;
  }
}

const std::string hosts = "hosts = { selector = { matchLabels = { role = \"router\" } } }\n";
const std::string not_both = "source names a connection (with an Infoblox query or for pushes) or hosts, not both";
const std::string need_object = "query fields (networkView, networks, networkAttrs, name, dnsView) need an object";

TEST(TargetsChecks, SourceKinds) {
  check({
      {"", "connection = \"ipam\"\nobject = \"ipv4address\"\nnetworks = [\"10.0.0.0/8\"]\n", {}},
      {"", "connection = \"ipam\"\n", {}},
      {"", hosts, {}},
      {"", "connection = \"ipam\"\n" + hosts + "networks = [\"bad\"]\n", {{"targets.source", not_both, "spec.source"}}},
      {"", "", {{"targets.source", not_both, "spec.source"}}},
      {"", "object = \"ipv4address\"\n" + hosts, {{"targets.source", not_both, "spec.source"}}},
      // Once, however many query fields; the networks are not looked at.
      {"",
       "connection = \"ipam\"\nnetworks = [\"bad\"]\nname = \"x\"\ndnsView = \"\"\n",
       {{"targets.source", need_object, "spec.source"}}},
      {"", hosts + "networkView = \"default\"\n", {{"targets.source", need_object, "spec.source"}}},
      {"",
       "connection = \"Lab-1\"\n" + hosts,
       {{"spec.invalid_name", "invalid connection name \"Lab-1\"", "spec.source.connection"},
        {"targets.source", not_both, "spec.source"}}},
      {"", "connection = \"" + std::string(63, 'c') + "\"\n", {}},
      {"",
       "connection = \"" + std::string(64, 'c') + "\"\n",
       {{"spec.invalid_name", "invalid connection name \"" + std::string(64, 'c') + "\"", "spec.source.connection"}}},
  });
}

TEST(TargetsChecks, HostRecordQueries) {
  const std::string head = "connection = \"ipam\"\nobject = \"record:host\"\n";
  check({
      {"", head + "name = \"db*\"\ndnsView = \"internal\"\n", {}},
      {"", head, {{"targets.query", "record:host takes a name pattern", "spec.source"}}},
      {"", head + "name = \"db[0-9\"\n", {{"targets.query", "name \"db[0-9\": unterminated [", "spec.source.name"}}},
      // The view rule still runs on the dnsView.
      {"",
       head + "name = \"db*\"\nnetworks = [\"10.0.0.0/8\"]\ndnsView = \"\"\n",
       {{"targets.query", "invalid view \"\"", "spec.source"},
        {"targets.query", "networkView, networks and networkAttrs are for ipv4address", "spec.source"}}},
  });
}

TEST(TargetsChecks, AddressQueries) {
  const std::string head = "connection = \"ipam\"\nobject = \"ipv4address\"\n";
  check({
      {"", head + "networks = [\"10.0.0.0/8\", \"10.0.0.0/+8\", \"10.0.0.0/008\", \"10.1.2.3/8\"]\n", {}},
      {"",
       head + "networks = [\"10.0.0.0/33\", \"10.0.0.0/\", \"10.0.0.0\", \"010.0.0.0/8\", \"10.0.0/8\", "
              "\"10.0.0.0/8/9\"]\n",
       {{"targets.query", "\"010.0.0.0/8\" is not an IPv4 network in CIDR notation", "spec.source.networks"},
        {"targets.query", "\"10.0.0.0\" is not an IPv4 network in CIDR notation", "spec.source.networks"},
        {"targets.query", "\"10.0.0.0/\" is not an IPv4 network in CIDR notation", "spec.source.networks"},
        {"targets.query", "\"10.0.0.0/33\" is not an IPv4 network in CIDR notation", "spec.source.networks"},
        {"targets.query", "\"10.0.0.0/8/9\" is not an IPv4 network in CIDR notation", "spec.source.networks"},
        {"targets.query", "\"10.0.0/8\" is not an IPv4 network in CIDR notation", "spec.source.networks"}}},
      // Both given: reported, and both still checked.
      {"",
       head + "networks = [\"x\"]\nnetworkAttrs = { \"a=b\" = \"1\" }\nname = \"n\"\n",
       {{"targets.query", "\"x\" is not an IPv4 network in CIDR notation", "spec.source.networks"},
        {"targets.query", "invalid extensible attribute \"a=b\"", "spec.source.networkAttrs"},
        {"targets.query", "ipv4address takes networks or networkAttrs", "spec.source"},
        {"targets.query", "name and dnsView are for record:host", "spec.source"}}},
      {"", head, {{"targets.query", "ipv4address takes networks or networkAttrs", "spec.source"}}},
      {"", head + "networkAttrs = { \"" + std::string(128, 'k') + "\" = \"" + std::string(256, 'v') + "\" }\n", {}},
      {"",
       head + "networkAttrs = { \"" + std::string(129, 'k') + "\" = \"v\", site = \"" + std::string(257, 'v') +
           "\" }\n",
       {{"targets.query", "invalid extensible attribute \"" + std::string(129, 'k') + "\"", "spec.source.networkAttrs"},
        {"targets.query", "invalid extensible attribute \"site\"", "spec.source.networkAttrs"}}},
      {"",
       head + "networks = [\"10.0.0.0/8\"]\nnetworkView = \"" + std::string(257, 'v') + "\"\n",
       {{"targets.query", "invalid view \"" + std::string(257, 'v') + "\"", "spec.source"}}},
      {"",
       head + "networks = [\"10.0.0.0/8\"]\nnetworkView = \"a\\u0085b\"\n",
       {{"targets.query", "invalid view \"a\\u{85}b\"", "spec.source"}}},
  });
}

TEST(TargetsChecks, SizeAndLimits) {
  const std::string push = "connection = \"ipam\"\n";
  check({
      {"max = 1\nlimits = { removedPercent = 100, removedMin = 999999 }\n", push, {}},
      {"max = 20000\n", push, {}},
      {"max = 0\n", push, {{"targets.max", "max is 1 to 20000", "spec.max"}}},
      {"max = 20001\nlimits = { removedPercent = 101 }\n",
       push,
       {{"targets.max", "max is 1 to 20000", "spec.max"},
        {"targets.limits", "removedPercent is at most 100", "spec.limits"}}},
  });
}

TEST(TargetsChecks, Attributes) {
  const std::string address = "connection = \"ipam\"\nobject = \"ipv4address\"\nnetworks = [\"10.0.0.0/8\"]\n";
  const std::string host = "connection = \"ipam\"\nobject = \"record:host\"\nname = \"db*\"\n";
  const std::string push = "connection = \"ipam\"\n";
  check({
      {"attrs = { site = \"network.extattrs.Site\", rack = \"extattrs.Rack\" }\n", address, {}},
      {"attrs = { site = \"network.extattrs.Site\" }\n",
       host,
       {{"targets.attr", "attribute site: \"network.extattrs.Site\" is not extattrs.<attribute>", "spec.attrs.site"}}},
      {"attrs = { site = \"extattrs.a=b\" }\n",
       address,
       {{"targets.attr", "attribute site: \"extattrs.a=b\" is not extattrs.<attribute> or network.extattrs.<attribute>",
         "spec.attrs.site"}}},
      {"attrs = { site = \"site_code\" }\n", push, {}},
      {"attrs = { site = \"extattrs.Site\" }\n",
       push,
       {{"targets.attr", "attribute site: \"extattrs.Site\" is not a column name ([a-z][a-z0-9_]*)",
         "spec.attrs.site"}}},
      {"attrs = { team = \"labels.team\" }\n", hosts, {}},
      {"attrs = { team = \"labels.Team\" }\n",
       hosts,
       {{"targets.attr", "attribute team: \"labels.Team\" is not labels.<label key>", "spec.attrs.team"}}},
      // A bad name and a bad value: the name finding first (sorted by message too).
      {"attrs = { address = \"Site\", Site = \"x\", 9site = \"y\" }\n",
       push,
       {{"targets.attr", "attribute \"9site\" must match [a-z][a-z0-9_]* and not be key, address or name",
         "spec.attrs.9site"},
        {"targets.attr", "attribute \"Site\" must match [a-z][a-z0-9_]* and not be key, address or name",
         "spec.attrs.Site"},
        {"targets.attr", "attribute \"address\" must match [a-z][a-z0-9_]* and not be key, address or name",
         "spec.attrs.address"},
        {"targets.attr", "attribute address: \"Site\" is not a column name ([a-z][a-z0-9_]*)", "spec.attrs.address"}}},
      // An invalid source: names only.
      {"attrs = { Site = \"anything\" }\n",
       "",
       {{"targets.attr", "attribute \"Site\" must match [a-z][a-z0-9_]* and not be key, address or name",
         "spec.attrs.Site"},
        {"targets.source", not_both, "spec.source"}}},
  });
}

}  // namespace target_source_checks_test
}  // namespace cv::spec
