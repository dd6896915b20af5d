/*
 * Parses TOML text into a Document of Tables, Arrays and scalar Values, keeps the comment text
 * found around entries and headers, renders date-times back to text and formats parse errors.
 * Parser makes one pass over the text with a byte position: a header moves current_ to the table
 * it names, and each key/value line adds an entry there, with dotted keys and header paths
 * creating the tables in between. Every created table carries a TableKind, and that kind decides
 * whether a later key or header may extend or redefine it. Each broken rule records an offset and
 * message in error_ and returns false up the call chain, and the partly built document is then
 * dropped. Tables search their entries linearly while small, then keep an open-addressed hash
 * index in a separately allocated Extra, which also holds a header's comment prefix.
 */
#include "cv-core/toml.hpp"

#include "cv-core/text.hpp"
#include "cv-core/utf8.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <system_error>

#include <fmt/format.h>

namespace cv::core::toml {

// ---- containers -----------------------------------------------------------

Table::const_iterator Table::begin() const { return entries_.begin(); }
Table::const_iterator Table::end() const { return entries_.end(); }
std::size_t Table::size() const { return entries_.size(); }
bool Table::empty() const { return entries_.empty(); }

namespace {
// Small tables are searched linearly; larger ones get a hash index so that a
// flat table of many keys stays linear to read.
constexpr std::size_t linear_limit = 8;

// Building the index and probing it both hash through this one function, so a key always lands on
// the same start slot.
std::size_t key_hash(std::string_view key) { return std::hash<std::string_view>{}(key); }
}  // namespace

// Deep-copies the Extra along with the entries: the hash index stores positions into entries_
// rather than addresses, so the copied index is valid for the copied entries as it stands.
Table::Table(const Table& other)
    : entries_(other.entries_),
      extra_(other.extra_ ? std::make_unique<Extra>(*other.extra_) : nullptr),
      kind_(other.kind_) {}

// Self-assignment does nothing; otherwise the full copy is made into a temporary first and then
// assigned over this table.
Table& Table::operator=(const Table& other) {
  if (this != &other) *this = Table(other);
  return *this;
}

Table::~Table() = default;

// Tables without an Extra share one empty string, so reading a prefix never allocates.
const std::string& Table::prefix() const {
  static const std::string none;
  return extra_ ? extra_->prefix : none;
}

// The Extra is allocated only on the first write, so tables with no header comment and no index
// stay small.
std::string& Table::prefix_to_set() {
  if (!extra_) extra_ = std::make_unique<Extra>();
  return extra_->prefix;
}

// With no index, entries are compared in order. The parser looks a key up before every append and
// refuses existing ones, so at most one entry matches.
Entry* Table::find_entry(std::string_view key) {
  if (!extra_ || extra_->index.empty()) {
    for (auto& e : entries_)
      if (e.key == key) return &e;
    return nullptr;
  }
  // Slots hold the entry position plus one, so zero marks an empty slot. Probing moves one slot on
  // and wraps by the mask, which needs a power-of-two size, and it always reaches an empty slot
  // because append keeps the index at most half full.
  const std::vector<std::uint32_t>& index = extra_->index;
  const std::size_t mask = index.size() - 1;
  for (std::size_t h = key_hash(key) & mask;; h = (h + 1) & mask) {
    const std::uint32_t slot = index[h];
    if (slot == 0) return nullptr;
    if (entries_[slot - 1].key == key) return &entries_[slot - 1];
  }
}

const Value* Table::find(std::string_view key) const {
  // The non-const lookup only reads, so casting away const here reuses it without a second copy of
  // the probe loop.
  auto* e = const_cast<Table*>(this)->find_entry(key);
  return e ? &e->value : nullptr;
}

// Needs an existing Extra whose index has a power-of-two size and a free slot; the entry goes into
// the first empty slot at or after its hash position.
void Table::index_entry(std::size_t i) {
  std::vector<std::uint32_t>& index = extra_->index;
  const std::size_t mask = index.size() - 1;
  std::size_t h = key_hash(entries_[i].key) & mask;
  while (index[h] != 0) h = (h + 1) & mask;
  index[h] = static_cast<std::uint32_t>(i + 1);
}

Entry& Table::append(std::string_view key) {
  // Most tables hold a few entries: starting at four spares the moves of
  // growing through one and two.
  if (entries_.empty()) entries_.reserve(4);
  // Appending may reallocate entries_, so any Entry pointer or reference taken earlier into this
  // table is invalid after this call.
  entries_.emplace_back(key);
  const std::size_t n = entries_.size();
  // Worked numbers: the ninth entry passes the limit of eight with an empty index, and 18 > 0, so
  // cap grows from 32 to 64, the first power of two not below 36, and all nine are indexed.
  // Entries up to the 32nd are then added one at a time. The 33rd gives 66 > 64, so cap becomes
  // 256 and everything is re-indexed.
  if (n > linear_limit) {
    if (!extra_) extra_ = std::make_unique<Extra>();
    if (n * 2 > extra_->index.size()) {
      std::size_t cap = 32;
      while (cap < n * 4) cap *= 2;
      extra_->index.assign(cap, 0);
      for (std::size_t i = 0; i < n; ++i) index_entry(i);
    } else {
      index_entry(n - 1);
    }
  }
  return entries_.back();
}

Array::const_iterator Array::begin() const { return items_.begin(); }
Array::const_iterator Array::end() const { return items_.end(); }
std::size_t Array::size() const { return items_.size(); }
bool Array::empty() const { return items_.empty(); }
const Value& Array::operator[](std::size_t i) const { return items_[i]; }

// ---- date-time text ---------------------------------------------------------

std::string datetime_text(const DateTime& v) {
  // Prints only the parts present: a date alone, a time alone, or both joined by 'T', then the
  // offset. For example nanosecond 500000000 prints as ".5" once trailing zeros are cut, and an
  // offset of -90 minutes prints as "-01:30".
  std::string out;
  if (v.date) out += fmt::format("{:04}-{:02}-{:02}", v.date->year, v.date->month, v.date->day);
  if (v.date && v.time) out += 'T';
  if (v.time) {
    out += fmt::format("{:02}:{:02}:{:02}", v.time->hour, v.time->minute, v.time->second);
    if (v.time->nanosecond != 0) {
      std::string frac = fmt::format("{:09}", v.time->nanosecond);
      while (frac.back() == '0') frac.pop_back();
      out += '.';
      out += frac;
    }
  }
  // offset_z is read only when an offset is present; it keeps a written 'Z' apart from an explicit
  // "+00:00", since both store zero minutes.
  if (v.offset_minutes) {
    if (v.offset_z) {
      out += 'Z';
    } else {
      const int m = *v.offset_minutes;
      out += fmt::format("{}{:02}:{:02}", m < 0 ? '-' : '+', std::abs(m) / 60, std::abs(m) % 60);
    }
  }
  return out;
}

// ---- parser -----------------------------------------------------------------

namespace {

// Byte classes, looked up once per byte in the scanning loops.
enum : std::uint8_t { bare_key_byte = 1, plain_string_byte = 2 };
// Built at compile time. Bytes 0x80 and up fall in neither class, so non-ASCII text always leaves
// the fast bare-key and string-copy loops.
constexpr std::array<std::uint8_t, 256> byte_classes = [] {
  std::array<std::uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    if (is_ascii_alnum(c) || c == '_' || c == '-') t[c] |= bare_key_byte;
    // ASCII a basic string copies as it stands: no quote, backslash or control.
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') t[c] |= plain_string_byte;
  }
  return t;
}();
bool is_bare_key_char(char c) { return byte_classes[static_cast<unsigned char>(c)] & bare_key_byte; }

}  // namespace

// An empty text is not a bare key; simple_key below likewise needs at least one key byte.
bool is_bare_key(std::string_view key) { return !key.empty() && std::ranges::all_of(key, is_bare_key_char); }

namespace {

// Any '#' counts: the gaps passed in hold only blanks, line ends and comments, so a '#' there can
// only start a comment.
bool holds_comment(std::string_view s) { return s.find('#') != std::string_view::npos; }

// month must be 1 to 12, which datetime checks before calling. A year divisible by 4 gets 29 days
// in February unless it is divisible by 100 and not by 400.
int days_in_month(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && (year % 4 == 0 && (year % 100 != 0 || year % 400 == 0))) return 29;
  return days[month - 1];
}

}  // namespace

// Single-use parser over one text: run is called once, and the Document it returns holds spans
// that are byte offsets into that text. pos_ is the only cursor. Every scanning method starts at
// pos_ and leaves it just past what it accepted, so the methods are chained through that position.
// A method returns false only after fail has set error_.
class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  std::expected<Document, ParseError> run() {
    // A leading UTF-8 byte order mark is skipped, and pending_ starts after it, so the mark never
    // ends up in a kept comment.
    if (s_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    pending_ = pos_;
    current_ = &doc_.root;
    if (!parse_document()) return std::unexpected(std::move(error_));
    // Comment text after the last entry or header is kept in the document's trailing string,
    // provided it holds a '#'.
    if (pending_ < s_.size()) keep_comment(doc_.trailing, pending_, s_.size());
    return std::move(doc_);
  }

 private:
  // -- error and character helpers --

  static void set_span(Value& v, std::size_t begin, std::size_t end) {
    // Spans are stored as 32-bit offsets. parse refuses larger texts, so the clamp only bounds the
    // conversion.
    v.begin_ = static_cast<std::uint32_t>(std::min<std::size_t>(begin, UINT32_MAX));
    v.end_ = static_cast<std::uint32_t>(std::min<std::size_t>(end, UINT32_MAX));
  }
  // Returns false so a caller can write return fail(...); every caller returns at once, so the
  // message of the first broken rule is the one reported.
  bool fail(std::size_t offset, std::string message) {
    error_.offset = offset;
    error_.message = std::move(message);
    return false;
  }
  bool eof() const { return pos_ >= s_.size(); }
  // Past the end peek gives '\0', which matches none of the bytes the callers test for, so
  // lookahead needs no separate bounds checks.
  char peek(std::size_t ahead = 0) const { return pos_ + ahead < s_.size() ? s_[pos_ + ahead] : '\0'; }
  // A lone carriage return does not count as a line end here; callers test for '\r' themselves so
  // they can report it.
  bool at_newline() const { return peek() == '\n' || (peek() == '\r' && peek(1) == '\n'); }

  // The scanning loops work on local copies of the position, which the
  // compiler keeps in a register.
  void skip_ws() {
    std::size_t i = pos_;
    const std::size_t n = s_.size();
    const char* s = s_.data();
    while (i < n && (s[i] == ' ' || s[i] == '\t')) ++i;
    pos_ = i;
  }
  // The end of the run of bytes of class `cls` from `from`.
  std::size_t run_end(std::size_t from, std::uint8_t cls) const {
    const std::size_t n = s_.size();
    const char* s = s_.data();
    while (from < n && (byte_classes[static_cast<unsigned char>(s[from])] & cls)) ++from;
    return from;
  }

  // Consumes one line end; a carriage return must be followed by a line feed.
  bool newline() {
    // Fails on anything else, including the end of the text, so callers check eof first where a
    // missing line end is allowed.
    if (peek() == '\n') {
      ++pos_;
      return true;
    }
    if (peek() == '\r') {
      if (peek(1) == '\n') {
        pos_ += 2;
        return true;
      }
      return fail(pos_, "carriage return not followed by a line feed");
    }
    return fail(pos_, "expected a line end");
  }

  // A comment from "#" to the line end (not consumed).
  bool comment() {
    // Called with pos_ on the '#'. Stops on the line end without consuming it, so the caller
    // decides how the line ends, and reaching the end of the text is accepted. Tabs are allowed,
    // other control bytes are not, and non-ASCII bytes must form UTF-8 sequences, with a zero
    // length from utf8_sequence_length treated as invalid.
    ++pos_;
    while (pos_ < s_.size()) {
      const auto c = static_cast<unsigned char>(s_[pos_]);
      if (c == '\n') return true;
      if (c == '\r') {
        if (peek(1) == '\n') return true;
        return fail(pos_, "carriage return not followed by a line feed");
      }
      if ((c < 0x20 && c != '\t') || c == 0x7F) return fail(pos_, "control character in comment");
      if (c >= 0x80) {
        const std::size_t n = utf8_sequence_length(s_, pos_);
        if (n == 0) return fail(pos_, "invalid UTF-8");
        pos_ += n;
      } else {
        ++pos_;
      }
    }
    return true;
  }

  // After a value or header: blanks, an optional comment, then a line end or
  // the end of the text.
  bool line_end(const char* what) {
    // The end of the text counts as a line end, so the last line needs no trailing newline; `what`
    // only names the construct in the message.
    skip_ws();
    if (peek() == '#' && !comment()) return false;
    if (eof()) return true;
    if (peek() == '\n' || peek() == '\r') return newline();
    return fail(pos_, fmt::format("expected a line end after {}", what));
  }

  void keep_comment(std::string& into, std::size_t from, std::size_t to) {
    // Assigns only when the gap holds a comment, so gaps of blank lines leave the target string as
    // it was.
    const std::string_view text = s_.substr(from, to - from);
    if (holds_comment(text)) into.assign(text);
  }

  // -- document --

  bool parse_document() {
    // Dispatches each line by its first non-blank byte. Blank and comment lines are consumed here,
    // while header and top_keyval consume their own line end.
    while (true) {
      skip_ws();
      if (eof()) return true;
      const char c = peek();
      if (c == '#') {
        if (!comment()) return false;
        if (!eof() && !newline()) return false;
      } else if (c == '\n' || c == '\r') {
        if (!newline()) return false;
      } else if (c == '[') {
        if (!header()) return false;
      } else {
        if (!top_keyval()) return false;
      }
    }
  }

  // -- keys --

  // One part of a dotted key. A bare key is viewed in the source; a quoted
  // one is decoded into `decoded`. Tables and entries copy the text only
  // when they are made.
  struct KeyPart {
    // bare views the source text and is valid while that text is; decoded owns the unescaped text
    // of a quoted key.
    std::string_view bare;
    std::string decoded;
    bool quoted = false;
    // Start offset of the part, used for error offsets and as the span of any table that the part
    // creates.
    std::size_t offset = 0;
    std::string_view text() const { return quoted ? std::string_view(decoded) : bare; }
  };

  // A new entry of `table` holding an empty table of the kind; a table
  // made by a key path stands at that key's first character.
  static Entry& append_table(Table& table, const KeyPart& key, TableKind kind) {
    // The one-byte span marks where the path named the table; header widens it to the whole header
    // if the table later gets one.
    Entry& e = table.append(key.text());
    e.value.v_.emplace<Table>().kind_ = kind;
    set_span(e.value, key.offset, key.offset + 1);
    return e;
  }


  // Quoted keys are read by the same routines as string values, so their escapes and checks match.
  // A quote repeated three times is refused here, before any string is read.
  bool simple_key(KeyPart& part) {
    const char c = peek();
    part.quoted = c == '"' || c == '\'';
    if (part.quoted) {
      part.decoded.clear();
      if (peek(1) == c && peek(2) == c) return fail(pos_, "multi-line strings are not allowed as keys");
      return c == '"' ? basic_string(part.decoded) : literal_string(part.decoded);
    }
    const std::size_t start = pos_;
    pos_ = run_end(pos_, bare_key_byte);
    if (pos_ == start) {
      // When no key byte was read, an empty line, the end of the text or a '=' gets "expected a
      // key"; any other byte gets "invalid character in key".
      if (eof() || at_newline() || c == '=') return fail(pos_, "expected a key");
      return fail(pos_, "invalid character in key");
    }
    part.bare = s_.substr(start, pos_ - start);
    return true;
  }

  // A dotted key into keys_ (reused to save allocations); nkeys_ parts.
  bool key(int depth_before) {
    // keys_ only grows, so its KeyParts and their decoded buffers are reused from key to key, and
    // nkeys_ says how many are in use. Each part adds one level on top of depth_before and is
    // checked against max_nesting before it is read.
    nkeys_ = 0;
    while (true) {
      skip_ws();
      if (nkeys_ == keys_.size()) keys_.emplace_back();
      KeyPart& part = keys_[nkeys_];
      part.offset = pos_;
      if (depth_before + static_cast<int>(nkeys_) + 1 > max_nesting)
        return fail(pos_, fmt::format("nesting deeper than {} levels", max_nesting));
      if (!simple_key(part)) return false;
      ++nkeys_;
      skip_ws();
      if (peek() != '.') return true;
      ++pos_;
    }
  }

  // Joins the decoded text of the first upto parts with dots for error messages; quoted parts
  // appear without their quotes.
  std::string dotted_text(std::size_t upto) const {
    std::string out;
    for (std::size_t i = 0; i < upto; ++i) {
      if (i) out += '.';
      out += keys_[i].text();
    }
    return out;
  }

  // -- key/value pairs --

  bool top_keyval() {
    // pending_ is where the line of the previous entry or header ended, so the prefix gap covers
    // every blank and comment line above this key. For "# note\nname = 1  # x\n" the prefix is "#
    // note\n" and the suffix "  # x".
    const std::size_t line_start = pending_;
    const std::size_t key_start = pos_;
    Entry* entry = nullptr;
    if (!keyval(*current_, current_depth_, entry)) return false;
    keep_comment(entry->prefix, line_start, key_start);
    const std::size_t value_end = pos_;
    if (!line_end("a value")) return false;
    std::size_t suffix_end = pos_;
    while (suffix_end > value_end && (s_[suffix_end - 1] == '\n' || s_[suffix_end - 1] == '\r')) --suffix_end;
    keep_comment(entry->suffix, value_end, suffix_end);
    pending_ = pos_;
    return true;
  }

  // Walks the dotted parts of a key/value key below table t, creating tables.
  bool keyval(Table& t, int depth, Entry*& entry) {
    // Shared by top-level lines and inline tables; on success entry points at the new entry in its
    // final place.
    if (!key(depth)) return false;
    skip_ws();
    if (peek() != '=') return fail(pos_, "expected `=` after a key");
    ++pos_;
    skip_ws();
    Table* target = &t;
    // Every part but the last names a table. A missing one is created as dotted, while a
    // non-table, an inline table or a table opened by a header stops the line with an error.
    // Tables made earlier by dotted keys, or implied by a header path, may be extended.
    for (std::size_t i = 0; i + 1 < nkeys_; ++i) {
      Entry* e = target->find_entry(keys_[i].text());
      if (!e) {
        e = &append_table(*target, keys_[i], TableKind::dotted);
      } else if (!e->value.is_table()) {
        return fail(keys_[i].offset, fmt::format("key `{}` is not a table", dotted_text(i + 1)));
      } else {
        auto& sub = std::get<Table>(e->value.v_);
        if (sub.kind_ == TableKind::inline_table)
          return fail(keys_[i].offset, fmt::format("cannot extend inline table `{}`", dotted_text(i + 1)));
        if (sub.kind_ == TableKind::header)
          return fail(keys_[i].offset, fmt::format("cannot extend table `{}` defined by a header", dotted_text(i + 1)));
      }
      target = &std::get<Table>(e->value.v_);
    }
    const KeyPart& last = keys_[nkeys_ - 1];
    // Any existing entry under the last part is a duplicate, whether it holds a value or a table.
    if (target->find_entry(last.text())) return fail(last.offset, fmt::format("duplicate key `{}`", dotted_text(nkeys_)));
    // The entry is made first and its value parsed in place: no move of the
    // value afterwards. Parsing the value cannot touch target's entries
    // (an inline table or array builds its own), so the entry stays put; on
    // a failure the whole document is dropped.
    entry = &target->append(last.text());
    return value(entry->value, depth + static_cast<int>(nkeys_));
  }

  // -- headers --

  bool header() {
    // start is kept for the header's span and as the end of the comment prefix gap.
    const std::size_t start = pos_;
    ++pos_;
    const bool array = peek() == '[';
    if (array) ++pos_;
    // Header paths start from the root, so the depth count starts at zero whatever table is
    // current.
    if (!key(0)) return false;
    if (peek() != ']') return fail(pos_, array ? "expected `]]` to end the header" : "expected `]` to end the header");
    ++pos_;
    if (array) {
      if (peek() != ']') return fail(pos_, "expected `]]` to end the header");
      ++pos_;
    }
    Table* t = &doc_.root;
    int depth = 0;
    // Walks the path from the root. Missing tables are created as implicit, so a later header of
    // their own may still define them. A plain table adds one level of depth; passing through an
    // array of tables enters its last element and adds two, one for the array and one for the
    // table.
    for (std::size_t i = 0; i + 1 < nkeys_; ++i) {
      Entry* e = t->find_entry(keys_[i].text());
      if (!e) e = &append_table(*t, keys_[i], TableKind::implicit);
      if (e->value.is_table()) {
        auto& sub = std::get<Table>(e->value.v_);
        if (sub.kind_ == TableKind::inline_table)
          return fail(keys_[i].offset, fmt::format("cannot extend inline table `{}`", dotted_text(i + 1)));
        t = &sub;
        depth += 1;
      } else if (e->value.is_array() && std::get<Array>(e->value.v_).of_tables_) {
        // The array is not empty here: in this parser of_tables_ is set only by the array branch
        // below, which adds an element straight away.
        t = &std::get<Table>(std::get<Array>(e->value.v_).items_.back().v_);
        depth += 2;
      } else {
        return fail(keys_[i].offset, fmt::format("key `{}` is not a table", dotted_text(i + 1)));
      }
    }
    const KeyPart& last = keys_[nkeys_ - 1];
    Entry* e = t->find_entry(last.text());
    Table* target;
    if (array) {
      // The array and its new element add two levels, checked before either is made.
      if (depth + 2 > max_nesting) return fail(last.offset, fmt::format("nesting deeper than {} levels", max_nesting));
      if (!e) {
        e = &t->append(last.text());
        // Marked as an array of tables, so later [[...]] headers may append to it and header paths
        // may enter it.
        e->value.v_.emplace<Array>().of_tables_ = true;
      } else if (!e->value.is_array() || !std::get<Array>(e->value.v_).of_tables_) {
        return fail(last.offset, fmt::format("key `{}` is not an array of tables", dotted_text(nkeys_)));
      }
      auto& items = std::get<Array>(e->value.v_).items_;
      // Each [[...]] header adds a fresh table element and makes it current; the array's own span
      // is the header that created it.
      items.emplace_back().v_.emplace<Table>().kind_ = TableKind::header;
      set_span(items.back(), start, pos_);
      if (items.size() == 1) set_span(e->value, start, pos_);
      target = &std::get<Table>(items.back().v_);
      depth += 2;
    } else {
      // A name already in use is accepted only when it is an implicit table from an earlier path;
      // any other existing entry, including a table made by dotted keys, makes this a duplicate.
      if (!e) {
        e = &t->append(last.text());
        e->value.v_.emplace<Table>();
      } else if (!e->value.is_table() || std::get<Table>(e->value.v_).kind_ != TableKind::implicit) {
        return fail(last.offset, fmt::format("duplicate table `{}`", dotted_text(nkeys_)));
      }
      target = &std::get<Table>(e->value.v_);
      // The table becomes a header table even when it was implicit, so dotted keys elsewhere can
      // no longer extend it and a second header for it fails.
      target->kind_ = TableKind::header;
      set_span(e->value, start, pos_);
      depth += 1;
    }
    // Testing first keeps prefix_to_set from allocating an Extra when the gap holds no comment.
    if (holds_comment(s_.substr(pending_, start - pending_))) keep_comment(target->prefix_to_set(), pending_, start);
    current_ = target;
    // current_depth_ is the base depth for the keys and values written below this header.
    current_depth_ = depth;
    if (!line_end("a table header")) return false;
    pending_ = pos_;
    return true;
  }

  // -- values --

  bool value(Value& out, int depth) {
    // depth counts the tables and arrays above this value. The check comes before any nested
    // structure is made, which bounds the recursion through array and inline_table.
    if (depth > max_nesting) return fail(pos_, fmt::format("nesting deeper than {} levels", max_nesting));
    const std::size_t start = pos_;
    const char c = peek();
    switch (c) {
      case '"': {
        // The value is switched to a string before reading, so the text is decoded straight into
        // it.
        std::string& text = out.v_.emplace<std::string>();
        if (peek(1) == '"' && peek(2) == '"') {
          if (!ml_basic_string(text)) return false;
        } else if (!basic_string(text)) {
          return false;
        }
        break;
      }
      case '\'': {
        std::string& text = out.v_.emplace<std::string>();
        if (peek(1) == '\'' && peek(2) == '\'') {
          if (!ml_literal_string(text)) return false;
        } else if (!literal_string(text)) {
          return false;
        }
        break;
      }
      case 't':
        if (s_.substr(pos_, 4) != "true") return fail(start, "invalid value");
        pos_ += 4;
        out.v_.emplace<bool>(true);
        break;
      case 'f':
        if (s_.substr(pos_, 5) != "false") return fail(start, "invalid value");
        pos_ += 5;
        out.v_.emplace<bool>(false);
        break;
      case '[':
        if (!array(out, depth)) return false;
        break;
      case '{':
        if (!inline_table(out, depth)) return false;
        break;
      default:
        // Digits and signs start numbers or date-times, and 'i' and 'n' start inf and nan; number
        // refuses any other word starting with them.
        if (is_ascii_digit(c) || c == '+' || c == '-' || c == 'i' || c == 'n') {
          if (!number_or_datetime(out)) return false;
          break;
        }
        if (eof() || at_newline()) return fail(start, "expected a value");
        return fail(start, "invalid value");
    }
    // A value ends at a blank, a line end, a comment, a separator or the end.
    const char n = peek();
    // For example "truex" fails here once "true" has been read. The span is set only on success
    // and covers just the value's own text.
    if (!(eof() || n == ' ' || n == '\t' || n == '\n' || n == '\r' || n == '#' || n == ',' || n == ']' || n == '}'))
      return fail(pos_, "unexpected character after a value");
    set_span(out, start, pos_);
    return true;
  }

  // Blanks, line ends and comments inside an array.
  bool array_space() {
    // Unlike inline tables, arrays may span lines and hold comments between items; those comments
    // are skipped, not kept.
    while (true) {
      skip_ws();
      if (peek() == '#') {
        if (!comment()) return false;
      } else if (peek() == '\n' || peek() == '\r') {
        if (!newline()) return false;
      } else {
        return true;
      }
    }
  }

  // The array is created in out and filled in place. A trailing comma is allowed because after a
  // ',' the loop looks for ']' before reading another value, and "[]" closes on the first check.
  bool array(Value& out, int depth) {
    ++pos_;
    Array& a = out.v_.emplace<Array>();
    while (true) {
      if (!array_space()) return false;
      if (peek() == ']') {
        ++pos_;
        break;
      }
      if (eof()) return fail(pos_, "unterminated array");
      // Items are parsed in place inside the array and sit one level deeper than it.
      if (!value(a.items_.emplace_back(), depth + 1)) return false;
      if (!array_space()) return false;
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      if (peek() == ']') {
        ++pos_;
        break;
      }
      if (eof()) return fail(pos_, "unterminated array");
      return fail(pos_, "expected `,` or `]` in an array");
    }
    return true;
  }

  // Must stay on one line: line ends fail, and a '#' is refused as a key byte or as the byte after
  // a value. Keys go through keyval, so dotted keys and duplicate checks work as at the top level,
  // with depth as the base.
  bool inline_table(Value& out, int depth) {
    ++pos_;
    Table& t = out.v_.emplace<Table>();
    t.kind_ = TableKind::inline_table;
    skip_ws();
    if (peek() == '}') {
      ++pos_;
      return true;
    }
    while (true) {
      skip_ws();
      // Reached with a '}' only after a ',', since the empty table returned above; a '}' there is
      // a trailing comma, which inline tables refuse.
      if (peek() == '}' && !t.empty()) return fail(pos_, "trailing comma in an inline table");
      if (eof()) return fail(pos_, "unterminated inline table");
      // The '\r' test also catches a carriage return with no line feed after it, which at_newline
      // does not count.
      if (at_newline() || peek() == '\r') return fail(pos_, "line end in an inline table");
      Entry* entry = nullptr;
      if (!keyval(t, depth, entry)) return false;
      skip_ws();
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      if (peek() == '}') {
        ++pos_;
        break;
      }
      if (eof()) return fail(pos_, "unterminated inline table");
      if (at_newline() || peek() == '\r') return fail(pos_, "line end in an inline table");
      return fail(pos_, "expected `,` or `}` in an inline table");
    }
    // Dotted keys inside made dotted tables, which freeze turns into inline tables so that no
    // later key or header can add to them.
    freeze(t);
    return true;
  }

  // Tables made by dotted keys inside an inline table are closed with it.
  static void freeze(Table& t) {
    // Recurses only into dotted tables; nested inline tables were already frozen when they were
    // parsed.
    t.kind_ = TableKind::inline_table;
    for (auto& e : t.entries_)
      if (e.value.is_table() && std::get<Table>(e.value.v_).kind_ == TableKind::dotted) freeze(std::get<Table>(e.value.v_));
  }

  // -- strings --

  // Validates and copies one non-ASCII character; false on invalid UTF-8.
  bool utf8_char(std::string& out) {
    // Copies the whole sequence as it stands, so valid non-ASCII text is kept byte for byte.
    const std::size_t n = utf8_sequence_length(s_, pos_);
    if (n == 0) return fail(pos_, "invalid UTF-8");
    out.append(s_.data() + pos_, n);
    pos_ += n;
    return true;
  }

  bool escape(std::string& out) {
    const std::size_t start = pos_;
    ++pos_;  // the backslash
    const char c = peek();
    switch (c) {
      case 'b': out += '\b'; break;
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'f': out += '\f'; break;
      case 'r': out += '\r'; break;
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case 'u':
      case 'U': {
        const std::size_t digits = c == 'u' ? 4 : 8;
        std::uint32_t cp = 0;
        for (std::size_t i = 1; i <= digits; ++i) {
          const char h = peek(i);
          if (!is_ascii_hex_digit(h)) return fail(start, "invalid unicode escape");
          cp = cp * 16 + static_cast<std::uint32_t>(hex_digit_value(h));
        }
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
          return fail(start, "unicode escape is not a scalar value");
        append_code_point(out, cp);
        pos_ += digits;
        break;
      }
      default:
        return fail(start, "invalid escape sequence");
    }
    ++pos_;
    return true;
  }

  // Room for the rest of a string whose value comes in pieces: its text
  // up to the closing delimiter (the first `close` after `from` that no
  // backslash escapes, when `escapes`) is never shorter than its value, so
  // the value does not grow by doubling. A string that is not closed gets
  // no room; its error follows.
  void reserve_string(std::string& out, std::string_view close, bool escapes) const {
    // Example: for a\"b the scan finds the backslash, jumps two bytes over the escaped quote and
    // stops at the real closing quote. For multi-line basic strings find_first_of also stops on
    // single quotes, and the compare steps past any '"' that does not begin the full closing
    // delimiter.
    std::size_t at = pos_;
    while (at < s_.size()) {
      // Only basic strings, closed by '"', have escapes.
      const std::size_t next = escapes ? s_.find_first_of("\"\\", at) : s_.find(close, at);
      if (next == std::string_view::npos) return;
      if (s_[next] == '\\') {
        at = next + 2;
        continue;
      }
      if (s_.compare(next, close.size(), close) != 0) {
        at = next + 1;
        continue;
      }
      out.reserve(out.size() + (next - pos_) + close.size());
      return;
    }
  }

  // A string of plain ASCII alone never reserves, since each run is one append. The first escape
  // or non-ASCII byte triggers a single reservation for the rest. Line ends and a missing close
  // quote are reported at the opening quote.
  bool basic_string(std::string& out) {
    const std::size_t start = pos_;
    ++pos_;
    bool reserved = false;
    while (true) {
      if (eof()) return fail(start, "unterminated string");
      const auto c = static_cast<unsigned char>(s_[pos_]);
      if (c == '"') {
        ++pos_;
        return true;
      }
      // A run of plain text alone is copied at once; anything else makes
      // the value come in pieces.
      if (!reserved && (c == '\\' || c >= 0x80)) {
        reserve_string(out, "\"", true);
        reserved = true;
      }
      if (c == '\\') {
        if (!escape(out)) return false;
      } else if (c == '\n' || c == '\r') {
        return fail(start, "unterminated string");
      } else if ((c < 0x20 && c != '\t') || c == 0x7F) {
        return fail(pos_, "control character in string");
      } else if (c >= 0x80) {
        if (!utf8_char(out)) return false;
      } else {
        // Copy a run of plain ASCII at once.
        const std::size_t end = run_end(pos_ + 1, plain_string_byte);
        out.append(s_.data() + pos_, end - pos_);
        pos_ = end;
      }
    }
  }

  // Literal strings have no escapes, so the bytes between the quotes are checked and then appended
  // in one piece at the closing quote.
  bool literal_string(std::string& out) {
    const std::size_t start = pos_;
    ++pos_;
    // The value is the text as it stands: checked, then copied at once.
    const std::size_t from = pos_;
    while (true) {
      if (eof()) return fail(start, "unterminated string");
      const auto c = static_cast<unsigned char>(s_[pos_]);
      if (c == '\'') {
        out.append(s_.data() + from, pos_ - from);
        ++pos_;
        return true;
      }
      if (c == '\n' || c == '\r') return fail(start, "unterminated string");
      if ((c < 0x20 && c != '\t') || c == 0x7F) return fail(pos_, "control character in string");
      if (c >= 0x80) {
        const std::size_t n = utf8_sequence_length(s_, pos_);
        if (n == 0) return fail(pos_, "invalid UTF-8");
        pos_ += n;
      } else {
        ++pos_;
      }
    }
  }

  // Shared by both multi-line forms: the closing delimiter may be preceded
  // by one or two quote characters that belong to the content.
  bool ml_close(std::string& out, char q, bool& closed) {
    // Counts the quotes at pos_. Fewer than three are content and scanning goes on. Three to five
    // close the string, and any beyond three are content: for four quotes one quote is appended
    // and pos_ moves past all four. Six or more fail at the sixth quote.
    std::size_t run = 0;
    while (peek(run) == q) ++run;
    if (run < 3) {
      out.append(run, q);
      pos_ += run;
      closed = false;
      return true;
    }
    if (run > 5) return fail(pos_ + 5, "too many quotes at the end of a multi-line string");
    out.append(run - 3, q);
    pos_ += run;
    closed = true;
    return true;
  }

  bool ml_newline(std::string& out) {
    // A CRLF pair is stored as a single '\n', so the value's line ends do not depend on the
    // file's.
    if (peek() == '\r' && peek(1) != '\n') return fail(pos_, "carriage return not followed by a line feed");
    pos_ += peek() == '\r' ? 2 : 1;
    out += '\n';
    return true;
  }

  bool ml_basic_string(std::string& out) {
    const std::size_t start = pos_;
    pos_ += 3;
    // A line end right after the opening delimiter is dropped, so content that starts on the next
    // line has no leading newline.
    if (peek() == '\n') ++pos_;
    else if (peek() == '\r' && peek(1) == '\n') pos_ += 2;
    reserve_string(out, "\"\"\"", true);
    while (true) {
      if (eof()) return fail(start, "unterminated multi-line string");
      const auto c = static_cast<unsigned char>(s_[pos_]);
      if (c == '"') {
        bool closed = false;
        if (!ml_close(out, '"', closed)) return false;
        if (closed) return true;
      } else if (c == '\\') {
        // A backslash at the end of a line trims the line end and every
        // blank and line end after it.
        std::size_t k = pos_ + 1;
        while (k < s_.size() && (s_[k] == ' ' || s_[k] == '\t')) ++k;
        // Blanks may sit between the backslash and the line end. When no line end follows, escape
        // is called on the backslash and refuses the blank or other byte after it as an invalid
        // escape.
        if (k < s_.size() && (s_[k] == '\n' || (s_[k] == '\r' && k + 1 < s_.size() && s_[k + 1] == '\n'))) {
          pos_ = k;
          // Skips blanks and line ends up to the next other character or the closing delimiter,
          // appending nothing.
          while (!eof()) {
            if (peek() == ' ' || peek() == '\t' || peek() == '\n') {
              ++pos_;
            } else if (peek() == '\r') {
              if (peek(1) != '\n') return fail(pos_, "carriage return not followed by a line feed");
              pos_ += 2;
            } else {
              break;
            }
          }
        } else if (!escape(out)) {
          return false;
        }
      } else if (c == '\n' || c == '\r') {
        if (!ml_newline(out)) return false;
      } else if ((c < 0x20 && c != '\t') || c == 0x7F) {
        return fail(pos_, "control character in string");
      } else if (c >= 0x80) {
        if (!utf8_char(out)) return false;
      } else {
        out += static_cast<char>(c);
        ++pos_;
      }
    }
  }

  // Same structure as ml_basic_string without escapes; reserve_string looks for the closing
  // delimiter directly.
  bool ml_literal_string(std::string& out) {
    const std::size_t start = pos_;
    pos_ += 3;
    if (peek() == '\n') ++pos_;
    else if (peek() == '\r' && peek(1) == '\n') pos_ += 2;
    reserve_string(out, "\'\'\'", false);
    while (true) {
      if (eof()) return fail(start, "unterminated multi-line string");
      const auto c = static_cast<unsigned char>(s_[pos_]);
      if (c == '\'') {
        bool closed = false;
        if (!ml_close(out, '\'', closed)) return false;
        if (closed) return true;
      } else if (c == '\n' || c == '\r') {
        if (!ml_newline(out)) return false;
      } else if ((c < 0x20 && c != '\t') || c == 0x7F) {
        return fail(pos_, "control character in string");
      } else if (c >= 0x80) {
        if (!utf8_char(out)) return false;
      } else {
        out += static_cast<char>(c);
        ++pos_;
      }
    }
  }

  // -- numbers and date-times --

  // n digits at pos_ + at, as a number; -1 when they are not all digits.
  int fixed_digits(std::size_t at, std::size_t n) const {
    // Past the end peek gives '\0', so short text yields -1; at most four digits are ever asked
    // for, so v stays small.
    int v = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const char c = peek(at + i);
      if (!is_ascii_digit(c)) return -1;
      v = v * 10 + (c - '0');
    }
    return v;
  }

  bool number_or_datetime(Value& out) {
    // Four digits then '-' means a date, two digits then ':' a time; everything else is read as a
    // number. For example "12:30:00" goes to datetime and "1230" to number.
    if (is_ascii_digit(peek())) {
      if (fixed_digits(0, 4) >= 0 && peek(4) == '-') return datetime(out);
      if (fixed_digits(0, 2) >= 0 && peek(2) == ':') return datetime(out);
    }
    return number(out);
  }

  // Needs exactly HH:MM:SS, with seconds up to 60 accepted. Fraction digits beyond nine are read
  // and dropped, and fewer are scaled up: ".5" gives n = 1 and ns = 5, and eight multiplications
  // by ten make 500000000.
  bool time_part(Time& t) {
    const std::size_t start = pos_;
    const int h = fixed_digits(0, 2);
    const int m = peek(2) == ':' ? fixed_digits(3, 2) : -1;
    const int sec = m >= 0 && peek(5) == ':' ? fixed_digits(6, 2) : -1;
    if (h < 0 || m < 0 || sec < 0) return fail(start, "invalid time, expected HH:MM:SS");
    if (h > 23 || m > 59 || sec > 60) return fail(start, "time out of range");
    t.hour = h, t.minute = m, t.second = sec;
    pos_ += 8;
    if (peek() == '.') {
      ++pos_;
      if (!is_ascii_digit(peek())) return fail(pos_, "expected digits after the decimal point of a time");
      std::uint32_t ns = 0;
      int n = 0;
      while (is_ascii_digit(peek())) {
        if (n < 9) ns = ns * 10 + static_cast<std::uint32_t>(peek() - '0');
        ++n;
        ++pos_;
      }
      for (; n < 9; ++n) ns *= 10;
      t.nanosecond = ns;
    }
    return true;
  }

  bool datetime(Value& out) {
    const std::size_t start = pos_;
    DateTime dt;
    // A value that starts with two digits and ':' is a time with no date or offset.
    if (peek(2) == ':') {
      Time t;
      if (!time_part(t)) return false;
      dt.time = t;
      out.v_.emplace<DateTime>(dt);
      return true;
    }
    const int y = fixed_digits(0, 4);
    const int mo = peek(4) == '-' ? fixed_digits(5, 2) : -1;
    const int d = mo >= 0 && peek(7) == '-' ? fixed_digits(8, 2) : -1;
    if (y < 0 || mo < 0 || d < 0) return fail(start, "invalid date, expected YYYY-MM-DD");
    if (mo < 1 || mo > 12 || d < 1 || d > days_in_month(y, mo)) return fail(start, "date out of range");
    dt.date = Date{y, mo, d};
    pos_ += 10;
    const char sep = peek();
    // A space counts as the separator only when a digit follows, so a date followed by blanks and
    // a comment stays a date alone.
    if (sep == 'T' || sep == 't' || (sep == ' ' && is_ascii_digit(peek(1)))) {
      ++pos_;
      Time t;
      if (!time_part(t)) return false;
      dt.time = t;
      // A time after a date may carry 'Z' or a numeric offset; with neither, dt has no offset.
      const char z = peek();
      if (z == 'Z' || z == 'z') {
        ++pos_;
        dt.offset_minutes = 0;
        dt.offset_z = true;
      } else if (z == '+' || z == '-') {
        const std::size_t at = pos_;
        const int oh = fixed_digits(1, 2);
        const int om = peek(3) == ':' ? fixed_digits(4, 2) : -1;
        if (oh < 0 || om < 0) return fail(at, "invalid offset, expected +HH:MM");
        if (oh > 23 || om > 59) return fail(at, "offset out of range");
        // For "-05:30", oh = 5 and om = 30, giving -330 minutes; pos_ += 6 steps over the sign and
        // HH:MM.
        dt.offset_minutes = (z == '-' ? -1 : 1) * (oh * 60 + om);
        pos_ += 6;
      }
    }
    out.v_.emplace<DateTime>(dt);
    return true;
  }

  // Digits of a base with single underscores between them into buf.
  bool digit_run(std::size_t& i, std::string_view tok, int base, std::string& buf) {
    // Fails when the first byte is not a digit of the base, so a leading '_' is refused. An '_' is
    // skipped only when a digit follows, so a trailing or doubled underscore ends the run early
    // and the caller's end check refuses the token; underscores never reach buf.
    const auto ok = [&](char c) { return is_digit_of_base(c, base); };
    if (i >= tok.size() || !ok(tok[i])) return false;
    while (i < tok.size()) {
      if (ok(tok[i])) {
        buf += tok[i++];
      } else if (tok[i] == '_' && i + 1 < tok.size() && ok(tok[i + 1])) {
        ++i;
      } else {
        break;
      }
    }
    return true;
  }

  bool number(Value& out) {
    const std::size_t start = pos_;
    std::size_t end = pos_;
    // Collects the whole token first: bare-key bytes are letters, digits, '_' and '-', and '.' and
    // '+' are added, which covers hex digits, signed exponents and inf or nan. The token is then
    // parsed by hand from index i.
    while (end < s_.size()) {
      const char c = s_[end];
      if (is_bare_key_char(c) || c == '.' || c == '+') {
        ++end;
      } else {
        break;
      }
    }
    const std::string_view tok = s_.substr(start, end - start);
    pos_ = end;
    std::size_t i = 0;
    bool negative = false;
    const bool sign = !tok.empty() && (tok[0] == '+' || tok[0] == '-');
    if (sign) negative = tok[i++] == '-';
    const std::string_view rest = tok.substr(i);
    // inf and nan take an optional sign; "-nan" stores a NaN with its sign flipped.
    if (rest == "inf" || rest == "nan") {
      double v = rest == "inf" ? std::numeric_limits<double>::infinity() : std::numeric_limits<double>::quiet_NaN();
      out.v_.emplace<double>(negative ? -v : v);
      return true;
    }
    std::string buf;
    if (negative) buf += '-';
    // Prefixed integers take no sign. For "0xff" the base is 16, buf gets "ff" and from_chars
    // gives 255; values above the int64 maximum fail as out of range.
    if (!sign && rest.size() > 1 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'o' || rest[1] == 'b')) {
      const int base = rest[1] == 'x' ? 16 : rest[1] == 'o' ? 8 : 2;
      i += 2;
      if (!digit_run(i, tok, base, buf) || i != tok.size()) return fail(start, "invalid number");
      std::uint64_t u = 0;
      auto r = std::from_chars(buf.data(), buf.data() + buf.size(), u, base);
      if (r.ec != std::errc() || u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return fail(start, "integer out of range");
      out.v_.emplace<std::int64_t>(static_cast<std::int64_t>(u));
      return true;
    }
    // int_start skips the '-' kept in buf, so the leading-zero test sees digits only: "0" and
    // "0.5" pass, "007" fails.
    const std::size_t int_start = buf.size();
    if (!digit_run(i, tok, 10, buf)) return fail(start, "invalid number");
    if (buf.size() - int_start > 1 && buf[int_start] == '0') return fail(start, "leading zeros are not allowed");
    bool is_float = false;
    if (i < tok.size() && tok[i] == '.') {
      is_float = true;
      ++i;
      buf += '.';
      if (!digit_run(i, tok, 10, buf)) return fail(start, "invalid number");
    }
    if (i < tok.size() && (tok[i] == 'e' || tok[i] == 'E')) {
      is_float = true;
      ++i;
      buf += 'e';
      if (i < tok.size() && (tok[i] == '+' || tok[i] == '-')) buf += tok[i++];
      if (!digit_run(i, tok, 10, buf)) return fail(start, "invalid number");
    }
    if (i != tok.size()) return fail(start, "invalid number");
    // The '-' stays in buf, so from_chars reads the most negative int64 directly instead of
    // negating a positive value that could not hold it.
    if (!is_float) {
      std::int64_t v = 0;
      auto r = std::from_chars(buf.data(), buf.data() + buf.size(), v);
      if (r.ec != std::errc()) return fail(start, "integer out of range");
      out.v_.emplace<std::int64_t>(v);
      return true;
    }
    double v = 0;
    auto r = std::from_chars(buf.data(), buf.data() + buf.size(), v);
    // from_chars leaves v unchanged on this error, so it is set here: overflows picks infinity or
    // zero, and the sign is applied afterwards.
    if (r.ec == std::errc::result_out_of_range) {
      v = overflows(buf) ? std::numeric_limits<double>::infinity() : 0.0;
      if (negative) v = -v;
    } else if (r.ec != std::errc()) {
      return fail(start, "invalid number");
    }
    out.v_.emplace<double>(v);
    return true;
  }

  // Whether a decimal text out of the double range is too large (rather
  // than too small): the power of ten of its first significant digit.
  static bool overflows(std::string_view text) {
    // The result is exponent plus integer digits minus leading zeros minus one. For "0.00012e-400"
    // that is -400 + 1 - 4 - 1 = -404, so the value is too small; for "1e400" it is 400 + 1 - 0 -
    // 1 = 400, too large.
    long long exp = 0;
    const auto e = text.find('e');
    if (e != std::string_view::npos) {
      std::string_view digits = text.substr(e + 1);
      bool neg = false;
      if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
        neg = digits[0] == '-';
        digits.remove_prefix(1);
      }
      // The exponent is capped at 100000000 while accumulating, so a very long exponent cannot
      // overflow long long.
      for (char c : digits) exp = std::min(exp * 10 + (c - '0'), 100000000LL);
      if (neg) exp = -exp;
    }
    const std::string_view mant = text.substr(0, e);
    long long int_digits = 0, lead = 0;
    bool seen_point = false, seen_nonzero = false;
    for (char c : mant) {
      if (c == '-') continue;
      if (c == '.') {
        seen_point = true;
        continue;
      }
      if (!seen_point) ++int_digits;
      if (!seen_nonzero) {
        if (c == '0') ++lead;
        else seen_nonzero = true;
      }
    }
    return exp + int_digits - lead - 1 > 0;
  }

  // The whole input; every KeyPart view and every span refers into it.
  std::string_view s_;
  std::size_t pos_ = 0;
  // Moves only when an entry or header line is complete, so each comment gap runs from here to the
  // start of the next key or header.
  std::size_t pending_ = 0;     // start of the text not yet given to an entry
  Document doc_;
  // Table that key/value lines add to: the root until a header names another. Until the next
  // header only this table and tables below it get entries, so the pointer stays valid even when
  // entry vectors reallocate.
  Table* current_ = nullptr;
  // Depth of current_, the base that keys and values below it are counted from.
  int current_depth_ = 0;
  std::vector<KeyPart> keys_;
  std::size_t nkeys_ = 0;
  // Filled by fail; run returns it when parsing stops.
  ParseError error_;
};

std::expected<Document, ParseError> parse(std::string_view text) {
  // Texts of the uint32 maximum in bytes or more are refused, so every offset, including a span
  // end one past the last byte, fits the 32-bit span fields.
  if (text.size() > std::numeric_limits<std::uint32_t>::max() - 1)
    return std::unexpected(ParseError{"document too large", 0});
  return Parser(text).run();
}

std::string error_report(std::string_view text, const ParseError& error) {
  // Converts the byte offset to a line and column with position_of and puts the message on the
  // following line.
  const TextPosition p = position_of(text, error.offset);
  return fmt::format("TOML parse error at line {}, column {}\n{}", p.line, p.column, error.message);
}

}  // namespace cv::core::toml
