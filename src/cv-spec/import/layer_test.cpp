// The shared layer helpers: slugs, names, paths, TOML error positions and
// the rendering of drafts into checked Layer documents.
#include "cv-spec/import/layer.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "support/json.hpp"

namespace cv::spec {
namespace import_layer_test {

using cv::testing::json_value;

// Each case gives its text, the extra characters and the expected slug. For example, "Ünïcode"
// lower-cases to "ünïcode", drops ü and ï as dashes, and trims to "n-code".
TEST(ImportLayer, SlugifyId) {
  struct Case {
    std::string_view text, extras, want;
  };
  const Case cases[] = {
      {"My Source", "_", "my-source"},
      {"--A__b--", "_", "a__b"},
      {"日本", "_", ""},
      {"Ünïcode", "", "n-code"},
      {"İx", "", "i-x"},  // the dotted capital I lower-cases to i and a combining dot
      {"a.b", ".", "a.b"},
      {"a.b", "", "a-b"},
      {"a -- b", "", "a-b"},
      {"ΑΣ", "", ""},
      {"", "_", ""},
      {"x-", "-", "x"},  // an extra "-" is kept, then trimmed at the ends like any other
      {"a--b", "-", "a--b"},
      {"\xff" "a", "", "a"},  // invalid UTF-8 is one character, not kept
  };
  // The input text is streamed into the failure message, so a failing case can be identified.
  for (const auto& c : cases) EXPECT_EQ(slugify_id(c.text, c.extras), c.want) << c.text;
}

TEST(ImportLayer, SourceFileNameAndLayerName) {
  // "a/.." ends on "..", and "/", "" and "." have no component to name, so all of them give an
  // empty name.
  const std::pair<std::string_view, std::string_view> files[] = {
      {"pipelines/main.conf", "main.conf"}, {"vector/.", "vector"}, {"/a/vector/./.", "vector"},
      {"a/b/", "b"},                        {"..", ""},             {"a/..", ""},
      {"/", ""},                            {"", ""},               {".", ""},
  };
  for (auto [path, want] : files) EXPECT_EQ(source_file_name(path), want) << path;
  // The invalid byte is replaced by the UTF-8 form of the replacement character, and the rest of
  // the name is kept.
  EXPECT_EQ(source_file_name(std::string("x\xff.conf")), "x\xEF\xBF\xBD.conf");

  // A stem whose slug is empty or begins with "." (a hidden layer file,
  // which no command reads) takes the default word, as no file name does.
  const std::pair<std::string_view, std::string_view> names[] = {
      {"pipelines/main.conf", "imported-main"}, {"a.b.conf", "imported-a.b"}, {".conf", "imported-logstash"},
      {"..", "imported-logstash"},              {"", "imported-logstash"},     {"My Pipeline.conf", "imported-my-pipeline"},
      {"main", "imported-main"},                {"x.d", "imported-x"},         {".d", "imported-logstash"},
      {"日本.conf", "imported-logstash"},        {"журнал.conf", "imported-logstash"}, {"__", "imported-logstash"},
      {"-.x.conf", "imported-logstash"},        {"x..conf", "imported-x."},
  };
  for (auto [source, want] : names) EXPECT_EQ(imported_layer_name(source, "logstash"), want) << source;
  // The slug "..a" keeps its dots, so it starts with "." and the default word is used.
  EXPECT_EQ(visible_slug("..a", ".", "word"), "word");
  EXPECT_EQ(visible_slug("Ab", "", "word"), "ab");
}

TEST(ImportLayer, LayerFilePathAndDedupe) {
  ImportOptions options;
  // The default prefix is "layers/imported".
  EXPECT_EQ(layer_file_path(options, "imported-main"), "layers/imported/main.toml");
  EXPECT_EQ(layer_file_path(options, "imported-imported-x"), "layers/imported/x.toml");
  options.prefix = "layers/imported//";
  EXPECT_EQ(layer_file_path(options, "imported-main"), "layers/imported/main.toml");
  options.prefix = "layers/hiera";
  EXPECT_EQ(layer_file_path(options, "hiera-web"), "layers/hiera/hiera-web.toml");

  // Each case pairs input paths with the expected paths. The third case shows that only earlier
  // paths count: the second "a.toml" stays because "a-2.toml" came first, and the third becomes
  // "a-2-2.toml".
  const std::pair<std::vector<std::string>, std::vector<std::string>> cases[] = {
      {{"a.toml", "a.toml", "a.toml"}, {"a.toml", "a-2.toml", "a-2-2.toml"}},
      {{"x", "x"}, {"x", "x-2.toml"}},
      {{"a-2.toml", "a.toml", "a.toml"}, {"a-2.toml", "a.toml", "a-2-2.toml"}},
      {{"a.toml", "b.toml"}, {"a.toml", "b.toml"}},
  };
  for (const auto& [in, want] : cases) {
    std::vector<ImportedLayer> layers;
    // Each layer carries a file whose path equals the layer's path, to show that deduping leaves
    // files alone.
    for (const auto& p : in) layers.push_back({.path = p, .files = {{p, "extra files take no part"}}});
    dedupe_layer_paths(layers);
    std::vector<std::string> got;
    for (const auto& l : layers) got.push_back(l.path);
    EXPECT_EQ(got, want);
    // The last layer's file still holds the original input path, even after its layer was renamed.
    EXPECT_EQ(layers.back().files.front().path, in.back());
  }
}

TEST(ImportLayer, TomlParseErrorPositions) {
  struct Case {
    std::string_view text;
    std::size_t offset;
    std::string_view want;
    std::uint32_t line;
  };
  // In "k = é!", offset 6 is the byte of "!". Because é takes two bytes, the character column is 6
  // and not 7.
  const Case cases[] = {
      {"= 1", 0, "v.toml: not valid TOML at line 1, column 1: boom", 1},
      {"a = 1\n!", 6, "v.toml: not valid TOML at line 2, column 1: boom", 2},
      {"k = é!", 6, "v.toml: not valid TOML at line 1, column 6: boom", 1},  // characters, not bytes
      {"a\r\nb", 4, "v.toml: not valid TOML at line 2, column 2: boom", 2},
      {"ab", 99, "v.toml: not valid TOML at line 1, column 3: boom", 1},  // capped at the text's end
  };
  for (const auto& c : cases) {
    // The ParseError is built from a message and a byte offset.
    const core::Error e = toml_parse_error("v.toml", c.text, {"boom", c.offset});
    EXPECT_EQ(e.full(), c.want);
    // ASSERT stops the test before the detail pointer is dereferenced when it is null.
    ASSERT_NE(e.find<ImportParseError>(), nullptr);
    EXPECT_EQ(e.find<ImportParseError>()->line, c.line);
  }
  // The reader's own message, and control characters of the name escaped.
  auto parsed = core::toml::parse("a = \n");
  ASSERT_FALSE(parsed);
  EXPECT_EQ(toml_parse_error("x\ty.toml", "a = \n", parsed.error()).full(),
            "x\\ty.toml: not valid TOML at line 1, column 5: " + parsed.error().message);
}

// A shared draft with one warning of its own, so the tests can check that new warnings follow it.
LayerDraft vector_draft() {
  LayerDraft draft;
  draft.name = "imported-x";
  draft.path = "layers/imported/x.toml";
  draft.source = "x.yaml";
  draft.agent_kind = "vector";
  draft.warnings = {"own warning"};
  draft.instances = json_value(R"({"sources.file.in": {"options": {"include": ["/var/log/*.log"]}},
                                   "settings.global": {"options": {"data_dir": "/var/lib/vector"}}})");
  return draft;
}

TEST(ImportLayer, BuildLayerDocument) {
  ImportOptions options;
  // Default options supply owner "admins", precedence 400 and no selector.
  auto layer = build_layer_document(vector_draft(), options);
  ASSERT_TRUE(layer) << layer.error().full();
  EXPECT_EQ(layer->source, "x.yaml");
  EXPECT_EQ(layer->path, "layers/imported/x.toml");
  // Instance keys are listed in ascending order, not in the order the draft's JSON lists them.
  EXPECT_EQ(layer->instances, (std::vector<std::string>{"settings.global", "sources.file.in"}));
  EXPECT_EQ(layer->warnings, std::vector<std::string>{"own warning"});
  EXPECT_TRUE(layer->files.empty());
  EXPECT_TRUE(layer->secrets.empty());
  // The check accepts this document, so the canonical layout is expected, with the empty selector
  // written inline.
  EXPECT_EQ(layer->content,
            "apiVersion = \"v1\"\n"
            "kind = \"Layer\"\n"
            "\n"
            "[metadata]\n"
            "name = \"imported-x\"\n"
            "owner = \"admins\"\n"
            "description = \"Imported from x.yaml\"\n"
            "\n"
            "[spec]\n"
            "precedence = 400\n"
            "agentKind = \"vector\"\n"
            "selector = {}\n"
            "\n"
            "[spec.instances.\"settings.global\".options]\n"
            "data_dir = \"/var/lib/vector\"\n"
            "\n"
            "[spec.instances.\"sources.file.in\".options]\n"
            "include = [\"/var/log/*.log\"]\n");

  // The options' selector, owner and precedence; a draft's own precedence is replaced.
  options.owner = "web";
  options.precedence = -5;
  options.selector = json_value(R"({"matchLabels": {"tier": "web"}})");
  LayerDraft draft = vector_draft();
  // The draft asks for precedence 9, and the options' -5 must win.
  draft.spec = json_value(R"({"precedence": 9})");
  layer = build_layer_document(std::move(draft), options);
  ASSERT_TRUE(layer) << layer.error().full();
  EXPECT_NE(layer->content.find("owner = \"web\"\n"), std::string::npos);
  EXPECT_NE(layer->content.find("precedence = -5\n"), std::string::npos);
  EXPECT_NE(layer->content.find("selector = { matchLabels = { tier = \"web\" } }\n"), std::string::npos);
}

TEST(ImportLayer, RejectedLayerKeepsPlainTextAndWarns) {
  LayerDraft draft = vector_draft();
  // "inputs.cpu" is not a section the vector check allows, so it refuses the layer.
  draft.instances["inputs.cpu"] = json_value(R"({"options": {"b": {"c": 1}, "a": [1, 2]}})");
  auto layer = build_layer_document(std::move(draft), ImportOptions{});
  ASSERT_TRUE(layer) << layer.error().full();
  // ASSERT on the count guards the indexing below.
  ASSERT_EQ(layer->warnings.size(), 2u);
  EXPECT_EQ(layer->warnings[0], "own warning");
  EXPECT_EQ(layer->warnings[1],
            "spec.instances.\"inputs.cpu\": instance key \"inputs.cpu\": section must be one of sources, "
            "transforms, sinks, enrichment_tables, settings");
  // The plain text is expected here: keys in sorted order, the empty selector as a bare
  // [spec.selector] table, and no canonical reordering.
  EXPECT_EQ(layer->content,
            "apiVersion = \"v1\"\n"
            "kind = \"Layer\"\n"
            "\n"
            "[metadata]\n"
            "description = \"Imported from x.yaml\"\n"
            "name = \"imported-x\"\n"
            "owner = \"admins\"\n"
            "\n"
            "[spec]\n"
            "agentKind = \"vector\"\n"
            "precedence = 400\n"
            "\n"
            "[spec.instances.\"inputs.cpu\".options]\n"
            "a = [1, 2]\n"
            "\n"
            "[spec.instances.\"inputs.cpu\".options.b]\n"
            "c = 1\n"
            "\n"
            "[spec.instances.\"settings.global\".options]\n"
            "data_dir = \"/var/lib/vector\"\n"
            "\n"
            "[spec.instances.\"sources.file.in\".options]\n"
            "include = [\"/var/log/*.log\"]\n"
            "\n"
            "[spec.selector]\n");
}

TEST(ImportLayer, ValuesWithoutTomlForm) {
  // Each build replaces the options of "sources.file.in" with the given JSON.
  auto build = [](std::string_view options) {
    LayerDraft draft = vector_draft();
    draft.instances["sources.file.in"]["options"] = json_value(options);
    return build_layer_document(std::move(draft), ImportOptions{});
  };
  // A null option is dropped, not an error; a list loses its nulls.
  auto pruned = build(R"({"a": null, "b": [1, null], "c": 9223372036854775807})");
  ASSERT_TRUE(pruned) << pruned.error().full();
  EXPECT_NE(pruned->content.find("b = [1]\nc = 9223372036854775807\n"), std::string::npos) << pruned->content;
  EXPECT_EQ(pruned->content.find("a ="), std::string::npos);

  // Both values exceed the integer the case above keeps, one at top level and one nested in a
  // table inside a list, and both fail with NotToml.
  for (std::string_view options : {R"({"n": 18446744073709551615})", R"({"n": [{"m": 9223372036854775808}]})"}) {
    auto failed = build(options);
    ASSERT_FALSE(failed) << options;
    EXPECT_EQ(failed.error().full(), "not representable as TOML: u64 value was too large");
    EXPECT_NE(failed.error().find<NotToml>(), nullptr);
  }
}

}  // namespace import_layer_test
}  // namespace cv::spec
