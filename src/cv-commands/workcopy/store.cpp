/*
 * Holds the working copy's record and its file handling. base.json is read by a typed JSON reader
 * that takes each record as an object or an array and places its errors where users of the format
 * expect them; it is written back as fixed indented text, and find_working_copy looks for it from
 * a directory upward. FileOps wraps file-system calls with context, and the tree helpers write or
 * remove files below a directory, refusing symbolic links on the way and pruning emptied
 * directories. ChangeWalk walks the base snapshot (.corvane/base) and the working tree in step to
 * give their changes, and archives unpack into spec trees under the same path rule.
 */
#include "cv-commands/workcopy/store.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <limits>
#include <sstream>
#include <unordered_set>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "cv-core/file_write.hpp"
#include "cv-core/files.hpp"
#include "cv-core/io.hpp"
#include "cv-core/json_read.hpp"
#include "cv-core/json_text.hpp"
#include "cv-core/tar.hpp"
#include "cv-core/text.hpp"
#include "cv-core/utf8.hpp"
#include "cv-spec/document.hpp"
#include "cv-spec/spec_file.hpp"
#include "cv-core/typed_words.hpp"

namespace cv::commands {
namespace {

using core::Json;
using core::JsonReader;
using core::JsonReadError;

// --- typed reading of base.json ------------------------------------------------
//
// Errors of a field's value are placed where that value ended. Errors that
// concern a whole record (a missing or repeated field, a short array) are
// placed once the reader has tried the record's closing bracket, so that
// their line and column match what users of the format already see; until
// then they are pending texts.

struct Pending {
  // A record-level message whose position is known only once read_record has tried the record's
  // closing bracket.
  std::string message;
};
using Failure = std::variant<JsonReadError, Pending>;
template <class T>
using Typed = std::expected<T, Failure>;

// A GNU statement expression. On error it converts the error to a Failure and returns it from the
// enclosing function; otherwise it yields the value, moved out.
#define CV_READ(...)                                                    \
  ({                                                                    \
    auto&& cv_read_ = (__VA_ARGS__);                                    \
    if (!cv_read_) return std::unexpected(Failure(std::move(cv_read_).error())); \
    std::move(cv_read_).value();                                        \
  })

constexpr const char* kEofValue = "EOF while parsing a value";

// The found value was of the wrong kind: scalars are read (their syntax
// errors win) and the error is placed after them; for an array or object
// the error is placed before its bracket.
JsonReadError invalid_type(JsonReader& r, std::string_view expected) {
  // Judged by the first character alone. A bracket gives the error at once, while a scalar is read
  // in full first.
  auto c = r.peek();
  if (!c) return r.peek_error(kEofValue);
  if (*c == '[') return r.error(core::invalid_type_message(Json::array(), expected));
  if (*c == '{') return r.error(core::invalid_type_message(Json::object(), expected));
  if (*c == 'n' || *c == 't' || *c == 'f' || *c == '-' || *c == '"' || (*c >= '0' && *c <= '9')) {
    Json found;
    if (auto read = r.value(found); !read) return read.error();
    return r.error(core::invalid_type_message(found, expected));
  }
  return r.peek_error("expected value");
}

// An integer that fits an unsigned 64-bit value but not a signed one, such as 9223372036854775808,
// is rejected with its value. Any other number that is not an integer gets the invalid-type
// message for it.
Typed<std::int64_t> read_i64(JsonReader& r) {
  auto c = r.peek();
  if (!c) return std::unexpected(Failure(r.peek_error(kEofValue)));
  // Anything that does not start like a number, even a quoted string of digits, is a type error
  // placed by invalid_type.
  if (*c != '-' && !(*c >= '0' && *c <= '9')) return std::unexpected(Failure(invalid_type(r, "i64")));
  Json n;
  CV_READ(r.value(n));
  if (n.is_number_unsigned()) {
    auto u = n.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return std::unexpected(Failure(r.error(fmt::format("invalid value: integer `{}`, expected i64", u))));
    return static_cast<std::int64_t>(u);
  }
  if (n.is_number_integer()) return n.get<std::int64_t>();
  return std::unexpected(Failure(r.error(core::invalid_type_message(n, "i64"))));
}

Typed<std::string> read_string(JsonReader& r) {
  auto c = r.peek();
  if (!c) return std::unexpected(Failure(r.peek_error(kEofValue)));
  if (*c != '"') return std::unexpected(Failure(invalid_type(r, "a string")));
  std::string out;
  CV_READ(r.string(out));
  return out;
}

// null (the literal) is nothing; anything else is read by `read`.
template <class F>
auto read_optional(JsonReader& r, F read) -> Typed<std::optional<typename decltype(read(r))::value_type>> {
  using T = typename decltype(read(r))::value_type;
  // Only a value starting with 'n' is taken as null, and it must then be exactly the identifier
  // null. Anything else goes to `read` and its own type checks.
  if (r.peek() == 'n') {
    CV_READ(r.ident("null"));
    return std::optional<T>();
  }
  T value = CV_READ(read(r));
  return std::optional<T>(std::move(value));
}

Typed<void> skip_value(JsonReader& r) {
  // Used for keys no record knows, so unknown fields are read past and ignored.
  CV_READ(r.skip());
  return {};
}

// A record read as an object or an array; `name` is the record's name in
// messages ("struct BaseInfo").
template <class T, class FromMap, class FromSeq>
Typed<T> read_record(JsonReader& r, std::string_view name, FromMap from_map, FromSeq from_seq) {
  auto c = r.peek();
  if (!c) return std::unexpected(Failure(r.peek_error(kEofValue)));
  // Neither bracket gives a type error that names the record, e.g. "struct BaseInfo".
  if (*c != '[' && *c != '{') return std::unexpected(Failure(invalid_type(r, name)));
  bool is_map = *c == '{';
  CV_READ(r.enter());
  Typed<T> value = is_map ? from_map(r) : from_seq(r);
  // The closing bracket is tried even after a failed body, and the level is left either way. A
  // pending failure is placed there. A placed failure of the body wins over any error of the
  // bracket, which counts only when the body succeeded.
  auto end = is_map ? r.end_object() : r.end_array();
  r.leave();
  if (!value) {
    if (auto* pending = std::get_if<Pending>(&value.error())) return std::unexpected(Failure(r.error(pending->message)));
    return value;
  }
  if (!end) return std::unexpected(Failure(std::move(end).error()));
  return value;
}

// The record-level messages, left pending until read_record places them.
Pending duplicate_field(std::string_view field) { return Pending{fmt::format("duplicate field `{}`", field)}; }
Pending missing_field(std::string_view field) { return Pending{fmt::format("missing field `{}`", field)}; }
Pending invalid_length(std::size_t got, std::string_view expected) {
  return Pending{fmt::format("invalid length {}, expected {}", got, expected)};
}

// A change-set reference. As an object it needs "id" and "number", takes "state" as a string or
// null, rejects a repeated known key at the repeat, and skips unknown keys. As an array it takes
// the three values in that order, so ["x", 3] fails with "invalid length 2, expected struct
// ChangeSetRef with 3 elements".
Typed<ChangeSetRef> read_change_set_ref(JsonReader& r) {
  constexpr std::string_view kName = "struct ChangeSetRef";
  constexpr std::string_view kLength = "struct ChangeSetRef with 3 elements";
  auto from_map = [](JsonReader& r) -> Typed<ChangeSetRef> {
    std::optional<std::string> id;
    std::optional<std::int64_t> number;
    std::optional<std::optional<std::string>> state;
    bool first = true;
    std::string key;
    while (CV_READ(r.next_key(first, key))) {
      if (key == "id") {
        if (id) return std::unexpected(Failure(duplicate_field("id")));
        CV_READ(r.colon());
        id = CV_READ(read_string(r));
      } else if (key == "number") {
        if (number) return std::unexpected(Failure(duplicate_field("number")));
        CV_READ(r.colon());
        number = CV_READ(read_i64(r));
      } else if (key == "state") {
        if (state) return std::unexpected(Failure(duplicate_field("state")));
        CV_READ(r.colon());
        state = CV_READ(read_optional(r, read_string));
      } else {
        CV_READ(r.colon());
        CV_READ(skip_value(r));
      }
    }
    // Checked only after the last key, so a missing field is reported at the closing brace.
    if (!id) return std::unexpected(Failure(missing_field("id")));
    if (!number) return std::unexpected(Failure(missing_field("number")));
    // An absent state and a null state both end as no state.
    return ChangeSetRef{std::move(*id), *number, state ? std::move(*state) : std::nullopt};
  };
  auto from_seq = [&](JsonReader& r) -> Typed<ChangeSetRef> {
    bool first = true;
    ChangeSetRef ref;
    // next_element is false at the array's end; the length reported is the number of elements read
    // before it.
    if (!CV_READ(r.next_element(first))) return std::unexpected(Failure(invalid_length(0, kLength)));
    ref.id = CV_READ(read_string(r));
    if (!CV_READ(r.next_element(first))) return std::unexpected(Failure(invalid_length(1, kLength)));
    ref.number = CV_READ(read_i64(r));
    if (!CV_READ(r.next_element(first))) return std::unexpected(Failure(invalid_length(2, kLength)));
    ref.state = CV_READ(read_optional(r, read_string));
    return ref;
  };
  return read_record<ChangeSetRef>(r, kName, from_map, from_seq);
}

// BaseInfo needs "revision" and takes an optional, nullable "change_set" as a change-set reference
// in either form. The array form is [revision, change_set].
Typed<BaseInfo> read_base_info_value(JsonReader& r) {
  constexpr std::string_view kName = "struct BaseInfo";
  constexpr std::string_view kLength = "struct BaseInfo with 2 elements";
  auto from_map = [](JsonReader& r) -> Typed<BaseInfo> {
    std::optional<std::int64_t> revision;
    std::optional<std::optional<ChangeSetRef>> change_set;
    bool first = true;
    std::string key;
    while (CV_READ(r.next_key(first, key))) {
      if (key == "revision") {
        if (revision) return std::unexpected(Failure(duplicate_field("revision")));
        CV_READ(r.colon());
        revision = CV_READ(read_i64(r));
      } else if (key == "change_set") {
        if (change_set) return std::unexpected(Failure(duplicate_field("change_set")));
        CV_READ(r.colon());
        change_set = CV_READ(read_optional(r, read_change_set_ref));
      } else {
        CV_READ(r.colon());
        CV_READ(skip_value(r));
      }
    }
    if (!revision) return std::unexpected(Failure(missing_field("revision")));
    return BaseInfo{*revision, change_set ? std::move(*change_set) : std::nullopt};
  };
  auto from_seq = [&](JsonReader& r) -> Typed<BaseInfo> {
    bool first = true;
    BaseInfo base;
    if (!CV_READ(r.next_element(first))) return std::unexpected(Failure(invalid_length(0, kLength)));
    base.revision = CV_READ(read_i64(r));
    if (!CV_READ(r.next_element(first))) return std::unexpected(Failure(invalid_length(1, kLength)));
    base.change_set = CV_READ(read_optional(r, read_change_set_ref));
    return base;
  };
  return read_record<BaseInfo>(r, kName, from_map, from_seq);
}

#undef CV_READ

// --- files ---------------------------------------------------------------------

using core::is_valid_utf8;

// The whole file as UTF-8 text; errors are the system's text alone.
core::Status read_utf8_file_into(const char* path, std::string& text) {
  // Errors come back without a path; read_spec_text adds it.
  CV_TRY(core::read_whole_file_into(path, text));
  if (!is_valid_utf8(text)) return core::fail("stream did not contain valid UTF-8");
  return {};
}

}  // namespace

// Reads base.json's text. A pending failure that reaches the top is placed at the reader's
// position. After a good record, finish must succeed, so trailing data is an error.
core::JsonReadResult<BaseInfo> read_base_info(std::string_view text) {
  JsonReader reader(text);
  auto base = read_base_info_value(reader);
  if (!base) {
    Failure& failure = base.error();
    if (auto* pending = std::get_if<Pending>(&failure)) return std::unexpected(reader.error(pending->message));
    return std::unexpected(std::get<JsonReadError>(std::move(failure)));
  }
  if (auto end = reader.finish(); !end) return std::unexpected(std::move(end).error());
  return std::move(*base);
}

// Fixed text with a two-space indent and keys in the order read_base_info reads them. state is
// written only when present, and a missing change set writes no key, which reads back as none.
// Revision 5 alone gives "{\n  \"revision\": 5\n}\n".
std::string base_info_text(const BaseInfo& base) {
  std::string out = fmt::format("{{\n  \"revision\": {}", base.revision);
  if (const auto& cs = base.change_set) {
    out += ",\n  \"change_set\": {\n    \"id\": ";
    core::append_json_string(out, cs->id);
    out += fmt::format(",\n    \"number\": {}", cs->number);
    if (cs->state) {
      out += ",\n    \"state\": ";
      core::append_json_string(out, *cs->state);
    }
    out += "\n  }";
  }
  out += "\n}\n";
  return out;
}

core::Result<std::optional<WorkingCopy>> read_working_copy_at(const std::filesystem::path& root) {
  std::filesystem::path candidate = root / ".corvane" / "base.json";
  std::error_code ec;
  // No regular file there, or one whose status cannot be read, means there is no working copy
  // here, not an error.
  if (!std::filesystem::is_regular_file(candidate, ec)) return std::optional<WorkingCopy>();
  std::string text = CV_TRY(core::read_utf8_file(candidate));
  auto base = read_base_info(text);
  // A bad record fails with "reading {path}" and the reader's text, which carries its position.
  if (!base) return core::fail(core::Error(base.error().text()).context(fmt::format("reading {}", candidate.string())));
  return std::optional<WorkingCopy>(WorkingCopy{root, std::move(*base)});
}

// Tries `dir`, then each parent, so the nearest working copy wins. It stops at a path that is its
// own parent, as "/" is, or whose parent is empty: "a/b" tries "a/b", then "a", then stops.
core::Result<std::optional<WorkingCopy>> find_working_copy(const std::filesystem::path& dir) {
  std::filesystem::path current = dir;
  for (;;) {
    if (auto found = CV_TRY(read_working_copy_at(current))) return found;
    std::filesystem::path parent = current.parent_path();
    if (parent.empty() || parent == current) return std::optional<WorkingCopy>();
    current = std::move(parent);
  }
}

core::Result<WorkingCopy> require_working_copy(const std::filesystem::path& dir) {
  std::optional<WorkingCopy> found = CV_TRY(find_working_copy(dir));
  if (!found) return core::fail("not in a working copy (run `corvctl spec pull` first)");
  return std::move(*found);
}

// An empty list or an empty filter passes every path. Otherwise the path must equal a filter, or
// start with the filter (trailing "/" stripped) followed by "/", as "layers//" passes
// "layers/a.toml" but "layers" does not pass "layers2/a.toml".
bool path_matches_filters(std::string_view path, const std::vector<std::string>& filters) {
  if (filters.empty()) return true;
  for (const auto& filter : filters) {
    if (filter.empty() || filter == path) return true;
    std::string_view dir = filter;
    while (!dir.empty() && dir.back() == '/') dir.remove_suffix(1);
    if (path.size() > dir.size() && path.starts_with(dir) && path[dir.size()] == '/') return true;
  }
  return false;
}


// --- file operations -------------------------------------------------------------

core::Error invalid_archive_path_error(std::string_view path) {
  return core::Error(fmt::format("archive contains an invalid path {}", core::quote_text(path)));
}

namespace fs = std::filesystem;

namespace {

// The system error for `err`, with the action and path as context.
core::Error os_error_at(int err, std::string context) { return core::Error(core::os_error(err)).context(std::move(context)); }

}  // namespace

// Each FileOps call adds its action and path to an error as context, e.g. "creating {dir}".
core::Status FileOps::create_directories(const fs::path& dir) {
  auto made = core::make_dirs_default_mode(dir);
  if (!made) return core::fail(std::move(made).error().context(fmt::format("creating {}", dir.string())));
  return {};
}

// Keeps the old file's attributes and makes no parent directories, so callers create those first,
// as replace_file_below does.
core::Status FileOps::replace_flushed(const fs::path& path, std::string_view bytes) {
  core::ReplaceOptions options;
  options.keep_attributes = true;
  options.create_parents = false;
  auto replaced = core::replace_file_flushed(path, bytes, options);
  if (!replaced) return core::fail(std::move(replaced).error().context(fmt::format("writing {}", path.string())));
  return {};
}

// Writes a new file without flushing it, with the given attributes when there are any.
core::Status FileOps::write_new_unflushed(const fs::path& path, std::string_view bytes,
                                          const std::optional<core::FileAttributes>& attributes) {
  auto written = core::write_new_file_unflushed(path, bytes, attributes);
  if (!written) return core::fail(std::move(written).error().context(fmt::format("writing {}", path.string())));
  return {};
}

// Keeps attributes and makes no parents, as replace_flushed does; its errors get no extra context
// here.
core::Status FileOps::replace_batched(std::span<const core::FileReplacement> files) {
  return core::replace_files_batched(files, {.keep_attributes = true, .create_parents = false});
}

// A file already gone, or a path through a non-directory, counts as removed.
core::Status FileOps::remove(const fs::path& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT && errno != ENOTDIR)
    return core::fail(os_error_at(errno, fmt::format("removing {}", path.string())));
  return {};
}

// A missing path is no error here; any other error fails with "removing {path}".
core::Status FileOps::remove_all(const fs::path& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
  if (ec) return core::fail(os_error_at(ec.value(), fmt::format("removing {}", path.string())));
  return {};
}

// rename(2) replaces an existing target file in one step.
core::Status FileOps::rename(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0)
    return core::fail(os_error_at(errno, fmt::format("moving {} to {}", from.string(), to.string())));
  return {};
}

// False for any failure, whether the directory is not empty or missing; the reason is not kept.
bool FileOps::remove_empty_directory(const fs::path& dir) { return ::rmdir(dir.c_str()) == 0; }

core::Status FileOps::sync(const fs::path& dir) {
  auto synced = core::sync_file_system(dir);
  if (!synced) return core::fail(std::move(synced).error().context(fmt::format("flushing {} to disk", dir.string())));
  return {};
}

// A hook that does nothing for the real file system, as is the one below.
void FileOps::file_read(const fs::path&) {}

void FileOps::staging_started(const fs::path&) {}

// One shared instance, made on first use.
FileOps& real_file_ops() {
  static FileOps ops;
  return ops;
}

// .corvane is made first, because replace_flushed makes no parents.
core::Status write_base_info(const WorkingCopy& wc, FileOps& ops) {
  fs::path dir = wc.root / ".corvane";
  CV_TRY(ops.create_directories(dir));
  CV_TRY(ops.replace_flushed(dir / "base.json", base_info_text(wc.base)));
  return {};
}

// --- trees -------------------------------------------------------------------------

namespace {

// Refuses a symbolic link among the directories between `dir` and the file
// and, for a write, an entry there that is no directory. For a removal such
// an entry means there is no file to remove.
enum class Way : std::uint8_t { write, remove };
// Checks each directory between `dir` and the file, but not the file itself. For dir "/w" and
// target "/w/a/b/c.toml" it lstats "/w/a" and "/w/a/b", so a link is seen as a link. The first
// name that does not exist ends the check, since that directory and those below it will be
// created.
core::Status check_no_link_between(const fs::path& dir, const fs::path& target, Way way) {
  fs::path at = dir;
  fs::path rel = target.lexically_relative(dir);
  for (auto it = rel.begin(); it != rel.end(); ++it) {
    if (std::next(it) == rel.end()) break;
    at /= *it;
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0) break;  // missing from here on: created when written
    if (S_ISLNK(st.st_mode)) return core::failf("{} is a symbolic link", at.string());
    if (!S_ISDIR(st.st_mode)) {
      if (way == Way::remove) break;
      return core::failf("{} is not a directory", at.string());
    }
  }
  return {};
}

fs::path join_relative(const fs::path& dir, std::string_view rel) { return dir / fs::path(std::string(rel)); }

}  // namespace

// Drops the leading components shared with `dir`, or keeps the full path when `dir` is not a whole
// prefix; empty, ".", ".." and root parts are left out. dir "/w" with path "/w/x/y.toml" gives
// "x/y.toml", while dir "/v" gives "w/x/y.toml".
std::string relative_spec_path(const fs::path& dir, const fs::path& path) {
  auto d = dir.begin(), p = path.begin();
  while (d != dir.end() && p != path.end() && *d == *p) ++d, ++p;
  if (d != dir.end()) p = path.begin();
  std::string out;
  for (; p != path.end(); ++p) {
    if (p->empty() || *p == "." || *p == ".." || p->has_root_directory() || p->has_root_name()) continue;
    if (!out.empty()) out += '/';
    out += p->string();
  }
  return out;
}

namespace {

// The type of an entry of the open directory `dir` as a spec-tree listing
// sees it: DT_DIR, DT_REG, or DT_UNKNOWN for one it skips: a link, a
// dot-name, a name that is not UTF-8 (so that no lossy text of it is ever
// written back as another file), and anything that is no regular file, which
// is never opened (a pipe would block the read for good). Only a file system
// that gives no types costs a status call.
core::Result<unsigned char> listed_entry_type(DIR* dir, const dirent& entry) {
  const std::string_view name = entry.d_name;
  if (name.starts_with('.') || !is_valid_utf8(name)) return DT_UNKNOWN;
  unsigned char type = entry.d_type;
  if (type == DT_UNKNOWN) {
    struct stat st {};
    if (::fstatat(::dirfd(dir), entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return core::fail(core::os_error(errno));
    type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
  }
  return type == DT_DIR || type == DT_REG ? type : DT_UNKNOWN;
}

}  // namespace

// Depth-first by a stack of directory paths. Prefixes here carry no trailing "/", so names are
// joined with one. A path that is not a directory gives an empty map.
core::Result<SpecFileList> list_spec_tree(const fs::path& dir) {
  SpecFileList tree;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return tree;
  // Plain directory reads with the entry types they give: a large tree costs
  // no status call and no path object per file. Each entry is its directory's
  // path and its spec path relative to `dir`.
  std::vector<std::pair<std::string, std::string>> stack{{dir.string(), ""}};
  while (!stack.empty()) {
    auto [current, prefix] = std::move(stack.back());
    stack.pop_back();
    std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(current.c_str()), &::closedir);
    if (!listing) return core::fail(core::Error(core::os_error(errno)).context(fmt::format("reading {}", current)));
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(listing.get());
      if (!entry) {
        if (errno != 0) return core::fail(core::os_error(errno));
        break;
      }
      const std::string_view name = entry->d_name;
      const unsigned char type = CV_TRY(listed_entry_type(listing.get(), *entry));
      if (type == DT_UNKNOWN) continue;
      std::string path = current;
      if (!path.ends_with('/')) path += '/';
      path += name;
      // Prefix "layers/x" and name "b.toml" give "layers/x/b.toml"; the spec path rule below tests
      // this full path.
      std::string rel = prefix.empty() ? std::string(name) : fmt::format("{}/{}", prefix, name);
      if (type == DT_DIR) {
        stack.emplace_back(std::move(path), std::move(rel));
        continue;
      }
      if (name.size() <= 5 || !name.ends_with(".toml")) continue;
      if (!spec::is_valid_spec_path(rel)) continue;
      tree.insert_or_assign(std::move(rel), std::move(path));
    }
  }
  return tree;
}

core::Status read_spec_text(const std::string& path, std::string& text) {
  auto read = read_utf8_file_into(path.c_str(), text);
  // Adds "reading {path}" to any error, including the UTF-8 one.
  if (!read) return core::fail(std::move(read).error().context(fmt::format("reading {}", path)));
  return {};
}

core::Result<SpecTree> read_spec_tree(const fs::path& dir) {
  SpecFileList files = CV_TRY(list_spec_tree(dir));
  SpecTree tree;
  for (auto& [rel, path] : files) {
    std::string text;
    CV_TRY(read_spec_text(path, text));
    // Hinted at the end, since the listing is in ascending order.
    tree.emplace_hint(tree.end(), rel, std::move(text));
  }
  return tree;
}

fs::path base_snapshot_dir(const WorkingCopy& wc) { return wc.root / ".corvane" / "base"; }

core::Result<SpecTree> read_base_snapshot(const WorkingCopy& wc) { return read_spec_tree(base_snapshot_dir(wc)); }

// ".." undoes only a name added before it: "../a" gives "a", and "/a/../../b" gives "/b".
fs::path normalize_relative_path(const fs::path& path) {
  fs::path out;
  std::size_t names = 0;  // components that ".." may remove
  for (const auto& part : path) {
    if (part == "." || part.empty()) continue;
    if (part == "..") {
      if (names > 0) {
        out = out.parent_path();
        --names;
      }
      continue;
    }
    out /= part;
    if (!part.has_root_directory() && !part.has_root_name()) ++names;
  }
  return out;
}

core::Result<std::string> relative_path_in_working_copy(const WorkingCopy& wc, const fs::path& cwd,
                                                        std::string_view user_path) {
  // Both paths are normalised, so "/w/root/layers" with "../b/./c.toml" gives "b/c.toml". They are
  // then compared by whole components, so "/w/rootx" is outside "/w/root".
  fs::path p = normalize_relative_path(cwd / fs::path(std::string(user_path)));
  fs::path root = normalize_relative_path(wc.root);
  auto r = root.begin(), q = p.begin();
  while (r != root.end() && q != p.end() && *r == *q) ++r, ++q;
  if (r != root.end()) return core::failf("{} is outside the working copy {}", user_path, wc.root.string());
  std::string out;
  for (; q != p.end(); ++q) {
    if (!out.empty()) out += '/';
    out += q->string();
  }
  return out;
}

core::Status check_path_below(const fs::path& dir, std::string_view rel) {
  // Errors read "writing {target}: " followed by the reason.
  fs::path target = join_relative(dir, rel);
  auto checked = check_no_link_between(dir, target, Way::write);
  if (!checked) return core::fail(std::move(checked).error().context(fmt::format("writing {}", target.string())));
  return {};
}

core::Status replace_file_below(const fs::path& dir, std::string_view rel, std::string_view text, FileOps& ops) {
  // Checked before any directory is made, so no directory is created and nothing is written
  // through a link found on the way.
  CV_TRY(check_path_below(dir, rel));
  fs::path target = join_relative(dir, rel);
  CV_TRY(ops.create_directories(target.parent_path()));
  return ops.replace_flushed(target, text);
}

// The check and the directory creation run once per parent directory, keyed by its native path,
// and every file then goes in one batch. A failed check or creation stops before anything is
// written.
core::Status replace_files_below(const fs::path& dir,
                                 std::span<const std::pair<std::string_view, std::string_view>> files, FileOps& ops) {
  std::vector<core::FileReplacement> replacements;
  replacements.reserve(files.size());
  std::unordered_set<std::string> created;
  for (const auto& [rel, text] : files) {
    fs::path target = join_relative(dir, rel);
    // The way to a directory is the same for all its files: checked once.
    if (created.insert(target.parent_path().native()).second) {
      CV_TRY(check_path_below(dir, rel));
      CV_TRY(ops.create_directories(target.parent_path()));
    }
    replacements.push_back({std::move(target), text});
  }
  return ops.replace_batched(replacements);
}

// Removes the file, then each parent it leaves empty, going upward. It stops at `dir` (compared
// after normalising), at the file-system root, at a directory that is not empty, on any error, or
// when rmdir fails. For dir "/w" and rel "a/b/c.toml", /w/a/b goes if empty, then /w/a.
core::Status remove_file_pruning_dirs(const fs::path& dir, std::string_view rel, FileOps& ops) {
  fs::path target = join_relative(dir, rel);
  // A non-directory on the way ends the check without error, since there is no file to remove.
  // unlink then reports ENOTDIR, which counts as removed.
  auto checked = check_no_link_between(dir, target, Way::remove);
  if (!checked) return core::fail(std::move(checked).error().context(fmt::format("removing {}", target.string())));
  CV_TRY(ops.remove(target));
  fs::path base = normalize_relative_path(dir);
  for (fs::path at = target.parent_path(); !at.empty(); at = at.parent_path()) {
    if (normalize_relative_path(at) == base || at == at.parent_path()) break;
    std::error_code ec;
    if (!fs::is_empty(at, ec) || ec) break;
    if (!ops.remove_empty_directory(at)) break;
  }
  return {};
}

core::Status replace_or_remove_file_below(const fs::path& dir, std::string_view rel,
                                          const std::optional<std::string>& text, FileOps& ops) {
  if (text) return replace_file_below(dir, rel, *text, ops);
  return remove_file_pruning_dirs(dir, rel, ops);
}

bool same_spec_content(std::string_view path, std::string_view working, std::string_view base,
                       const CanonicalText& canonical) {
  // Byte-equal texts are the same. Otherwise the canonical form of the working text must equal the
  // base text exactly; no canonical function, or a failed canonical form, counts as different.
  if (working == base) return true;
  if (!canonical) return false;
  auto text = canonical(path, working);
  return text && *text == base;
}

// Working paths that are new or whose text differs map to the working text, and base paths missing
// from working map to no text. Both trees are held whole, unlike in working_copy_changes.
TreeChanges compare_spec_trees(const SpecTree& base, const SpecTree& working, const CanonicalText& canonical) {
  TreeChanges changes;
  for (const auto& [path, text] : working) {
    auto b = base.find(path);
    if (b != base.end() && same_spec_content(path, text, b->second, canonical)) continue;
    changes.emplace(path, text);
  }
  for (const auto& [path, text] : base)
    if (!working.contains(path)) changes.emplace(path, std::nullopt);
  return changes;
}

namespace {

// --- the walk of status and change detection ----------------------------------
//
// Both trees are walked together, directory by directory, with their
// entries in the byte order of the spec paths, so files are read in the
// order a listing of each tree would give, and nothing is kept per file.
// Files are opened relative to their directory: the kernel looks up one
// name, not the whole path; no status call precedes a read, and a regular
// file's short read ends it. System calls are most of such a run.

using DirHandle = std::unique_ptr<DIR, int (*)(DIR*)>;

// One entry of a directory: its name, "/" appended for a directory, so that
// the names sort as the spec paths below them do.
struct Listed {
  // The same key scheme as SpecDirEntry: "/" after a directory's name.
  std::string key;
  bool is_dir() const { return key.back() == '/'; }
  std::string_view name() const { return is_dir() ? std::string_view(key).substr(0, key.size() - 1) : key; }
};

// The shown path of `rel` below a tree's top, as the listing of the tree
// names it.
std::string shown_path(const std::string& top, std::string_view rel) {
  // Top "/w" and rel "a/b.toml" give "/w/a/b.toml", as does top "/w/"; an empty rel gives the top.
  std::string out = top;
  if (!rel.empty()) {
    if (!out.ends_with('/')) out += '/';
    out += rel;
  }
  return out;
}

// One of the two trees: its top as given and held open, and the directory
// being walked (held open while its files are read).
struct TreeSide {
  std::string top;
  DirHandle top_dir{nullptr, &::closedir};
  // The directory being walked below the top, or null when it must be opened again by path.
  DirHandle current{nullptr, &::closedir};
  bool present = false;  // the directory being walked exists on this side
};

core::Result<DirHandle> open_dir_at(int parent_fd, const char* name, const std::string& shown) {
  // O_NONBLOCK keeps the open from waiting on a FIFO at that name, and O_DIRECTORY fails for
  // anything but a directory. errno is saved before close so that the error shown is the one from
  // openat or fdopendir. On success the DIR owns the descriptor.
  int fd = ::openat(parent_fd, name, O_RDONLY | O_NONBLOCK | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
  if (!dir) {
    const int err = errno;
    if (fd >= 0) ::close(fd);
    return core::fail(core::Error(core::os_error(err)).context(fmt::format("reading {}", shown)));
  }
  return DirHandle(dir, &::closedir);
}

// The entries of the open directory that the listing of a spec tree keeps
// (see list_spec_tree), sorted.
core::Status list_directory(DIR* dir, std::string_view prefix, std::vector<Listed>& out) {
  // Same rules as list_spec_tree. `prefix` is empty or ends in "/", so the prefix plus the name is
  // the spec path.
  out.clear();
  std::string rel;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (!entry) {
      if (errno != 0) return core::fail(core::os_error(errno));
      break;
    }
    const std::string_view name = entry->d_name;
    const unsigned char type = CV_TRY(listed_entry_type(dir, *entry));
    if (type == DT_UNKNOWN) continue;
    if (type == DT_DIR) {
      out.push_back({fmt::format("{}/", name)});
      continue;
    }
    if (name.size() <= 5 || !name.ends_with(".toml")) continue;
    rel.assign(prefix);
    rel += name;
    if (!spec::is_valid_spec_path(rel)) continue;
    out.push_back({std::string(name)});
  }
  std::sort(out.begin(), out.end(), [](const Listed& a, const Listed& b) { return a.key < b.key; });
  return {};
}

// Walks the base snapshot and the working tree together, once; run moves its changes out. Changes
// go in with emplace_hint at the end, which relies on the walk visiting spec paths in ascending
// order. When asked, it also notes the base paths that differ and reports unchanged files with
// their text.
class ChangeWalk {
 public:
  ChangeWalk(const CanonicalText& canonical, std::set<std::string>* changed_in_base, const UnchangedFile& unchanged)
      : canonical_(canonical), changed_in_base_(changed_in_base), unchanged_(unchanged) {}

  core::Result<TreeChanges> run(const fs::path& base_dir, const fs::path& work_dir) {
    CV_TRY(open_top(base_, base_dir));
    CV_TRY(open_top(work_, work_dir));
    std::string prefix;
    CV_TRY(walk(prefix));
    return std::move(changes_);
  }

 private:
  // A side whose top is not a directory stays absent, so every file of the other side comes out as
  // added or deleted.
  static core::Status open_top(TreeSide& side, const fs::path& dir) {
    side.top = dir.string();
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return {};
    side.top_dir = CV_TRY(open_dir_at(AT_FDCWD, side.top.c_str(), side.top));
    side.present = true;
    return {};
  }

  // The directory `dir` ("" for the top, else ending in "/") of a side.
  // Only the top and one directory below it stay open, whatever the depth:
  // a directory whose subdirectory was walked is opened again, by its path
  // below the top, when its next entry needs it.
  static core::Result<DIR*> dir_at(TreeSide& side, std::string_view dir) {
    // The top is reached through its held descriptor, and any other directory is opened relative
    // to it.
    if (dir.empty()) return side.top_dir.get();
    if (!side.current) {
      const std::string rel(dir.substr(0, dir.size() - 1));
      side.current = CV_TRY(open_dir_at(::dirfd(side.top_dir.get()), rel.c_str(), shown_path(side.top, rel)));
    }
    return side.current.get();
  }

  // The directory `prefix` of both sides, just opened where present.
  core::Status walk(std::string& prefix) {
    // Merges the two sorted listings: equal keys are taken together, otherwise the smaller key is
    // taken from its own side. For base "a.toml", "b/" and working "a.toml", "c.toml", a.toml is
    // compared, b/ is walked on the base side only, and c.toml is added. `prefix` grows by each
    // key and is cut back after it.
    std::vector<Listed> base, work;
    if (base_.present) CV_TRY(list_directory(CV_TRY(dir_at(base_, prefix)), prefix, base));
    if (work_.present) CV_TRY(list_directory(CV_TRY(dir_at(work_, prefix)), prefix, work));
    auto b = base.begin(), w = work.begin();
    while (b != base.end() || w != work.end()) {
      const bool in_base = b != base.end() && (w == work.end() || b->key <= w->key);
      const bool in_work = w != work.end() && (b == base.end() || w->key <= b->key);
      const Listed& entry = in_work ? *w : *b;
      const std::size_t length = prefix.size();
      prefix += entry.key;
      if (entry.is_dir()) CV_TRY(descend(prefix, length, entry.name(), in_base, in_work));
      else CV_TRY(compare_file(prefix, length, in_base ? &*b : nullptr, in_work ? &*w : nullptr));
      prefix.resize(length);
      if (in_base) ++b;
      if (in_work) ++w;
    }
    return {};
  }

  // The subdirectory `name` of the directory prefix[0, parent).
  core::Status descend(std::string& prefix, std::size_t parent, std::string_view name, bool in_base, bool in_work) {
    // Opens the child, through its parent (reopened if needed), as the current directory of each
    // side that has it, and marks a side without it absent. After the subtree both current handles
    // are closed, so the parent is opened again by path at its next entry, and the parent's
    // presence is restored.
    const std::string_view parent_dir = std::string_view(prefix).substr(0, parent);
    const std::string name_z(name), rel = prefix.substr(0, prefix.size() - 1);
    const bool base_here = base_.present, work_here = work_.present;
    for (auto [side, present] : {std::pair{&base_, in_base}, std::pair{&work_, in_work}}) {
      if (present) {
        DIR* dir = CV_TRY(dir_at(*side, parent_dir));
        DirHandle child = CV_TRY(open_dir_at(::dirfd(dir), name_z.c_str(), shown_path(side->top, rel)));
        side->current = std::move(child);
      } else {
        side->current.reset();
      }
      side->present = present;
    }
    CV_TRY(walk(prefix));
    base_.current.reset();
    work_.current.reset();
    base_.present = base_here;
    work_.present = work_here;
    return {};
  }

  core::Status read_at(TreeSide& side, const std::string& rel, std::size_t parent, std::string& text) {
    DIR* dir = CV_TRY(dir_at(side, std::string_view(rel).substr(0, parent)));
    // rel.c_str() + parent is the file's own name, opened relative to its directory.
    auto read = core::read_file_at_into(::dirfd(dir), rel.c_str() + parent, text);
    // Text that is not UTF-8 fails like a read error, with the shown path.
    if (read && !is_valid_utf8(text)) read = core::fail("stream did not contain valid UTF-8");
    if (!read) return core::fail(std::move(read).error().context(fmt::format("reading {}", shown_path(side.top, rel))));
    return {};
  }

  // The file `rel` (its name from `parent` on), as each side listed it.
  core::Status compare_file(const std::string& rel, std::size_t parent, const Listed* in_base, const Listed* in_work) {
    // Only in base: a deletion, and a path that changed against base.
    if (!in_work) {
      changes_.emplace_hint(changes_.end(), rel, std::nullopt);
      if (changed_in_base_) changed_in_base_->insert(rel);
      return {};
    }
    CV_TRY(read_at(work_, rel, parent, working_text_));
    // Only in working: added with its text, and not marked as changed in base.
    if (in_base) {
      CV_TRY(read_at(base_, rel, parent, base_text_));
      if (same_spec_content(rel, working_text_, base_text_, canonical_)) {
        // Same content is no change; the callback, if there is one, sees the working text.
        if (unchanged_) unchanged_(rel, working_text_);
        return {};
      }
      if (changed_in_base_) changed_in_base_->insert(rel);
    }
    // The text is copied out of the reused buffer.
    changes_.emplace_hint(changes_.end(), rel, working_text_);
    return {};
  }

  // References to the caller's function objects, which must outlive the walk.
  const CanonicalText& canonical_;
  std::set<std::string>* changed_in_base_;
  const UnchangedFile& unchanged_;
  TreeSide base_, work_;
  TreeChanges changes_;
  // Two reused buffers: only changed files keep their text.
  std::string working_text_, base_text_;
};

}  // namespace

core::Result<TreeChanges> working_copy_changes(const WorkingCopy& wc, const CanonicalText& canonical,
                                               std::set<std::string>* changed_in_base, const UnchangedFile& unchanged) {
  // The base snapshot under .corvane/base is compared with the whole root. The listing skips
  // dot-names, so .corvane is never part of the working side.
  return ChangeWalk(canonical, changed_in_base, unchanged).run(base_snapshot_dir(wc), wc.root);
}

std::string_view change_kind_label(bool in_base, bool has_text) {
  // A path not in base is "added" whatever its text; a path in base is "modified" with a text and
  // "deleted" without one.
  if (!in_base) return "added";
  return has_text ? "modified" : "deleted";
}

std::string_view change_kind_label(const SpecTree& base, std::string_view path, const std::optional<std::string>& text) {
  return change_kind_label(base.find(std::string(path)) != base.end(), text.has_value());
}

// --- archives ----------------------------------------------------------------------

namespace {

constexpr core::TarLimits kArchiveLimits{16 * spec::max_spec_file_bytes, std::uint64_t{1} << 30};

}  // namespace

core::Status unpack_tar_gz(std::string_view bytes, const ArchiveFileVisit& visit) {
  // Only entries of type '0', regular files in tar, are visited; directories, links and other
  // entries are passed over. A path that is not UTF-8, a path outside the spec path rule, or data
  // that is not UTF-8 fails the whole unpacking, as does the first failure of `visit`.
  return core::read_tar_gz(bytes, kArchiveLimits, [&](const core::TarEntry& entry) -> core::Status {
    if (entry.type != '0') return {};
    if (!is_valid_utf8(entry.path)) return core::fail("archive contains a path that is not valid UTF-8");
    if (!spec::is_valid_spec_path(entry.path)) return core::fail(invalid_archive_path_error(entry.path));
    if (!is_valid_utf8(entry.data)) return core::fail("stream did not contain valid UTF-8");
    return visit(entry.path, entry.data);
  });
}

core::Result<SpecTree> unpack_tar_gz(std::string_view bytes) {
  SpecTree tree;
  CV_TRY(unpack_tar_gz(bytes, [&](std::string_view path, std::string_view text) -> core::Status {
    // A path seen twice keeps the later entry's text.
    tree.insert_or_assign(std::string(path), std::string(text));
    return {};
  }));
  return tree;
}

}  // namespace cv::commands
