// The second stage of the MIB compiler: numbers the definitions of a set of
// files against each other and the built-in roots, settles the kinds that
// need the whole set, orders the objects, and selects objects by name.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cv::mib {

enum class MibObjectKind : std::uint8_t { node, scalar, table, row, column, notification, conformance };

/// "node", "scalar", ... : the one text of a kind, for tables and JSON.
std::string_view mib_object_kind_text(MibObjectKind kind);

/// An object of a compilation. Its views point into the compilation's
/// storage (`MibCompilation::storage`), which moves along with it.
struct MibObject {
  std::string name;
  std::string module;
  std::string_view oid;  // dotted decimal; empty for the value { }
  std::vector<std::string> index;
  std::optional<std::string_view> syntax;
  std::optional<std::string_view> access;
  std::optional<std::string_view> units;
  /// Folded to single spaces; absent too when the compilation was asked not
  /// to keep descriptions.
  std::optional<std::string_view> description;
  MibObjectKind kind = MibObjectKind::node;
  /// The OID's arcs: the sort key, and what subtrees are found by.
  std::span<const std::uint32_t> arcs;
};

/// Texts and arcs that outlive the files they were read from: blocks that
/// never move, so views into them survive moving the store.
class MibStorage {
 public:
  /// A lasting copy of `text`.
  std::string_view keep(std::string_view text);
  /// Takes over a list of arcs (its buffer stays where it is).
  std::span<const std::uint32_t> adopt(std::vector<std::uint32_t> arcs);

 private:
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::vector<std::vector<std::uint32_t>> arcs_;
  char* next_ = nullptr;
  std::size_t left_ = 0;
};

/// Why a definition got no OID.
enum class UnresolvedReason : std::uint8_t {
  /// Its parent chain reaches a name that neither the files nor the roots
  /// define.
  undefined_parent,
  /// Its parent chain runs in a cycle.
  parent_cycle,
  /// It stands more than 64 parent steps below a root.
  too_deep,
  /// Its OID would hold an arc outside 0..4294967295.
  arc_out_of_range,
  /// Its OID would have more than 128 arcs.
  too_many_arcs,
};

struct UnresolvedMibObject {
  std::string name;
  std::string module;
  std::string parent;  // empty when the definition had none
  UnresolvedReason reason = UnresolvedReason::undefined_parent;
};

/// The error-stream line of an unresolved definition, without line end.
std::string unresolved_line(const UnresolvedMibObject& object);

/// Moves keep the objects' views valid; there are no copies.
struct MibCompilation {
  std::vector<std::string> modules;
  std::vector<MibObject> objects;  // in OID order (compare_objects)
  std::vector<UnresolvedMibObject> unresolved;
  /// What the objects' views point into.
  MibStorage storage;
};

/// One MIB file: its display name (the path as given) and decoded text.
struct MibFile {
  std::string name;
  std::string text;
};

struct MibCompileOptions {
  /// Keep each object's folded DESCRIPTION (JSON shows it, the table does
  /// not: it is most of a module's text).
  bool descriptions = true;
  /// The total size of the texts to come, when known: the per-definition
  /// lists are reserved for it once instead of regrowing, which would copy
  /// (into fresh memory) all that was read so far. Reserved pages that are
  /// never written cost nothing.
  std::size_t text_bytes = 0;
};

/// Compiles files given one at a time: each file's text and tokens are done
/// with when `add_file` returns, so a caller can read every file into one
/// buffer, and only the largest file's tokens are ever in memory.
class MibCompiler {
 public:
  explicit MibCompiler(MibCompileOptions options = {});
  ~MibCompiler();
  MibCompiler(const MibCompiler&) = delete;
  MibCompiler& operator=(const MibCompiler&) = delete;

  /// One file: its display name (the path as given) and decoded text.
  /// Whether it held a MIB module: a module header ("X DEFINITIONS") or a
  /// definition (a file of definitions alone is a module of its name).
  bool add_file(std::string_view name, std::string_view text);
  /// Numbers, settles and orders everything added. Never fails: what cannot
  /// be numbered goes to `unresolved`. Call once.
  MibCompilation finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

/// The object order: OIDs number by number, a prefix first; then names by
/// bytes.
bool compare_objects(const MibObject& a, const MibObject& b);

/// Requested names that match no object.
struct UnknownObjects {
  std::vector<std::string> names;
  /// "unknown object(s): a, b"
  std::string message() const;
};

/// The objects at or below the requested ones (every object when none is
/// requested), in list order, each once.
std::expected<std::vector<const MibObject*>, UnknownObjects> select_mib_objects(
    const MibCompilation& compilation, const std::vector<std::string>& names);

/// The objects of a sorted list whose OID equals `arcs` or continues it: one
/// run [first, second) of the list.
std::pair<std::size_t, std::size_t> subtree_run(std::span<const MibObject> objects,
                                                std::span<const std::uint32_t> arcs);

}  // namespace cv::mib
