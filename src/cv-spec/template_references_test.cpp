/*
 * Tests which table shapes classify_template_reference accepts and which it refuses, then runs
 * check_template_references against a small Template model. The check helper turns a Template into
 * a TemplateReferenceContext whose callbacks look up the template's params and instances. It
 * returns the messages in walk order, so the expected vectors also pin the walk: array elements by
 * index, table entries by sorted key.
 */
#include "cv-spec/template_references.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "support/json.hpp"

namespace template_references_test {

using cv::core::AgentKind;
using cv::spec::classify_template_reference;
using cv::testing::json_value;
using namespace cv::spec;

TEST(TemplateReferences, ClassifiesOnlyTheFourShapes) {
  EXPECT_EQ(classify_template_reference(json_value(R"({"param":"x"})")), TemplateReference(ParamRef{"x", {}}));
  EXPECT_EQ(classify_template_reference(json_value(R"({"param":"x","format":"%s"})")),
            TemplateReference(ParamRef{"x", "%s"}));
  EXPECT_EQ(classify_template_reference(json_value(R"({"param":"x","format":1})")),
            TemplateReference(ParamRef{"x", {}}));
  EXPECT_EQ(classify_template_reference(json_value(R"({"each":true,"format":"{}"})")),
            TemplateReference(EachRef{"{}"}));
  EXPECT_EQ(classify_template_reference(json_value(R"({"component":"a.b.c"})")),
            TemplateReference(ComponentRef{"a.b.c"}));
  EXPECT_EQ(classify_template_reference(json_value(R"({"tagKeys":["a",1,"b"]})")),
            TemplateReference(TagKeysRef{{"a", "b"}}));
  // Each of these near misses is ordinary: an extra key, a wrong value kind, each set to false, a
  // string for tagKeys, an empty table, an array or a bare string.
  for (const char* ordinary : {R"({"param":"x","default":1})", R"({"param":1})", R"({"each":false})",
                               R"({"each":"true"})", R"({"component":"a","x":1})", R"({"tagKeys":"a"})",
                               R"({"tagKeys":[],"x":1})", R"({})", R"(["param"])", R"("param")"}) {
    EXPECT_EQ(classify_template_reference(json_value(ordinary)), std::nullopt) << ordinary;
  }
}

struct Template {
  AgentKind kind = AgentKind::Telegraf;
  std::set<std::string, std::less<>> params;
  // Maps an instance key to whether it has forEach. std::less<> lets lookups by string_view avoid
  // building a std::string.
  std::map<std::string, bool, std::less<>> instances;  // key: has forEach
};

// The key must be one of t.instances, since at() throws std::out_of_range otherwise. The lambdas
// capture t by reference and live only for this call.
std::vector<std::string> check(const Template& t, std::string_view key, const char* options) {
  std::vector<std::string> messages;
  const TemplateReferenceContext context{
      .agent_kind = t.kind,
      .has_param = [&](std::string_view name) { return t.params.contains(name); },
      .is_instance_without_for_each =
          [&](std::string_view name) {
            const auto it = t.instances.find(name);
            return it != t.instances.end() && !it->second;
          },
      .instance_key = key,
      .instance_has_for_each = t.instances.at(std::string(key)),
      .messages = &messages,
  };
  check_template_references(json_value(options), context);
  return messages;
}

TEST(TemplateReferences, ChecksEachReferenceAgainstTheTemplate) {
  using V = std::vector<std::string>;
  // The default kind is Telegraf, so tagKeys references are allowed and component references are
  // not.
  const Template telegraf{.params = {"hosts"}, .instances = {{"inputs.cpu.main", false}, {"inputs.ping.each", true}}};
  EXPECT_EQ(check(telegraf, "inputs.cpu.main", R"({"a":{"param":"x"},"b":{"param":"hosts"}})"),
            (V{"inputs.cpu.main: no parameter \"x\""}));
  // {each: false} is an ordinary table, so only the true one is reported, because inputs.cpu.main
  // has no forEach.
  EXPECT_EQ(check(telegraf, "inputs.cpu.main", R"({"a":{"each":true},"b":{"each":false}})"),
            (V{"inputs.cpu.main: { each = true } needs forEach"}));
  EXPECT_EQ(check(telegraf, "inputs.ping.each", R"({"a":{"each":true},"t":{"tagKeys":["x"]}})"), V{});
  EXPECT_EQ(check(telegraf, "inputs.cpu.main", R"({"c":{"component":"nothing"}})"),
            (V{"inputs.cpu.main: component references are for vector and logstash templates"}));

  const Template vector{.kind = AgentKind::Vector,
                        .instances = {{"sources.file.a", false}, {"sources.file.b", true}, {"sinks.x.y", false}}};
  // sources.file.b has forEach and sources.file matches no key exactly, so both fail while
  // sources.file.a passes. tagKeys given as a string is ordinary data and adds nothing. The
  // messages follow array index order.
  EXPECT_EQ(check(vector, "sinks.x.y", R"({"inputs":[{"component":"sources.file.a"},{"component":"sources.file.b"},
                                             {"component":"sources.file"}],"k":{"tagKeys":"x"}})"),
            (V{"sinks.x.y: component \"sources.file.b\" is no instance of the template without forEach",
               "sinks.x.y: component \"sources.file\" is no instance of the template without forEach"}));
  EXPECT_EQ(check(vector, "sinks.x.y", R"({"k":{"tagKeys":["a"]}})"), (V{"sinks.x.y: tagKeys is for telegraf templates"}));
}

TEST(TemplateReferences, WalksArraysByIndexAndTablesByKeyButNotIntoReferences) {
  using V = std::vector<std::string>;
  const Template t{.instances = {{"k", false}}};
  // Trace: keys are visited in the order a, m, z. a is a ParamRef despite its format and gives
  // "a". m carries default, so it is ordinary: its param string is plain data, and the table under
  // default gives "e". z then gives "c" and, two levels down, "d".
  EXPECT_EQ(check(t, "k", R"({"z":[{"param":"c"},[{"deep":{"param":"d"}}]],"a":{"param":"a","format":"x"},
                               "m":{"param":"b","default":{"param":"e"}}})"),
            (V{"k: no parameter \"a\"", "k: no parameter \"e\"", "k: no parameter \"c\"", "k: no parameter \"d\""}));
  // The options table itself may have the shape of a reference.
  EXPECT_EQ(check(t, "k", R"({"param":"whole"})"), (V{"k: no parameter \"whole\""}));
  // The tagKeys array is the inside of a reference and is not walked, so the param table within it
  // never raises a message.
  EXPECT_EQ(check(t, "k", R"({"tagKeys":[{"param":"inside"}]})"), V{});
}

}  // namespace template_references_test
