/*
 * Checks comment collection on its own and through the canonical writer. The tests cover which
 * lines are gathered under which paths and where write_canonical_toml puts them back. They also
 * check that writing a canonical text again reaches a fixed point, and that different layouts of
 * the same values give one text. canonical_of_text does what the spec-file check does: it loads
 * the text as a spec value, collects comments from the same text, and writes canonical TOML with
 * both.
 */
#include "cv-spec/canonical_comments.hpp"

#include <gtest/gtest.h>

#include "cv-spec/canonical.hpp"
#include "cv-spec/document.hpp"
#include "support/json.hpp"

namespace cv::spec {
namespace canonical_comments_test {

using core::SpecKind;

// The canonical text of a source text with the comments collected from it,
// as the spec-file check makes it.
std::string canonical_of_text(std::string_view text, SpecKind kind) {
  // A text that fails to load is reported with its content, and an empty string is returned so the
  // test can go on.
  auto value = load_spec_text(text);
  EXPECT_TRUE(value.has_value()) << text;
  if (!value) return {};
  return write_canonical_toml(*value, kind, collect_source_comments(text)).value();
}

TEST(SourceComments, Collected) {
  // The input mixes CRLF endings, blank and indented comment lines, a comment on a header line,
  // one inside a multi-line array, a bare "#" after an inline table, and a "#" inside a string
  // value.
  const SourceComments got = collect_source_comments(
      "# c\r\n\n  # d  \r\na.b.c = 1  # n\r\n"
      "[t]  # on a header line: never collected\n"
      "x = [\n  # inside an array\n  1]\n"
      "y = { z = 1 } #\n"
      "w = \"#\"   \n"
      "[[arr]]\n# second\n[[arr]]\nk = 1 #k\n"
      "# end\n\n#\n");
  // "# c" and "# d" both lead a.b.c, y lies in table t so its path is t/y, and the second [[arr]]
  // is arr/1. The header-line comment, the comment inside the array and the "#" in w's string are
  // all absent.
  const SourceComments want{
      .leading = {{{"a", "b", "c"}, {"# c", "# d"}}, {{"arr", "1"}, {"# second"}}},
      .inline_comments = {{{"a", "b", "c"}, "# n"}, {{"t", "y"}, "#"}, {{"arr", "1", "k"}, "#k"}},
      .trailing = {"# end", "#"},
  };
  EXPECT_EQ(got, want);
  // Collecting the same text twice gives equal results.
  EXPECT_EQ(collect_source_comments("# c\nk = 1"), collect_source_comments("# c\nk = 1"));
  // A text the reader rejects gives no comments at all.
  EXPECT_EQ(collect_source_comments("# c\nk = 1\nk = 2\n"), SourceComments{});
  // An empty text is a valid empty document and yields nothing.
  EXPECT_EQ(collect_source_comments(""), SourceComments{});
}

TEST(SourceComments, CommentLines) {
  std::size_t pos = 0;
  // The trim removes more than ASCII white space: the no-break space before "#two" and the
  // ideographic space after it both go. A last "#" with no newline still counts, and "not" is
  // skipped.
  const std::string_view text = "\n \t# one \r\nnot\n\u00A0#two\u3000\n#";
  std::vector<std::string_view> lines;
  while (auto line = next_comment_line(text, pos)) lines.push_back(*line);
  EXPECT_EQ(lines, (std::vector<std::string_view>{"# one", "#two", "#"}));
}

// Each comment marked "lost" sits where the writer cannot keep it: inside a table written inline,
// inside an array, or inline on a key that becomes a table.
constexpr const char* layer_source = R"(# Top of file
#   second line

apiVersion = "v1"   # the version
kind = "Layer"

  # about metadata
[metadata]
name = "web"

# first

    # second, indented
owner = "ops"

# before spec
[spec]

# the selector
[spec.selector]
# inside a table written inline: lost
matchLabels = { role = "web" }

[spec.instances."inputs.cpu"]
# about plain
plain = { k = 1 }  # lost: written as a table
enabled = true # kept
list = [
  1, # lost inside an array
  2,
]

# trailing one

# trailing two
)";

// Blank lines inside comment groups and indentation are dropped, and inline comments get two
// spaces before "#". spec.selector loses its header but keeps its comment above the inline key. "#
// about plain" follows plain to its new header.
constexpr const char* layer_canonical = R"(# Top of file
#   second line
apiVersion = "v1"  # the version
kind = "Layer"

# about metadata
[metadata]
name = "web"
# first
# second, indented
owner = "ops"

# before spec
[spec]
# the selector
selector = { matchLabels = { role = "web" } }

[spec.instances."inputs.cpu"]
enabled = true  # kept
list = [1, 2]

# about plain
[spec.instances."inputs.cpu".plain]
k = 1

# trailing one
# trailing two
)";

// [spec] holds only arrays of tables and is not written, so "# about spec" lands above the empty
// line before the first [[spec.stages]]. The guardrails comment is lost because that key becomes
// [[spec.guardrails]] headers.
TEST(CanonicalComments, Placement) {
  EXPECT_EQ(canonical_of_text(layer_source, SpecKind::Layer), layer_canonical);
  EXPECT_EQ(canonical_of_text(R"(apiVersion = "v1"
kind = "RolloutPolicy"
[metadata]
name = "r"
[[spec.stages]]
name = "one"
# second stage
[[spec.stages]]
name = "two"
  # about spec
[spec]
# lost: the key of an array of tables
guardrails = [{ metric = "m" }]
)",
                              SpecKind::RolloutPolicy),
            R"(apiVersion = "v1"
kind = "RolloutPolicy"

[metadata]
name = "r"

# about spec

[[spec.stages]]
name = "one"

# second stage
[[spec.stages]]
name = "two"

[[spec.guardrails]]
metric = "m"
)");
}

// Feeding the writer's output back in must give the same text again.
TEST(CanonicalComments, FixedPoint) {
  const char* sources[] = {
      layer_source,
      R"(apiVersion = "v1"
kind = "Template"
# m
[metadata]
name = "t"  # name
[spec]
agentKind = "telegraf"  # kind
[spec.params]
# port
port = { type = "integer", default = 1 }
# long
long = { type = "string", description = """a
b""" }
[spec.alerts.high]
expr = "e"  # e
# s
summary = "s"
[spec.instances.i.options]
# small
small = { a = 1 }
big = { a = 1, b = 2, c = 3, d = 4, e = 5 }  # dropped
)",
  };
  for (const char* source : sources) {
    // Both sources are written as Template, even the Layer one, since only stability is checked.
    const std::string once = canonical_of_text(source, SpecKind::Template);
    EXPECT_EQ(canonical_of_text(once, SpecKind::Template), once) << source;
  }
}

// A comment before a header the writer leaves out stands above the empty
// line before the first child header; written again, it moves below it.
TEST(CanonicalComments, OmittedHeaderMovesOnce) {
  const char* source = R"(apiVersion = "v1"
kind = "Layer"
[metadata]
name = "n"
# about spec
[spec]
# about instances
[spec.instances]
[spec.instances.a]
x = 1
)";
  // The first pass leaves the omitted header's comments above a blank line.
  const std::string first = canonical_of_text(source, SpecKind::Layer);
  EXPECT_EQ(first, R"(apiVersion = "v1"
kind = "Layer"

[metadata]
name = "n"

# about spec
# about instances

[spec.instances.a]
x = 1
)");
  // On the second pass those comments lead spec.instances.a directly, so the blank line goes.
  const std::string second = canonical_of_text(first, SpecKind::Layer);
  EXPECT_EQ(second, R"(apiVersion = "v1"
kind = "Layer"

[metadata]
name = "n"

# about spec
# about instances
[spec.instances.a]
x = 1
)");
  // The third pass changes nothing.
  EXPECT_EQ(canonical_of_text(second, SpecKind::Layer), second);
}

// Both forms hold the same values, spelled with different quoting, dotted keys, split tables,
// multi-line arrays, a unicode escape and key orders.
TEST(CanonicalToml, LayoutInvariance) {
  const char* forms[] = {
      R"(apiVersion = "v1"
kind = "Layer"
[metadata]
name = "web"
labels = { b = "2", "a" = '1' }
[spec]
agentKind = "telegraf"
precedence = 10
selector = { matchLabels = { role = "web" } }
[spec.instances."inputs.cpu"]
options = { percpu = true, list = [1, 2] }
)",
      R"(kind = 'Layer'


apiVersion = 'v1'

[spec]
precedence = 10
agentKind = """telegraf"""

[spec.selector.matchLabels]
role = "web"

[spec.instances]
"inputs.cpu".options.list = [
  1,
  2,
]
"inputs.cpu".options.percpu = true

[metadata]
labels.a = "1"
labels.b = "\u0032"
"name" = "web"
)",
  };
  const std::string want = R"(apiVersion = "v1"
kind = "Layer"

[metadata]
name = "web"
labels = { a = "1", b = "2" }

[spec]
precedence = 10
agentKind = "telegraf"
selector = { matchLabels = { role = "web" } }

[spec.instances."inputs.cpu".options]
list = [1, 2]
percpu = true
)";
  for (const char* form : forms) EXPECT_EQ(canonical_of_text(form, SpecKind::Layer), want) << form;
}

}  // namespace canonical_comments_test
}  // namespace cv::spec
