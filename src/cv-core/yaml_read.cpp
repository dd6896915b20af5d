#include "cv-core/yaml_read.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "cv-core/fyaml_api.hpp"
#include "cv-core/text.hpp"
#include "cv-core/utf8.hpp"
#include "cv-core/yaml_scalars.hpp"

namespace cv::core {

namespace yaml_read_impl {

// libfyaml scans a flow collection that could still turn out to be a key
// to its end before it hands out the first event of it, 100 to 350 bytes
// per token: 16 MiB of "[" took 5.8 GB before the depth could be checked.
// Every token is made of, or separated by, one of these characters, so
// their count bounds what it can read ahead (~180 MB); the largest Beats
// reference file holds 8,400 of them.
constexpr std::string_view kIndicators = "[]{},:?-!&*|>'\"";

std::string positioned(std::string_view what, std::size_t line, std::size_t column) {
  return fmt::format("{} at line {} column {}", what, line, column);
}

std::string positioned_at(std::string_view what, std::string_view text, std::size_t offset) {
  const TextPosition p = position_of(text, offset);
  return positioned(what, p.line, p.column);
}

// --- the text ------------------------------------------------------------------

// UTF-8 only, as every caller reads its files: a UTF-16 or UTF-32 text is
// refused by its name rather than as garbage at its first byte.
Status check_encoding(std::string_view bytes) {
  using namespace std::string_view_literals;
  if (bytes.starts_with("\xFF\xFE\0\0"sv) || bytes.starts_with("\0\0\xFE\xFF"sv))
    return fail("UTF-32 text is not read");
  if (bytes.starts_with("\xFF\xFE"sv) || bytes.starts_with("\xFE\xFF"sv)) return fail("UTF-16 text is not read");
  if (bytes.size() >= 2 && (bytes[0] == '\0' || bytes[1] == '\0'))
    return fail("UTF-16 text without a byte-order mark is not read");
  return {};
}

// YAML's printable characters only: no C0 control but tab and line breaks,
// no DEL, no C1 control but NEL, no U+FFFE or U+FFFF. libfyaml lets a bad
// byte or a NUL inside a comment end its input silently.
Status check_characters(std::string_view text) {
  std::array<bool, 128> indicator{};
  for (char c : kIndicators) indicator[static_cast<unsigned char>(c)] = true;
  std::size_t indicators = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F)
        return fail(positioned_at("non-printable character", text, i));
      if (indicator[c] && ++indicators > kYamlMaxIndicators)
        return fail(
            positioned_at(fmt::format("more than {} of the indicators {}", kYamlMaxIndicators, kIndicators), text, i));
      ++i;
      continue;
    }
    const std::size_t length = utf8_sequence_length(text, i);
    if (length == 0) return fail(positioned_at("invalid UTF-8", text, i));
    std::size_t at = i;
    const char32_t cp = next_code_point(text, at);
    if ((cp <= 0x9F && cp != 0x85) || cp == 0xFFFE || cp == 0xFFFF)
      return fail(positioned_at("non-printable character", text, i));
    i += length;
  }
  return {};
}

// libfyaml's message without the source text some of them quote (an
// escape, a tag, an indicator): errors name places, never content.
std::string plain_message(std::string_view message) {
  static constexpr std::pair<std::string_view, std::string_view> kQuoting[] = {
      {"invalid escape", "invalid escape in a double-quoted scalar"},
      {"plain scalar cannot start with", "plain scalar cannot start with an indicator"},
      {"bad start of block scalar", "bad start of a block scalar"},
      {"bad start of flow scalar", "bad start of a flow scalar"},
      {"undefined tag prefix", "undefined tag prefix"},
      {"Missing tag directive", "missing tag directive"},
      {"invalid tag", "invalid tag"},
      {"illegal major version number", "unsupported YAML version"},
      {"unsupport version number", "unsupported YAML version"},
  };
  for (const auto& [prefix, replacement] : kQuoting)
    if (message.starts_with(prefix)) return std::string(replacement);
  const auto cut = message.find_first_of("'\"=(`");
  auto kept = trim_white_space(message.substr(0, cut));
  if (kept.empty()) return "invalid YAML";
  return std::string(kept);
}

// --- building the value --------------------------------------------------------

struct Stats {
  std::size_t nodes = 0;
  std::size_t text = 0;  // bytes of keys and strings
  int height = 0;        // sequences and mappings on the longest path down
};

struct Anchor {
  Json value;
  std::string text;  // a scalar's text, for its use as a key
  bool scalar = false;
  bool open = true;
  Stats stats;
};

struct Frame {
  bool mapping = false;
  bool block = false;      // not "[" or "{"
  std::size_t column = 0;  // where it starts
  Json value;
  Stats stats;
  std::string anchor;
  // A mapping's key whose value is being read.
  bool have_key = false;
  bool merge_key = false;
  std::string key;
  std::size_t key_line = 0;
  std::size_t key_column = 0;
  std::size_t key_end = 0;  // offset just past the key's token
  // Keys a merge has set: a later key replaces them without a repeat.
  std::unique_ptr<std::unordered_set<std::string>> merged;
  bool saw_merge_key = false;
};

// The text of an anchor, alias or tag token (no escapes to resolve).
std::string_view token_text(const FyamlApi& api, fy_token* token) {
  if (!token) return {};
  std::size_t length = 0;
  const char* text = api.token_get_text(token, &length);
  if (!text) return {};
  return {text, length};
}

constexpr std::string_view kStrTag = "tag:yaml.org,2002:str";
constexpr std::string_view kMergeTag = "tag:yaml.org,2002:merge";

bool is_line_break(char c) { return c == '\n' || c == '\r'; }
bool is_white(char c) { return c == ' ' || c == '\t'; }

// Where the line break at `at` ends ("\r\n" is one).
std::size_t past_break(std::string_view text, std::size_t at) {
  return at + (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1);
}

// What a block scalar's header says: how its last line breaks are kept,
// and where its content is indented (none: from its first line of text).
struct BlockHeader {
  enum class Chomping { Clip, Strip, Keep } chomping = Chomping::Clip;
  std::size_t indent = std::string_view::npos;
};

// A scalar's text (escapes and folding resolved): a view of the input, or
// of the text made here, valid until the next scalar.
class ScalarText {
 public:
  ScalarText(const FyamlApi& api, std::string_view source)
      : api_(api), source_(source), iter_(api.token_iter_create(nullptr)) {}
  ~ScalarText() {
    if (iter_) api_.token_iter_destroy(iter_);
  }
  ScalarText(const ScalarText&) = delete;
  ScalarText& operator=(const ScalarText&) = delete;

  // Through libfyaml's token iterator (fy_token_get_text leaks the buffer
  // it formats some scalars into).
  Result<std::string_view> iterated(fy_token* token) {
    text_.clear();
    content_end_ = std::string_view::npos;
    if (!iter_) return fail("cannot start the YAML parser");
    api_.token_iter_start(token, iter_);
    const fy_iter_chunk* chunk = nullptr;
    int error = 0;
    while ((chunk = api_.token_iter_chunk_next(iter_, chunk, &error))) {
      text_.append(chunk->str, chunk->len);
      // Text of the input; line breaks and folding spaces come from
      // elsewhere.
      if (chunk->len > 0 && chunk->str >= source_.data() && chunk->str < source_.data() + source_.size() &&
          !is_line_break(chunk->str[0]))
        content_end_ = static_cast<std::size_t>(chunk->str - source_.data()) + chunk->len;
    }
    api_.token_iter_finish(iter_);
    if (error != 0) return fail("cannot read a scalar");
    return std::string_view(text_);
  }

  // The iterator takes the end of the input for a line break: a block
  // scalar whose last line ends the input gained a line feed ("k: >\n 2"
  // gave "2\n", and a last line of blanks under "+" chomping one too). The
  // text ends in no more line feeds than the input has line breaks after
  // the last content. `start` and `end` are the token's.
  std::string_view block(std::string_view text, std::size_t start, std::size_t end) {
    if (!text.ends_with('\n') || end != source_.size() || end == 0 || is_line_break(source_[end - 1])) return text;
    std::size_t breaks = 0;
    for (std::size_t i = content_end_ == std::string_view::npos ? start : content_end_; i < end;) {
      if (!is_line_break(source_[i])) {
        ++i;
        continue;
      }
      ++breaks;
      i = past_break(source_, i);
    }
    const std::size_t last_text = text.find_last_not_of('\n');
    const std::size_t feeds = text.size() - (last_text == std::string_view::npos ? 0 : last_text + 1);
    return feeds > breaks ? text.substr(0, text.size() - 1) : text;
  }

  // A block scalar whose lines hold only spaces, from its source: the
  // iterator refuses it, or drops the spaces past the indentation that
  // an indentation indicator makes content ("|1-\n   " is "  "). Such
  // content lines start with white space, so folding keeps their breaks
  // and folded reads as literal.
  std::string_view blank_block(std::string_view lines, const BlockHeader& header) {
    text_.clear();
    bool content = false;
    std::size_t breaks = 0;  // since the last content line's text
    for (std::size_t at = 0; at < lines.size();) {
      const std::size_t line_end = std::min(lines.find_first_of("\r\n", at), lines.size());
      const std::size_t width = line_end - at;
      if (header.indent != std::string_view::npos && width > header.indent) {
        text_.append(breaks, '\n');
        text_.append(width - header.indent, ' ');
        content = true;
        breaks = 0;
      }
      if (line_end == lines.size()) break;
      ++breaks;
      at = past_break(lines, line_end);
    }
    using Chomping = BlockHeader::Chomping;
    if (header.chomping == Chomping::Strip || (header.chomping == Chomping::Clip && !content)) return text_;
    text_.append(header.chomping == Chomping::Clip ? std::min<std::size_t>(breaks, 1) : breaks, '\n');
    return text_;
  }

  // A single-quoted scalar from its source between the quotes: the
  // iterator miscounts adjacent escapes ("''''''" gave three quotes).
  // "''" is one quote; at a line break the white space around it goes,
  // one break is a space and each further one a line feed.
  std::string_view single_quoted(std::string_view quoted) {
    if (quoted.find_first_of("'\r\n") == std::string_view::npos) return quoted;
    text_.clear();
    const auto unescape = [this](std::string_view line) {
      for (std::size_t i = 0; i < line.size(); ++i) {
        text_ += line[i];
        if (line[i] == '\'' && i + 1 < line.size() && line[i + 1] == '\'') ++i;
      }
    };
    std::size_t empty_lines = 0;
    for (std::size_t at = 0, line_no = 0;; ++line_no) {
      const std::size_t line_end = std::min(quoted.find_first_of("\r\n", at), quoted.size());
      const bool last = line_end == quoted.size();
      std::string_view line = quoted.substr(at, line_end - at);
      while (line_no > 0 && !line.empty() && is_white(line.front())) line.remove_prefix(1);
      while (!last && !line.empty() && is_white(line.back())) line.remove_suffix(1);
      if (line_no == 0) {
        unescape(line);
      } else if (!last && line.empty()) {
        ++empty_lines;
      } else {
        text_.append(empty_lines == 0 ? 1 : empty_lines, empty_lines == 0 ? ' ' : '\n');
        empty_lines = 0;
        unescape(line);
      }
      if (last) break;
      at = past_break(quoted, line_end);
    }
    return text_;
  }

 private:
  const FyamlApi& api_;
  std::string_view source_;
  fy_token_iter* iter_;
  std::string text_;
  // Just past the last chunk of the iterator's text taken from the input.
  std::size_t content_end_ = std::string_view::npos;
};

class Builder {
 public:
  Builder(const FyamlApi& api, const YamlOptions& options, std::string_view text)
      : api_(api), options_(options), text_(text), scalar_text_(api, text) {}

  Status on_event(fy_event* event);

  YamlDocument finish() && {
    YamlDocument doc;
    if (root_) doc.value = std::move(*root_);
    doc.repeated_keys = std::move(repeats_);
    return doc;
  }

 private:
  Result<std::string_view> scalar_text(const fy_event_scalar_data& data);
  std::optional<BlockHeader> block_header(const fy_event_scalar_data& data, std::size_t start);
  std::size_t token_end(fy_token* token) const;
  Status on_scalar(const fy_event_scalar_data& data, const TextPosition& at);
  Status on_alias(const fy_event_alias_data& data, const TextPosition& at);
  Status on_start(bool mapping, fy_token* start, fy_token* anchor, fy_token* tag, const TextPosition& at);
  Status on_end(const TextPosition& at);
  Status place(Json value, const Stats& stats, const TextPosition& at);
  Status insert(Frame& frame, Json value, const TextPosition& at);
  Status merge(Frame& frame, Json value, const TextPosition& at);
  Status charge(const Stats& stats, const TextPosition& at);
  Status key_wanted_here(const TextPosition& at) const;
  Status check_value_indent(fy_token* anchor, fy_token* tag, fy_token* token, int indicator, bool block_sequence);
  Status check_key_colon(fy_token* anchor, fy_token* tag, fy_token* token, int indicator);
  std::string key_path() const;
  // Where a token starts, its indicator included ("*" of an alias, the
  // quote of a quoted scalar); without a token, where the last one ended.
  TextPosition token_position(fy_token* token, int indicator = 0);

  const FyamlApi& api_;
  const YamlOptions& options_;
  std::string_view text_;
  ScalarText scalar_text_;
  TextPosition last_{1, 1};
  std::vector<Frame> stack_;
  std::optional<Json> root_;
  int documents_ = 0;
  std::unordered_map<std::string, Anchor> anchors_;
  std::size_t copied_nodes_ = 0;
  std::size_t copied_text_ = 0;
  std::vector<YamlRepeatedKey> repeats_;
};

TextPosition Builder::token_position(fy_token* token, int indicator) {
  if (token) {
    if (const fy_mark* mark = api_.token_start_mark(token)) {
      last_ = {static_cast<std::size_t>(mark->line) + 1,
               static_cast<std::size_t>(std::max(mark->column - indicator, 0)) + 1};
    }
  }
  return last_;
}

Status Builder::on_event(fy_event* event) {
  switch (event->type) {
    case FYET_DOCUMENT_START:
      if (++documents_ > 1) {
        const TextPosition at = token_position(event->document_start.document_start);
        return fail(positioned("more than one document", at.line, at.column));
      }
      return {};
    case FYET_SCALAR: {
      const auto style = api_.token_scalar_style(event->scalar.value);
      const bool quoted = style == FYSS_SINGLE_QUOTED || style == FYSS_DOUBLE_QUOTED;
      return on_scalar(event->scalar, token_position(event->scalar.value, quoted ? 1 : 0));
    }
    case FYET_ALIAS:
      return on_alias(event->alias, token_position(event->alias.anchor, 1));
    case FYET_MAPPING_START:
      return on_start(true, event->mapping_start.mapping_start, event->mapping_start.anchor, event->mapping_start.tag,
                      token_position(event->mapping_start.mapping_start));
    case FYET_SEQUENCE_START:
      return on_start(false, event->sequence_start.sequence_start, event->sequence_start.anchor,
                      event->sequence_start.tag, token_position(event->sequence_start.sequence_start));
    case FYET_MAPPING_END:
      return on_end(token_position(event->mapping_end.mapping_end));
    case FYET_SEQUENCE_END:
      return on_end(token_position(event->sequence_end.sequence_end));
    default:
      return {};
  }
}

Result<std::string_view> Builder::scalar_text(const fy_event_scalar_data& data) {
  fy_token* token = data.value;
  const auto style = token ? api_.token_scalar_style(token) : FYSS_ANY;
  const fy_mark* start = token ? api_.token_start_mark(token) : nullptr;
  const fy_mark* end = token ? api_.token_end_mark(token) : nullptr;
  const bool marked = start && end && start->input_pos <= end->input_pos && end->input_pos <= text_.size();
  const auto source = [&] { return text_.substr(start->input_pos, end->input_pos - start->input_pos); };
  // A plain scalar within one line is its source text: nothing to resolve
  // or fold, so no iterator (which costs more than the parse of it).
  if (marked && style == FYSS_PLAIN && start->line == end->line) return source();
  // A single-quoted one between its quotes, likewise cheaper.
  if (marked && style == FYSS_SINGLE_QUOTED) return scalar_text_.single_quoted(source());
  const bool block = marked && (style == FYSS_LITERAL || style == FYSS_FOLDED);
  if (block && source().find_first_not_of(" \r\n") == std::string_view::npos) {
    if (const auto header = block_header(data, start->input_pos)) return scalar_text_.blank_block(source(), *header);
  }
  const std::string_view text = CV_TRY(scalar_text_.iterated(token));
  if (block) return scalar_text_.block(text, start->input_pos, end->input_pos);
  return text;
}

std::size_t Builder::token_end(fy_token* token) const {
  const fy_mark* end = token ? api_.token_end_mark(token) : nullptr;
  return end ? std::min(end->input_pos, text_.size()) : 0;
}

// The header of the block scalar whose lines start at `start`: the
// indicator ends its line, after the key's token, the node's properties
// and what may stand between ("- ", "? ", ": ", a key's closing quote).
// Its indentation indicator counts from the parent collection's column,
// as libyaml counts it.
std::optional<BlockHeader> Builder::block_header(const fy_event_scalar_data& data, std::size_t start) {
  if (start == 0 || start > text_.size() || !is_line_break(text_[start - 1])) return std::nullopt;
  std::size_t line_end = start - 1;
  if (text_[line_end] == '\n' && line_end > 0 && text_[line_end - 1] == '\r') --line_end;
  const std::size_t before = text_.substr(0, line_end).find_last_of("\r\n");
  std::size_t at = before == std::string_view::npos ? 0 : before + 1;
  if (!stack_.empty() && stack_.back().have_key) at = std::max(at, stack_.back().key_end);
  at = std::max({at, token_end(data.anchor), token_end(data.tag)});
  while (at < line_end && std::string_view(" \t:?-'\"").find(text_[at]) != std::string_view::npos) ++at;
  if (at >= line_end || (text_[at] != '|' && text_[at] != '>')) return std::nullopt;
  BlockHeader header;
  std::size_t increment = 0;
  for (++at; at < line_end && !is_white(text_[at]); ++at) {
    if (text_[at] >= '1' && text_[at] <= '9' && increment == 0) {
      increment = static_cast<std::size_t>(text_[at] - '0');
    } else if (text_[at] == '+' && header.chomping == BlockHeader::Chomping::Clip) {
      header.chomping = BlockHeader::Chomping::Keep;
    } else if (text_[at] == '-' && header.chomping == BlockHeader::Chomping::Clip) {
      header.chomping = BlockHeader::Chomping::Strip;
    } else {
      return std::nullopt;
    }
  }
  if (increment > 0) header.indent = (stack_.empty() ? 0 : stack_.back().column - 1) + increment;
  return header;
}

Status Builder::on_scalar(const fy_event_scalar_data& data, const TextPosition& at) {
  const std::string_view text = CV_TRY(scalar_text(data));
  const YamlScalar scalar{text, api_.token_scalar_style(data.value) == FYSS_PLAIN, token_text(api_, data.tag)};
  const bool is_key = !stack_.empty() && stack_.back().mapping && !stack_.back().have_key;
  // libfyaml drops a NEL (U+0085) inside a plain scalar ("a<NEL>b" gives
  // "ab"); YAML 1.1 took it for a line break, 1.2 for a character.
  if (scalar.plain && data.value) {
    const fy_mark* start = api_.token_start_mark(data.value);
    const fy_mark* end = api_.token_end_mark(data.value);
    if (start && end && start->input_pos < end->input_pos && end->input_pos <= text_.size() &&
        text_.substr(start->input_pos, end->input_pos - start->input_pos).find("\xC2\x85") != std::string_view::npos)
      return fail(positioned("a NEL character in a plain scalar", at.line, at.column));
  }
  Json value;
  // Keys stay text; a tagged one must still be a tag the rules allow.
  if (!is_key || data.anchor || !scalar.tag.empty()) {
    auto resolved = resolve_yaml_scalar(scalar, options_.scalars, options_.mark_wide_integers);
    if (!resolved) return fail(positioned(resolved.error().message(), at.line, at.column));
    value = std::move(*resolved);
  }
  const Stats stats{1, value.is_string() ? value.get_ref<const std::string&>().size() : 0, 0};
  if (data.anchor) {
    // The anchor keeps the value and, for its use as a key, the text.
    CV_TRY(charge(Stats{1, scalar.text.size() + stats.text, 0}, at));
    anchors_[std::string(token_text(api_, data.anchor))] = Anchor{value, std::string(scalar.text), true, false, stats};
  }
  if (!is_key) {
    // A block scalar's indicator stands on the key's line; libfyaml checks
    // its indentation.
    const auto style = api_.token_scalar_style(data.value);
    const bool quoted = style == FYSS_SINGLE_QUOTED || style == FYSS_DOUBLE_QUOTED;
    if (data.value && (quoted || (scalar.plain && !scalar.text.empty())))
      CV_TRY(check_value_indent(data.anchor, data.tag, data.value, quoted ? 1 : 0, false));
    return place(std::move(value), stats, at);
  }
  // A block scalar is a key only after "?" (libfyaml checks its
  // indentation); its token starts on the line below the indicator.
  const auto key_style = data.value ? api_.token_scalar_style(data.value) : FYSS_ANY;
  if (data.value && !scalar.text.empty() && key_style != FYSS_LITERAL && key_style != FYSS_FOLDED)
    CV_TRY(check_key_colon(data.anchor, data.tag, data.value,
                           key_style == FYSS_SINGLE_QUOTED || key_style == FYSS_DOUBLE_QUOTED ? 1 : 0));
  Frame& frame = stack_.back();
  frame.key.assign(scalar.text);
  frame.have_key = true;
  frame.key_line = at.line;
  frame.key_column = at.column;
  frame.key_end = token_end(data.value);
  // Psych merges on any "<<" key but one tagged !!str; YAML 1.1's merge
  // type is a plain untagged "<<", and yaml.v2 (Beats) also takes one
  // tagged "!" or !!merge.
  bool merge = scalar.plain && scalar.tag.empty();
  if (options_.scalars == YamlScalars::Puppet) merge = scalar.tag != kStrTag;
  if (options_.scalars == YamlScalars::Beats) merge = merge || scalar.tag == "!" || scalar.tag == kMergeTag;
  frame.merge_key = scalar.text == "<<" && merge;
  return {};
}

Status Builder::on_alias(const fy_event_alias_data& data, const TextPosition& at) {
  const auto found = anchors_.find(std::string(token_text(api_, data.anchor)));
  if (found == anchors_.end()) return fail(positioned("undefined alias", at.line, at.column));
  const Anchor& anchor = found->second;
  if (anchor.open) return fail(positioned("alias to a node that holds it", at.line, at.column));
  if (!stack_.empty() && stack_.back().mapping && !stack_.back().have_key) {
    if (!anchor.scalar) return key_wanted_here(at);
    CV_TRY(check_key_colon(nullptr, nullptr, data.anchor, 1));
    Frame& frame = stack_.back();
    frame.key = anchor.text;
    frame.have_key = true;
    frame.key_line = at.line;
    frame.key_column = at.column;
    frame.key_end = token_end(data.anchor);
    return {};
  }
  CV_TRY(check_value_indent(nullptr, nullptr, data.anchor, 1, false));
  if (static_cast<int>(stack_.size()) + anchor.stats.height > kYamlDepthLimit)
    return fail(positioned(fmt::format("nesting deeper than {} levels", kYamlDepthLimit), at.line, at.column));
  CV_TRY(charge(anchor.stats, at));
  return place(anchor.value, anchor.stats, at);
}

// libfyaml takes a node on a line below its key and not indented past the
// block mapping for the key's value ("m:\nb" as {"m": "b"}, where a colon
// was forgotten); YAML and the other loaders refuse it. A block sequence
// may stand at the mapping's own column.
Status Builder::check_value_indent(fy_token* anchor, fy_token* tag, fy_token* token, int indicator,
                                   bool block_sequence) {
  if (stack_.empty()) return {};
  const Frame& frame = stack_.back();
  if (!frame.mapping || !frame.block || !frame.have_key) return {};
  // Its properties and its content each.
  const TextPosition none{0, 0};
  const TextPosition places[] = {anchor ? token_position(anchor, 1) : none, tag ? token_position(tag) : none,
                                 token_position(token, indicator)};
  for (const TextPosition& at : places) {
    if (at.line <= frame.key_line || at.column > frame.column) continue;
    if (block_sequence && at.column == frame.column) continue;
    return fail(positioned("a value not indented past its key", at.line, at.column));
  }
  return {};
}

// Likewise, after "?" and a line break libfyaml takes a node at the
// mapping's own column for the explicit key ("? \nv" as {"v": null}); a key
// there is an implicit one, whose ":" follows on its line.
Status Builder::check_key_colon(fy_token* anchor, fy_token* tag, fy_token* token, int indicator) {
  const Frame& frame = stack_.back();
  if (!frame.block) return {};
  const TextPosition at = anchor ? token_position(anchor, 1)
                          : tag  ? token_position(tag)
                                 : token_position(token, indicator);
  if (at.column != frame.column) return {};
  const fy_mark* end = api_.token_end_mark(token);
  if (!end) return {};
  std::size_t i = std::min(end->input_pos, text_.size());
  // A quoted key's token ends before its closing quote.
  const auto style = api_.token_scalar_style(token);
  if ((style == FYSS_SINGLE_QUOTED || style == FYSS_DOUBLE_QUOTED) && i < text_.size()) ++i;
  while (i < text_.size() && (text_[i] == ' ' || text_[i] == '\t')) ++i;
  if (i < text_.size() && text_[i] == ':') return {};
  return fail(positioned("a key without its \":\"", at.line, at.column));
}

Status Builder::key_wanted_here(const TextPosition& at) const {
  return fail(positioned("a mapping key that is not a scalar", at.line, at.column));
}

Status Builder::on_start(bool mapping, fy_token* start, fy_token* anchor, fy_token* tag, const TextPosition& at) {
  if (!stack_.empty() && stack_.back().mapping && !stack_.back().have_key) return key_wanted_here(at);
  const bool block = token_text(api_, start).empty();
  CV_TRY(check_value_indent(anchor, tag, start, 0, !mapping && block));
  if (static_cast<int>(stack_.size()) + 1 > kYamlDepthLimit)
    return fail(positioned(fmt::format("nesting deeper than {} levels", kYamlDepthLimit), at.line, at.column));
  if (!yaml_collection_tag_allowed(token_text(api_, tag), mapping, options_.scalars))
    return fail(positioned("unsupported tag", at.line, at.column));
  Frame frame;
  frame.mapping = mapping;
  frame.block = block;
  frame.column = at.column;
  frame.value = Json(mapping ? Json::value_t::object : Json::value_t::array);
  if (anchor) {
    frame.anchor.assign(token_text(api_, anchor));
    anchors_[frame.anchor] = Anchor{};
  }
  stack_.push_back(std::move(frame));
  return {};
}

Status Builder::on_end(const TextPosition& at) {
  Frame frame = std::move(stack_.back());
  stack_.pop_back();
  const Stats stats{frame.stats.nodes + 1, frame.stats.text, frame.stats.height + 1};
  if (!frame.anchor.empty()) {
    CV_TRY(charge(stats, at));
    anchors_[frame.anchor] = Anchor{frame.value, {}, false, false, stats};
  }
  return place(std::move(frame.value), stats, at);
}

Status Builder::charge(const Stats& stats, const TextPosition& at) {
  copied_nodes_ += stats.nodes;
  copied_text_ += stats.text;
  if (copied_nodes_ > kYamlAliasNodeBudget)
    return fail(positioned(fmt::format("anchors and aliases copy more than {} nodes", kYamlAliasNodeBudget), at.line,
                           at.column));
  if (copied_text_ > kYamlAliasTextBudget)
    return fail(positioned(fmt::format("anchors and aliases copy more than {} bytes of text", kYamlAliasTextBudget),
                           at.line, at.column));
  return {};
}

Status Builder::place(Json value, const Stats& stats, const TextPosition& at) {
  if (stack_.empty()) {
    root_ = std::move(value);
    return {};
  }
  Frame& frame = stack_.back();
  frame.stats.nodes += stats.nodes;
  frame.stats.text += stats.text;
  frame.stats.height = std::max(frame.stats.height, stats.height);
  if (!frame.mapping) {
    frame.value.get_ref<Json::array_t&>().push_back(std::move(value));
    return {};
  }
  frame.stats.text += frame.key.size();
  Status done = frame.merge_key ? merge(frame, std::move(value), at) : insert(frame, std::move(value), at);
  frame.have_key = false;
  frame.merge_key = false;
  return done;
}

std::string Builder::key_path() const {
  std::string path;
  for (const Frame& frame : stack_) {
    if (frame.mapping) {
      if (!path.empty()) path += '.';
      path += frame.key;
    } else {
      path += fmt::format("[{}]", frame.value.size());
    }
  }
  return path;
}

Status Builder::insert(Frame& frame, Json value, const TextPosition&) {
  auto& object = frame.value.get_ref<Json::object_t&>();
  const auto found = object.find(frame.key);
  if (found == object.end()) {
    object.emplace(std::move(frame.key), std::move(value));
    return {};
  }
  if (frame.merged && frame.merged->erase(frame.key) > 0) {
    found->second = std::move(value);
    return {};
  }
  std::string path = key_path();
  if (options_.repeated_keys == YamlRepeatedKeys::Refuse)
    return fail(positioned(fmt::format("duplicate key {}", shown_text(path)), frame.key_line, frame.key_column));
  repeats_.push_back(YamlRepeatedKey{std::move(path), frame.key_line, frame.key_column});
  found->second = std::move(value);
  return {};
}

Status Builder::merge(Frame& frame, Json value, const TextPosition& at) {
  // Psych and go-yaml merge each "<<" in turn; Vector's loader, which does
  // not merge, refuses the second as a repeated key.
  if (frame.saw_merge_key && options_.repeated_keys == YamlRepeatedKeys::Refuse)
    return fail(positioned(fmt::format("duplicate key {}", shown_text(key_path())), frame.key_line, frame.key_column));
  frame.saw_merge_key = true;
  Json entries;
  if (value.is_object()) {
    entries = std::move(value);
  } else if (value.is_array() &&
             std::all_of(value.begin(), value.end(), [](const Json& item) { return item.is_object(); })) {
    // Of a list, the earlier mappings win.
    entries = Json(Json::value_t::object);
    auto& items = value.get_ref<Json::array_t&>();
    for (auto item = items.rbegin(); item != items.rend(); ++item)
      for (auto& [key, member] : item->get_ref<Json::object_t&>()) entries[key] = std::move(member);
  } else if (options_.scalars == YamlScalars::Puppet) {
    // Psych keeps a "<<" it cannot merge as a key.
    return insert(frame, std::move(value), at);
  } else {
    return fail(
        positioned("a merge key whose value is not a mapping or a list of mappings", frame.key_line, frame.key_column));
  }
  if (!frame.merged) frame.merged = std::make_unique<std::unordered_set<std::string>>();
  auto& object = frame.value.get_ref<Json::object_t&>();
  for (auto& [key, member] : entries.get_ref<Json::object_t&>()) {
    object[key] = std::move(member);
    frame.merged->insert(key);
  }
  return {};
}

// --- the parse -----------------------------------------------------------------

// The parser and its diagnostics, one pair per thread kept from text to
// text: making and freeing them for each text cost a tenth of reading a
// small file (an import reads thousands). A pair is kept only after a text
// was read to its end without a fault; after any fault it is freed with
// the errors it collected, and the next text gets a fresh one.
struct ParserHandles {
  const FyamlApi* api = nullptr;
  fy_diag* diag = nullptr;
  fy_parser* parser = nullptr;
  ~ParserHandles() { release(); }
  void release() {
    if (parser) api->parser_destroy(parser);
    if (diag) api->diag_destroy(diag);
    parser = nullptr;
    diag = nullptr;
  }
};

struct EventGuard {
  const FyamlApi& api;
  fy_parser* parser;
  fy_event* event;
  ~EventGuard() { api.parser_event_free(parser, event); }
};

// A fresh parser pair, or the thread's kept one reset.
Status ready_parser(const FyamlApi& api, ParserHandles& handles) {
  handles.api = &api;
  if (handles.parser) {
    if (api.parser_reset(handles.parser) == 0) return {};
    handles.release();
  }
  fy_diag_cfg diag_cfg{};
  api.diag_cfg_default(&diag_cfg);
  diag_cfg.fp = nullptr;
  diag_cfg.output_fn = nullptr;
  diag_cfg.level = FYET_ERROR;
  handles.diag = api.diag_create(&diag_cfg);
  if (!handles.diag) return fail("cannot start the YAML parser");
  api.diag_set_collect_errors(handles.diag, true);
  fy_parse_cfg cfg{};
  cfg.flags = static_cast<fy_parse_cfg_flags>(FYPCF_QUIET | FYPCF_COLLECT_DIAG | FYPCF_DEFAULT_VERSION_1_2);
  cfg.diag = handles.diag;
  handles.parser = api.parser_create(&cfg);
  if (!handles.parser) {
    handles.release();
    return fail("cannot start the YAML parser");
  }
  return {};
}

Result<YamlDocument> parse(std::string_view text, const YamlOptions& options) {
  const FyamlApi& api = fyaml();
  thread_local ParserHandles handles;
  CV_TRY(ready_parser(api, handles));
  // Freed unless the text is read through without a fault.
  struct Release {
    ParserHandles& handles;
    bool keep = false;
    ~Release() {
      if (!keep) handles.release();
    }
  } release{handles};
  // The parser reads the text in place; event texts point into it.
  if (api.parser_set_string(handles.parser, text.data(), text.size()) != 0) return fail("cannot start the YAML parser");
  Builder builder(api, options, text);
  while (fy_event* event = api.parser_parse(handles.parser)) {
    EventGuard guard{api, handles.parser, event};
    CV_TRY(builder.on_event(event));
  }
  if (api.parser_get_stream_error(handles.parser)) {
    void* iterator = nullptr;
    while (fy_diag_error* error = api.diag_errors_iterate(handles.diag, &iterator)) {
      if (error->type != FYET_ERROR) continue;
      return fail(positioned(plain_message(error->msg ? error->msg : ""),
                             static_cast<std::size_t>(std::max(error->line, 1)),
                             static_cast<std::size_t>(std::max(error->column, 1))));
    }
    return fail("invalid YAML");
  }
  release.keep = true;
  return std::move(builder).finish();
}

}  // namespace yaml_read_impl

Result<YamlDocument> read_yaml(std::string_view text, const YamlOptions& options) {
  using namespace yaml_read_impl;
  if (text.size() > kYamlMaxTextBytes) return failf("text larger than {} bytes", kYamlMaxTextBytes);
  CV_TRY(check_encoding(text));
  CV_TRY(check_characters(text));
  return parse(text, options);
}

}  // namespace cv::core
