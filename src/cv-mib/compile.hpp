// The second stage of the MIB compiler: numbers the definitions of a set of
// files against each other and the built-in roots, settles the kinds that
// need the whole set, orders the objects, and selects objects by name.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cv::mib {

enum class MibObjectKind : std::uint8_t { node, scalar, table, row, column, notification, conformance };

/// "node", "scalar", ... : the one text of a kind, for tables and JSON.
std::string_view mib_object_kind_text(MibObjectKind kind);

struct MibObject {
  std::string name;
  std::string module;
  std::string oid;  // dotted decimal; empty for the value { }
  std::vector<std::string> index;
  std::optional<std::string> syntax;
  std::optional<std::string> access;
  std::optional<std::string> units;
  std::optional<std::string> description;
  MibObjectKind kind = MibObjectKind::node;
  /// The OID's arcs: the sort key, and what subtrees are found by.
  std::vector<std::uint32_t> arcs;
};

/// Why a definition got no OID.
enum class UnresolvedReason : std::uint8_t {
  /// Its parent chain reaches an undefined name, a cycle, or more than 64
  /// parent steps.
  undefined_parent,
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

struct MibCompilation {
  std::vector<std::string> modules;
  std::vector<MibObject> objects;  // in OID order (compare_objects)
  std::vector<UnresolvedMibObject> unresolved;
};

/// One MIB file: its display name (the path as given) and decoded text.
struct MibFile {
  std::string name;
  std::string text;
};

/// Compiles the files in the order given. Never fails: what cannot be
/// numbered goes to `unresolved`.
MibCompilation parse_mib_modules(std::span<const MibFile> files);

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

/// Whether an object is one of the requested ones or below one of them.
bool in_selection(std::span<const MibObject* const> requested, const MibObject& object);

/// The objects of a sorted list whose OID equals `arcs` or continues it: one
/// run [first, second) of the list.
std::pair<std::size_t, std::size_t> subtree_run(std::span<const MibObject> objects,
                                                std::span<const std::uint32_t> arcs);

}  // namespace cv::mib
