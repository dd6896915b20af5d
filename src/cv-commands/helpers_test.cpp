/*
 * Tests the shared command helpers by calling each group with small JSON values, paths or maps and
 * checking the results by exact equality, by compact JSON text or by pointer identity.
 * ResolveChangeSetRef writes base.json into a temporary directory through write_base_info, so it
 * also depends on the working-copy store. The tests that take callbacks use lambdas, and two of
 * them count or shape the calls to show where iteration stops and which entries reach the
 * callback. Both namespace blocks share the json_value helper.
 */
#include "cv-commands/helpers.hpp"

#include <gtest/gtest.h>

#include "cv-commands/workcopy/store.hpp"
#include "support/temp_dir.hpp"
#include "support/view_context.hpp"

namespace cv::commands {
namespace helpers_test {

using testing::json_value;

// Both calls append, so two "accept" headers remain in the order added; if either replaced a
// header, only one would be left.
TEST(Helpers, RequestDescriptions) {
  ApiRequest r = request_new(ApiMethod::PUT, "/api/v1/assistant/providers?x=1");
  EXPECT_EQ(r.method, ApiMethod::PUT);
  EXPECT_EQ(r.path, "/api/v1/assistant/providers?x=1");
  EXPECT_TRUE(r.headers.empty());
  EXPECT_FALSE(r.body);
  EXPECT_EQ(r.target, ApiTarget::server());
  EXPECT_EQ(request_new(ApiMethod::GET, "").path, "");
  r = request_param_str(std::move(r), "accept", "application/toml");
  r = request_param(std::move(r), "accept", std::string("application/json"));
  EXPECT_EQ(r.headers, (HeaderList{{"accept", "application/toml"}, {"accept", "application/json"}}));
}

TEST(Helpers, UsageErrors) {
  core::Error e = error_from_text("give --user or --team");
  EXPECT_TRUE(core::is_usage_error(e));
  EXPECT_EQ(e.full(), "give --user or --team");
}

TEST(Helpers, ObjectPathsKeepANameInOneSegment) {
  EXPECT_EQ(connection_path("cmdb").value(), "/api/v1/connections/cmdb");
  // Every reserved character, '/' included, is percent-encoded, so a ".." inside a longer name
  // cannot climb: "a b/../c?d" stays one segment.
  EXPECT_EQ(connection_path("a b/../c?d").value(), "/api/v1/connections/a%20b%2F..%2Fc%3Fd");
  EXPECT_EQ(targets_path("edge+1").value(), "/api/v1/targets/edge%2B1");
  EXPECT_EQ(rollout_path("3").value() + "/pause", "/api/v1/rollouts/3/pause");
  EXPECT_EQ(change_set_path("12").value(), "/api/v1/change-sets/12");
  // Only "", "." and ".." are refused, so "..." passes through unchanged.
  EXPECT_EQ(connection_path("...").value(), "/api/v1/connections/...");
  // "." and ".." would be removed by URL normalisation and address another
  // resource; an empty name would address the collection.
  for (const char* name : {".", "..", ""}) {
    // All four builders must refuse the same names; ASSERT_FALSE stops at the first builder that
    // accepts one.
    for (auto path : {connection_path(name), targets_path(name), rollout_path(name), change_set_path(name)}) {
      ASSERT_FALSE(path) << name;
      EXPECT_TRUE(core::is_usage_error(path.error())) << name;
    }
  }
  EXPECT_EQ(connection_path("..").error().full(), "invalid name \"..\": a name cannot be empty, \".\" or \"..\"");
}

TEST(Helpers, Selection) {
  // The items mix in a kind differing only in case, a numeric kind, a missing kind and a bare
  // string, so each selector is shown to skip such items instead of failing.
  const auto items = json_value(R"([{"kind":"vector","result":"passed","action_id":"a1"},{"kind":"Vector","result":"failed"},
      {"kind":3},{"result":true},"x",{"kind":"telegraf"},{"kind":"vector"}])");
  auto by_kind = filter_json_by_kind(items, "vector");
  ASSERT_EQ(by_kind.size(), 2u);
  // The results are pointers into items, so comparing addresses proves nothing was copied;
  // "Vector" at index 1 is left out because the comparison is byte for byte.
  EXPECT_EQ(by_kind[0], &items[0]);
  EXPECT_EQ(by_kind[1], &items[6]);

  std::vector<core::Json> owned(items.begin(), items.end());
  EXPECT_EQ(agent_kinds_from_json(owned, std::nullopt).size(), owned.size());
  auto vectors = agent_kinds_from_json(owned, core::AgentKind::Vector);
  ASSERT_EQ(vectors.size(), 2u);
  EXPECT_EQ(vectors[1], items[6]);

  auto results = collect_result_items(owned);
  // Only items[0] has "result" equal to "passed"; every other item is kept, including those
  // without "result" and the bare string "x", so 7 items give 6.
  EXPECT_EQ(results.size(), owned.size() - 1);
  EXPECT_EQ(results[0], items[1]);

  EXPECT_TRUE(match_action_id(items[0], "a1"));
  EXPECT_FALSE(match_action_id(items[1], "a1"));
  // Only string kinds are collected, so 3 and the missing kinds drop out, and byte order puts
  // "Vector" before the lower-case texts.
  EXPECT_EQ(sort_texts_dedup(items), (std::set<std::string>{"Vector", "telegraf", "vector"}));
  EXPECT_EQ(collect_json_texts(json_value(R"(["a",1,"b"])")), (std::vector<std::string>{"a", "b"}));
  const auto vector = core::AgentKind::Vector;
  EXPECT_EQ(bundle_version_of_kind(json_value(R"({"agent_kind":"vector","version":"0.38"})"), vector), "0.38");
  // A numeric version is not taken as text, so the answer is empty even though the kind matches.
  EXPECT_EQ(bundle_version_of_kind(json_value(R"({"agent_kind":"vector","version":38})"), vector), std::nullopt);
  EXPECT_EQ(bundle_version_of_kind(json_value(R"({"agent_kind":"telegraf","version":"1"})"), vector), std::nullopt);
  EXPECT_EQ(bundle_version_of_kind(json_value(R"({"agent_kind":"elastic-agent","version":"8"})"),
                                   core::AgentKind::ElasticAgent),
            "8");
  EXPECT_EQ(agent_kind_names({core::AgentKind::CorvaneAgent, core::AgentKind::Telegraf}),
            (std::vector<std::string>{"corvane-agent", "telegraf"}));
}

TEST(Helpers, ResolveChangeSetRef) {
  cv::testing::TempDir dir;
  const std::string none = "no change set given and the working copy has none";

  // Outside any working copy: a given reference passes, none is a usage error.
  EXPECT_EQ(resolve_change_set_ref(dir.path(), "CS-x/1").value(), "CS-x/1");
  auto outside = resolve_change_set_ref(dir.path(), std::nullopt);
  ASSERT_FALSE(outside);
  EXPECT_EQ(outside.error().full(), none);
  EXPECT_TRUE(core::is_usage_error(outside.error()));

  // The recorded base has no change set, so the working copy is found from the "layers"
  // subdirectory and still gives the usage error.
  ASSERT_TRUE(write_base_info(WorkingCopy{dir.path() / "wc", {3, std::nullopt}}));
  std::filesystem::create_directories(dir.path() / "wc" / "layers");
  auto without = resolve_change_set_ref(dir.path() / "wc" / "layers", std::nullopt);
  ASSERT_FALSE(without);
  EXPECT_EQ(without.error().full(), none);
  EXPECT_TRUE(core::is_usage_error(without.error()));

  ASSERT_TRUE(write_base_info(WorkingCopy{dir.path() / "wc", {3, ChangeSetRef{"id-1", -17, "open"}}}));
  // The recorded number -17 comes back in decimal with its sign; the next line shows that a given
  // reference wins over the recorded one.
  EXPECT_EQ(resolve_change_set_ref(dir.path() / "wc" / "layers", std::nullopt).value(), "-17");
  EXPECT_EQ(resolve_change_set_ref(dir.path() / "wc", "5").value(), "5");

  // A broken base.json is reported as it is, not as a usage error.
  dir.write("wc/.corvane/base.json", "[3]");
  auto broken = resolve_change_set_ref(dir.path() / "wc", std::nullopt);
  ASSERT_FALSE(broken);
  EXPECT_FALSE(core::is_usage_error(broken.error()));
  EXPECT_NE(broken.error().full().find("invalid length 1, expected struct BaseInfo with 2 elements"), std::string::npos);
}

TEST(Helpers, MemberMatching) {
  // Item 4 has a numeric "subject", so it matches "ANA" only through "display_name".
  const auto answer = json_value(R"({"items":[{"subject":"ana","id":"1"},{"email":"Bo@Example.com","id":"2"},
      {"display_name":"Élodie","id":"3"},{"subject":5,"display_name":"ANA","id":"4"}]})");
  auto refs = collect_filtered_refs(answer, "ANA");
  ASSERT_EQ(refs.size(), 2u);
  EXPECT_EQ((*refs[0])["id"], "1");
  EXPECT_EQ((*refs[1])["id"], "4");
  EXPECT_EQ(collect_filtered_refs(answer, "bo@example.COM").size(), 1u);
  EXPECT_EQ(collect_filtered_refs(answer, "Élodie").size(), 1u);
  // Only ASCII letters fold: a capital non-ASCII letter is another byte.
  EXPECT_EQ(collect_filtered_refs(answer, "élodie").size(), 0u);
  EXPECT_TRUE(collect_filtered_refs(json_value("{}"), "ana").empty());
}

TEST(Helpers, MostCommonVersion) {
  // Two rows tie at count 5 and the greater version "1.30.0" beats "1.29.4"; the empty version
  // with count 99 and the row without a version give no rows, so they cannot win.
  EXPECT_EQ(most_common_version_of(json_value(R"({"groups":[
      {"key":{"version":"1.30.0"},"count":5},{"key":{"version":"1.29.4"},"count":5},
      {"key":{"version":"1.31.0"},"count":2},{"key":{"version":""},"count":99},{"key":{},"count":50}]})")),
            "1.30.0");
  // A missing count is taken as 0, so "1.0" with count 1 beats "2.0".
  EXPECT_EQ(most_common_version_of(json_value(R"({"groups":[{"key":{"version":"2.0"}},{"key":{"version":"1.0"},"count":1}]})")),
            "1.0");
  EXPECT_EQ(most_common_version_of(json_value(R"({"groups":[{"key":{"version":""}}]})")), std::nullopt);
  EXPECT_EQ(most_common_version_of(json_value("{}")), std::nullopt);
  // A count that is not an integer, such as 1.5, becomes 0 rather than 1.
  EXPECT_EQ(version_count_row(json_value(R"({"key":{"version":"1"},"count":1.5})")), (VersionCount{0, "1"}));
  // Equal rows: the later one wins.
  EXPECT_EQ(most_common_version({3, "a"}, {3, "a"}), (VersionCount{3, "a"}));
  // With equal counts, "b" is strictly greater than "a", so the best row stays.
  EXPECT_EQ(most_common_version({3, "b"}, {3, "a"}), (VersionCount{3, "b"}));
  // Counts are signed: -1 loses to 0 even though "z" is the greater version.
  EXPECT_EQ(most_common_version({-1, "z"}, {0, "a"}), (VersionCount{0, "a"}));
}

TEST(Helpers, FileItems) {
  // The map orders entries by path, so a.toml comes first whatever the insertion order; the
  // compact text lists "content" before "path".
  auto items = file_content_items({{"layers/b.toml", std::nullopt}, {"layers/a.toml", "x = 1\n"}});
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(core::json_compact(items[0]), R"({"content":"x = 1\n","path":"layers/a.toml"})");
  EXPECT_EQ(core::json_compact(items[1]), R"({"content":null,"path":"layers/b.toml"})");
  auto changes = file_change_items({{"b", "deleted"}, {"a", "added"}});
  EXPECT_EQ(core::json_compact(changes[0]), R"({"change":"added","path":"a"})");
  std::string out = "x\n";
  indented_lines({"a", "", "b"}, out);
  EXPECT_EQ(out, "x\n  a\n  \n  b\n");
  EXPECT_EQ(core::json_compact(paths_to_json({"a/b", "c"}).value()), R"(["a/b","c"])");
  // The 0xFF byte is not valid UTF-8, so the whole conversion fails even though "ok" came first.
  auto bad = paths_to_json({"ok", std::string("bad\xFF")});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().full(), "path contains invalid UTF-8 characters");
}

TEST(Helpers, TextHelpers) {
  // The ideographic space and the no-break space are White_Space too, so they are trimmed along
  // with the ASCII ones.
  EXPECT_EQ(trim_whitespace("\t\u3000 a b\u00a0\n"), "a b");
  EXPECT_EQ(trim_end_whitespace("  a \u2028"), "  a");
  EXPECT_EQ(str_strip_suffix_char("env-", '-'), "env");
  EXPECT_EQ(str_strip_suffix_char("env--", '-'), "env-");
  EXPECT_EQ(str_strip_suffix_char("env", '-'), std::nullopt);
  // Every trailing quote goes, but the leading one stays.
  EXPECT_EQ(trim_end_char("\"tok\"\"", '"'), "\"tok");
  EXPECT_EQ(zip_opt_texts("a", "b"), (std::pair<std::string, std::string>{"a", "b"}));
  EXPECT_EQ(zip_opt_texts("a", std::nullopt), std::nullopt);
  EXPECT_EQ(join_strings({}, ", "), "");
  EXPECT_EQ(join_strings({"a"}, ", "), "a");
  EXPECT_EQ(join_strs({"a", "b", "c"}, ", "), "a, b, c");
  EXPECT_EQ(trim_line_end("abc\r\n"), "abc");
  // Only one line end is removed, and a lone "\r" is not a line end.
  EXPECT_EQ(trim_line_end("abc\n\n"), "abc\n");
  EXPECT_EQ(trim_line_end("abc\r"), "abc\r");
  EXPECT_EQ(trim_line_end(""), "");
}

TEST(Helpers, DropVectorConfigLines) {
  EXPECT_EQ(drop_vector_config_lines("VECTOR_CONFIG=/etc/vector/x.toml\n"), "");
  // "\r\n" lines are split too, each kept line ends with "\n" alone, and the last line "B=2" gains
  // a "\n".
  EXPECT_EQ(drop_vector_config_lines("A=1\r\nVECTOR_CONFIG=/x\r\nB=2"), "A=1\nB=2\n");
  // The match is case-sensitive and must start the line, so the lower-case line, the "export" line
  // and the indented line are all kept.
  EXPECT_EQ(drop_vector_config_lines("vector_config=/x\nexport VECTOR_CONFIG=/x\n VECTOR_CONFIG=/y\n"),
            "vector_config=/x\nexport VECTOR_CONFIG=/x\n VECTOR_CONFIG=/y\n");
  EXPECT_EQ(drop_vector_config_lines(""), "");
  // Empty lines are kept, each with its own "\n".
  EXPECT_EQ(drop_vector_config_lines("\n\n"), "\n\n");
}

TEST(Helpers, CollectObjectTable) {
  auto ok = collect_object_table({json_value(R"({"a":1})"), json_value(R"({"b":2})")});
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->size(), 2u);
  auto bad = collect_object_table({json_value(R"({"a":1})"), json_value("2")});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "a JSON table is an array of objects");
  // An empty input gives an empty table, not the error.
  EXPECT_TRUE(collect_object_table({})->empty());
}

TEST(Helpers, PathParts) {
  using V = std::vector<std::string>;
  EXPECT_EQ(collect_path_parts("layers\\web\\app.toml"), (V{"layers", "web", "app.toml"}));
  EXPECT_EQ(collect_path_parts("..\\x"), (V{"..", "x"}));
  EXPECT_EQ(collect_path_parts("a//b\\\\c"), (V{"a", "b", "c"}));
  EXPECT_EQ(collect_path_parts("./a/./b/../c"), (V{".", "a", "b", "..", "c"}));
  // The drive prefix and the root come out as separate parts.
  EXPECT_EQ(collect_path_parts("C:\\spec\\a.toml"), (V{"C:", "\\", "spec", "a.toml"}));
  // A leading "/" is reported as the root "\".
  EXPECT_EQ(collect_path_parts("/root/a"), (V{"\\", "root", "a"}));
  // The server and share prefix stays one part, written with backslashes.
  EXPECT_EQ(collect_path_parts("\\\\server\\share\\a"), (V{"\\\\server\\share", "\\", "a"}));
  // The invalid byte becomes the replacement character instead of failing.
  EXPECT_EQ(collect_path_parts("bad\xFFname"), (V{"bad\xEF\xBF\xBDname"}));
}

TEST(Helpers, RepeatedEntriesAndMessages) {
  // The first replacement is seen in two files and the second in only one, so only the first is
  // repeated.
  ReplacementIndex index{{{{"- a"}, {"+ b"}}, {"x.toml", "y.toml"}}, {{{"- c"}, {}}, {"x.toml"}}};
  auto repeated = repeated_replacements(index);
  ASSERT_EQ(repeated.size(), 1u);
  EXPECT_EQ(repeated[0].first->first, std::vector<std::string>{"- a"});
  FieldTypeMap types{{"a", {"integer"}}, {"b", {"float", "integer"}}};
  auto conflicts = type_conflict_entries(types);
  ASSERT_EQ(conflicts.size(), 1u);
  EXPECT_EQ(*conflicts[0].first, "b");
  spec::Diagnostic d;
  d.message = "first";
  // Duplicate messages are kept, in order.
  EXPECT_EQ(diagnostic_messages({d, d}), (std::vector<std::string>{"first", "first"}));
  EXPECT_TRUE(diagnostic_messages({}).empty());
}

}  // namespace helpers_test
}  // namespace cv::commands

namespace cv::commands {
namespace helpers_test {

TEST(Helpers, FileDiffItems) {
  std::map<std::string, std::pair<std::string, std::optional<std::string>>> changes{
      {"new.toml", {"added", "a = 1\n"}}, {"gone.toml", {"deleted", std::nullopt}}};
  std::map<std::string, std::string> base{{"gone.toml", "b = 2\n"}};
  auto diff = [](std::string_view path, std::string_view before, std::string_view after) {
    return std::string(path) + "|" + std::string(before) + "|" + std::string(after);
  };
  auto items = file_diff_items(changes, base, diff);
  ASSERT_EQ(items.size(), 2u);
  // Items follow path order, so gone.toml comes first; a deleted file is diffed from its base text
  // to "", and an added file that is absent from base is diffed from "".
  EXPECT_EQ(core::json_compact(items[0]), R"({"change":"deleted","path":"gone.toml","unified":"gone.toml|b = 2\n|"})");
  EXPECT_EQ(core::json_compact(items[1]), R"({"change":"added","path":"new.toml","unified":"new.toml||a = 1\n"})");
}

TEST(Helpers, WorkingCopyPaths) {
  int calls = 0;
  // Fails for any argument starting with "/outside" and otherwise drops the first two characters
  // ("./").
  auto relative = [&](std::string_view a) -> core::Result<std::string> {
    ++calls;
    if (a.starts_with("/outside")) return core::failf("{} is outside the working copy /wc", a);
    return std::string(a.substr(2));
  };
  // The duplicate "./b" collapses, and the result is sorted whatever the argument order.
  EXPECT_EQ(collect_or_first_error({"./b", "./a", "./b"}, relative).value(), (std::set<std::string>{"a", "b"}));
  calls = 0;
  auto bad = collect_or_first_error({"./a", "/outside/x", "/outside/y"}, relative);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().full(), "/outside/x is outside the working copy /wc");
  // Two calls prove that work stops at the first failure and "/outside/y" is never converted.
  EXPECT_EQ(calls, 2);

  // "bad" has no canonical text and stays as it is, c.toml has no text, and routes/r.toml is
  // dropped by the filter.
  SpecTreeView tree{{"layers/a.toml", "a=1"}, {"layers/b.toml", "bad"}, {"layers/c.toml", std::nullopt},
                    {"routes/r.toml", "r=1"}};
  auto keep = [](std::string_view p) { return p.starts_with("layers/"); };
  auto canonical = [](std::string_view, std::string_view t) -> std::optional<std::string> {
    if (t == "bad") return std::nullopt;
    return std::string(t) + " (canonical)";
  };
  EXPECT_EQ(canonical_tree_view(tree, keep, canonical),
            (SpecTreeView{{"layers/a.toml", "a=1 (canonical)"}, {"layers/b.toml", "bad"}, {"layers/c.toml", std::nullopt}}));
}

TEST(Helpers, OptionDefaults) {
  EXPECT_EQ(option_default_text(OptionDefault::import_precedence), "400");
  EXPECT_EQ(option_default_text(OptionDefault::catalog_kind), "telegraf");
  EXPECT_EQ(option_default_text(OptionDefault::output), "table");
  EXPECT_EQ(option_default_text(OptionDefault::log_limit), "20");
  // Equal addresses show that one stored text per option is returned by reference.
  EXPECT_EQ(&option_default_text(OptionDefault::output), &option_default_text(OptionDefault::output));
}

}  // namespace helpers_test
}  // namespace cv::commands
