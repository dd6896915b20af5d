#include "cv-mib/compile.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <unordered_map>

#include <fmt/format.h>

#include "cv-core/text.hpp"
#include "cv-mib/parser.hpp"

namespace cv::mib {

std::string_view mib_object_kind_text(MibObjectKind kind) {
  switch (kind) {
    case MibObjectKind::node: return "node";
    case MibObjectKind::scalar: return "scalar";
    case MibObjectKind::table: return "table";
    case MibObjectKind::row: return "row";
    case MibObjectKind::column: return "column";
    case MibObjectKind::notification: return "notification";
    case MibObjectKind::conformance: return "conformance";
  }
  return "node";
}

namespace {

// Longest chain of parent steps from a definition, and longest OID (the SMI
// limit).
constexpr std::uint32_t kMaxSteps = 64;
constexpr std::size_t kMaxArcs = 128;

}  // namespace

std::string unresolved_line(const UnresolvedMibObject& o) {
  switch (o.reason) {
    case UnresolvedReason::arc_out_of_range:
      return fmt::format("unresolved: {} ({}) has an OID arc outside 0..4294967295", o.name, o.module);
    case UnresolvedReason::too_many_arcs:
      return fmt::format("unresolved: {} ({}) has an OID of more than 128 arcs", o.name, o.module);
    case UnresolvedReason::parent_cycle:
      return fmt::format("unresolved: {} ({}) is under {}, and its chain of parents runs in a cycle", o.name, o.module,
                         o.parent);
    case UnresolvedReason::too_deep:
      return fmt::format("unresolved: {} ({}) is under {}, more than {} parent steps below a root", o.name, o.module,
                         o.parent, kMaxSteps);
    case UnresolvedReason::undefined_parent:
      break;
  }
  return fmt::format("unresolved: {} ({}) is under {}, which no given file defines", o.name, o.module, o.parent);
}

namespace {

std::vector<std::uint32_t> root_arcs(std::string_view oid) {
  std::vector<std::uint32_t> arcs;
  const char* p = oid.data();
  const char* end = p + oid.size();
  while (p < end) {
    std::uint32_t v = 0;
    p = std::from_chars(p, end, v).ptr;
    arcs.push_back(v);
    if (p < end) ++p;  // "."
  }
  return arcs;
}

void append_oid_text(std::span<const std::uint32_t> arcs, std::string& out) {
  out.clear();
  char buffer[16];
  for (std::size_t k = 0; k < arcs.size(); ++k) {
    if (k) out += '.';
    out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, arcs[k]).ptr);
  }
}

bool is_ascii_white_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

void fold_description(std::string_view text, std::string& out) {
  out.clear();
  std::size_t i = 0;
  bool pending_space = false;
  while (i < text.size()) {
    const std::size_t start = i;
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80 && !is_ascii_white_space(byte)) {
      // A run of ASCII that is no white space is copied whole.
      while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80 &&
             !is_ascii_white_space(static_cast<unsigned char>(text[i])))
        ++i;
    } else {
      const bool space = byte < 0x80 || core::is_white_space(core::next_code_point(text, i));
      if (byte < 0x80) ++i;
      if (space) {
        pending_space = !out.empty();
        continue;
      }
    }
    if (pending_space) out += ' ';
    pending_space = false;
    out.append(text.substr(start, i - start));
  }
}

// The access words of SMIv1 and SMIv2: most objects name one, and need no
// copy of it.
constexpr std::string_view kAccessWords[] = {"read-only",      "read-write",            "read-create", "write-only",
                                             "not-accessible", "accessible-for-notify", "not-implemented"};

std::string_view keep_access(std::string_view text, MibStorage& storage) {
  for (std::string_view w : kAccessWords)
    if (w == text) return w;
  return storage.keep(text);
}

std::optional<std::string_view> first_quoted(std::optional<std::span<const MibToken>> clause) {
  if (!clause || clause->empty() || clause->front().kind() != MibTokenKind::quoted) return std::nullopt;
  return clause->front().text();
}

}  // namespace

// Outside the unnamed namespace: MibCompiler::State holds them.
// What a definition leaves for numbering and the row pass once its file is
// gone. Names are kept in the compiler's own storage; an empty one is none.
struct Entry {
  std::string_view parent;
  std::uint32_t arcs_begin = 0;  // its own arcs, in the compiler's list
  std::uint32_t arcs_size = 0;
  bool has_parent = false;
  bool arc_out_of_range = false;
};

// The first name of a definition's AUGMENTS (few have one), by index.
struct Augments {
  std::size_t index = 0;
  std::string_view target;
};

namespace {

// The object fields a definition's clauses give, with texts kept in
// `storage`; `scratch` is reused for texts built on the way. `augments` gets
// the first name of AUGMENTS, which the object does not keep.
MibObject object_fields(const MibDefinition& def, bool descriptions, MibStorage& storage, std::string& scratch,
                        std::optional<std::string>& augments) {
  static constexpr std::string_view keywords[] = {"SYNTAX", "MAX-ACCESS", "ACCESS", "UNITS",
                                                  "DESCRIPTION", "INDEX", "AUGMENTS"};
  enum { syntax, max_access, access, units, description, index, augments_clause };
  std::optional<std::span<const MibToken>> clauses[std::size(keywords)];
  find_clauses(def.clauses, keywords, clauses);

  MibObject o;
  o.name = def.name;
  o.module = def.module;
  if (clauses[syntax]) {
    clause_text(*clauses[syntax], scratch);
    o.syntax = storage.keep(scratch);
  }
  const auto& a = clauses[max_access] ? clauses[max_access] : clauses[access];
  if (a && !a->empty() && a->front().kind() == MibTokenKind::word) o.access = keep_access(a->front().text(), storage);
  if (auto u = first_quoted(clauses[units])) o.units = storage.keep(*u);
  if (descriptions) {
    if (auto d = first_quoted(clauses[description])) {
      fold_description(*d, scratch);
      o.description = storage.keep(scratch);
    }
  }
  if (clauses[index]) o.index = clause_names(*clauses[index]);
  augments.reset();
  if (clauses[augments_clause]) {
    auto names = clause_names(*clauses[augments_clause]);
    if (!names.empty()) augments = std::move(names.front());
  }

  const std::string_view m = def.macro;
  if (m == "OBJECT-TYPE") {
    if (o.syntax && o.syntax->starts_with("SEQUENCE OF")) o.kind = MibObjectKind::table;
    else if (!o.index.empty() || augments) o.kind = MibObjectKind::row;
    else o.kind = MibObjectKind::scalar;
  } else if (m == "NOTIFICATION-TYPE" || m == "TRAP-TYPE") {
    o.kind = MibObjectKind::notification;
  } else if (m == "OBJECT-GROUP" || m == "NOTIFICATION-GROUP" || m == "MODULE-COMPLIANCE" ||
             m == "AGENT-CAPABILITIES") {
    o.kind = MibObjectKind::conformance;
  } else {
    o.kind = MibObjectKind::node;
  }
  return o;
}

// The last definition of each key: open addressing over a power-of-two table
// of definition indices + 1 (0 is free). Two small arrays instead of a node
// per name: fresh memory is most of what a compilation costs.
template <class KeyOf>
class LastOfKey {
 public:
  LastOfKey(std::size_t count, KeyOf key_of) : key_of_(std::move(key_of)) {
    std::size_t size = 16;
    while (size < count * 2) size *= 2;
    slots_.assign(size, 0);
    mask_ = size - 1;
  }

  // Makes `index` the last definition of its key.
  void insert(std::size_t index) {
    const auto key = key_of_(index);
    for (std::size_t at = hash(key) & mask_;; at = (at + 1) & mask_) {
      const std::uint32_t slot = slots_[at];
      if (slot == 0 || key_of_(slot - 1) == key) {
        slots_[at] = static_cast<std::uint32_t>(index + 1);
        return;
      }
    }
  }

  template <class Key>
  std::optional<std::size_t> find(const Key& key) const {
    for (std::size_t at = hash(key) & mask_;; at = (at + 1) & mask_) {
      const std::uint32_t slot = slots_[at];
      if (slot == 0) return std::nullopt;
      if (key_of_(slot - 1) == key) return slot - 1;
    }
  }

 private:
  static std::size_t hash(std::string_view key) { return std::hash<std::string_view>{}(key); }
  static std::size_t hash(const std::pair<std::string_view, std::string_view>& key) {
    const std::size_t a = hash(key.first);
    return a ^ (hash(key.second) + 0x9e3779b97f4a7c15ull + (a << 6) + (a >> 2));
  }

  KeyOf key_of_;
  std::vector<std::uint32_t> slots_;
  std::size_t mask_ = 0;
};

// Numbers every definition. A definition is numbered from its own value; its
// parent is the last definition of that name in its own module, else the
// last of that name anywhere, else a root. Results are kept per definition
// and found without recursion, so the outcome does not depend on the order
// definitions are asked for.
class Resolver {
 public:
  Resolver(const std::vector<MibObject>& objects, const std::vector<Entry>& entries,
           const std::vector<std::uint32_t>& own_arcs)
      : objects_(objects),
        entries_(entries),
        own_arcs_(own_arcs),
        states_(entries.size()),
        by_module_(entries.size(), ModuleAndName{&objects}),
        by_name_(entries.size(), Name{&objects}) {
    pool_.reserve(entries.size() * 16);  // most OIDs are shorter; longer ones regrow it
    for (std::size_t k = 0; k < entries.size(); ++k) {
      by_module_.insert(k);
      by_name_.insert(k);
    }
    for (const OidRoot& r : oid_roots) roots_.emplace(r.name, root_arcs(r.oid));
  }

  struct Outcome {
    bool ok = false;
    UnresolvedReason reason = UnresolvedReason::undefined_parent;
    std::size_t arcs_begin = 0;  // in `arcs()`
    std::size_t arcs_size = 0;
  };

  Outcome resolve(std::size_t start) {
    // Walk up to something already known or final, then number the walked
    // definitions top down.
    stack_.clear();
    std::size_t cur = start;
    Base base;
    for (;;) {
      State& s = states_[cur];
      if (s.phase == Phase::done) {
        base = {Base::definition, cur};
        break;
      }
      if (s.phase == Phase::walking) {  // a cycle: nothing on it resolves
        base = {Base::cycle, 0};
        break;
      }
      s.phase = Phase::walking;
      stack_.push_back(cur);
      const Entry& d = entries_[cur];
      if (d.arc_out_of_range || !d.has_parent) {
        base = {Base::none, 0};
        break;
      }
      if (auto p = parent_definition(cur)) {
        cur = *p;
        continue;
      }
      auto root = roots_.find(d.parent);
      base = root == roots_.end() ? Base{Base::failed, 0} : Base{Base::root, 0, &root->second};
      break;
    }
    // The top of the stack is numbered from the base, each one below it from
    // the one above.
    for (std::size_t k = stack_.size(); k-- > 0;) {
      const std::size_t d = stack_[k];
      if (k + 1 < stack_.size()) base = {Base::definition, stack_[k + 1]};
      number(d, base);
    }
    const State& s = states_[start];
    return {s.ok, s.reason, s.arcs_begin, s.arcs_size};
  }

  /// Every numbered definition's arcs, one run each.
  std::vector<std::uint32_t>& arcs() { return pool_; }

 private:
  enum class Phase : std::uint8_t { fresh, walking, done };
  struct State {
    Phase phase = Phase::fresh;
    bool ok = false;
    UnresolvedReason reason = UnresolvedReason::undefined_parent;
    std::uint8_t steps = 0;      // at most kMaxSteps + 1
    std::uint8_t arcs_size = 0;  // at most kMaxArcs
    std::size_t arcs_begin = 0;
  };
  static_assert(kMaxSteps < 255 && kMaxArcs < 256);
  struct Base {
    enum Kind : std::uint8_t { none, root, definition, failed, cycle } kind = none;
    std::size_t definition_index = 0;
    const std::vector<std::uint32_t>* root_arcs = nullptr;
  };
  struct ModuleAndName {
    const std::vector<MibObject>* objects;
    std::pair<std::string_view, std::string_view> operator()(std::size_t k) const {
      return {(*objects)[k].module, (*objects)[k].name};
    }
  };
  struct Name {
    const std::vector<MibObject>* objects;
    std::string_view operator()(std::size_t k) const { return (*objects)[k].name; }
  };

  std::optional<std::size_t> parent_definition(std::size_t index) const {
    const std::string_view parent = entries_[index].parent;
    if (auto k = by_module_.find(std::pair<std::string_view, std::string_view>(objects_[index].module, parent)))
      return k;
    return by_name_.find(parent);
  }

  void number(std::size_t index, const Base& base) {
    State& s = states_[index];
    s.phase = Phase::done;
    const Entry& d = entries_[index];
    if (d.arc_out_of_range) return fail(s, UnresolvedReason::arc_out_of_range);
    // The parent's arcs: a root's, or a run of the pool (an offset, as the
    // pool grows below).
    const std::vector<std::uint32_t>* root = nullptr;
    std::size_t parent_begin = 0;
    std::size_t parent_size = 0;
    switch (base.kind) {
      case Base::none:
        s.steps = 0;
        break;
      case Base::root:
        s.steps = 1;
        root = base.root_arcs;
        parent_size = root->size();
        break;
      case Base::definition: {
        const State& p = states_[base.definition_index];
        // What makes the parent's OID impossible makes this one so too.
        if (!p.ok) return fail(s, p.reason);
        s.steps = static_cast<std::uint8_t>(p.steps + 1);
        parent_begin = p.arcs_begin;
        parent_size = p.arcs_size;
        break;
      }
      case Base::failed:
        return fail(s, UnresolvedReason::undefined_parent);
      case Base::cycle:
        return fail(s, UnresolvedReason::parent_cycle);
    }
    if (s.steps > kMaxSteps) return fail(s, UnresolvedReason::too_deep);
    if (parent_size + d.arcs_size > kMaxArcs) return fail(s, UnresolvedReason::too_many_arcs);
    const std::size_t begin = pool_.size();
    if (root) {
      pool_.insert(pool_.end(), root->begin(), root->end());
    } else {
      for (std::size_t k = 0; k < parent_size; ++k) pool_.push_back(pool_[parent_begin + k]);
    }
    const auto own = own_arcs_.begin() + static_cast<std::ptrdiff_t>(d.arcs_begin);
    pool_.insert(pool_.end(), own, own + d.arcs_size);
    s.ok = true;
    s.arcs_begin = begin;
    s.arcs_size = static_cast<std::uint8_t>(parent_size + d.arcs_size);
  }

  static void fail(State& s, UnresolvedReason reason) {
    s.ok = false;
    s.reason = reason;
  }

  const std::vector<MibObject>& objects_;
  const std::vector<Entry>& entries_;
  const std::vector<std::uint32_t>& own_arcs_;
  std::vector<State> states_;
  std::vector<std::size_t> stack_;
  std::vector<std::uint32_t> pool_;
  LastOfKey<ModuleAndName> by_module_;
  LastOfKey<Name> by_name_;
  std::unordered_map<std::string_view, std::vector<std::uint32_t>> roots_;
};

// Rows that augment another row take the index of the first row with an
// INDEX that their AUGMENTS chain reaches (none on a cycle or a dead end).
void settle_rows_and_columns(std::vector<MibObject>& objects, const std::vector<Entry>& entries,
                             const std::vector<Augments>& augments) {
  std::unordered_map<std::string_view, const std::vector<std::string>*> own_index;
  std::unordered_map<std::string_view, std::string_view> augmented;
  for (std::size_t k = 0; k < objects.size(); ++k)
    if (objects[k].kind == MibObjectKind::row) own_index[objects[k].name] = &objects[k].index;
  for (const Augments& a : augments) augmented[objects[a.index].name] = a.target;
  std::unordered_map<std::string_view, std::vector<std::string>> row_indexes;
  for (const auto& [name, index] : own_index) row_indexes[name] = *index;
  // The index a name leads to: its own when not empty, else the one of the
  // row it augments. Each name's answer is kept once found, so a long chain
  // is walked once, not once per row on it. nullptr: none.
  static const std::vector<std::string> none;
  std::unordered_map<std::string_view, const std::vector<std::string>*> reached;
  std::vector<std::string_view> path;
  const auto index_from = [&](std::string_view t) {
    path.clear();
    const std::vector<std::string>* found = &none;
    for (;;) {
      if (auto known = reached.find(t); known != reached.end()) {
        // A name of this walk again is a cycle without an index: none.
        if (known->second) found = known->second;
        break;
      }
      auto own = own_index.find(t);
      if (own != own_index.end() && !own->second->empty()) {
        found = own->second;
        break;
      }
      reached.emplace(t, nullptr);  // on this walk
      path.push_back(t);
      auto next = augmented.find(t);
      if (next == augmented.end()) break;
      t = next->second;
    }
    for (std::string_view p : path) reached[p] = found;
    return found;
  };
  for (const auto& [name, target] : augmented) row_indexes[name] = *index_from(target);
  for (std::size_t k = 0; k < objects.size(); ++k) {
    MibObject& o = objects[k];
    if (o.kind == MibObjectKind::scalar && row_indexes.contains(entries[k].parent)) {
      o.kind = MibObjectKind::column;
    } else if (o.kind == MibObjectKind::row) {
      if (auto it = row_indexes.find(o.name); it != row_indexes.end()) o.index = it->second;
    }
  }
}

constexpr std::size_t kStorageBlock = 32 * 1024;

}  // namespace

std::string_view MibStorage::keep(std::string_view text) {
  if (text.empty()) return {};
  if (text.size() > left_) {
    if (text.size() > kStorageBlock / 4) {
      // A long text gets a block of its own; the current one stays open.
      auto& block = blocks_.emplace_back(std::make_unique_for_overwrite<char[]>(text.size()));
      std::memcpy(block.get(), text.data(), text.size());
      return {block.get(), text.size()};
    }
    next_ = blocks_.emplace_back(std::make_unique_for_overwrite<char[]>(kStorageBlock)).get();
    left_ = kStorageBlock;
  }
  std::memcpy(next_, text.data(), text.size());
  const std::string_view kept(next_, text.size());
  next_ += text.size();
  left_ -= text.size();
  return kept;
}

std::span<const std::uint32_t> MibStorage::adopt(std::vector<std::uint32_t> arcs) {
  return arcs_.emplace_back(std::move(arcs));
}

struct MibCompiler::State {
  MibCompileOptions options;
  // Reused from file to file.
  std::vector<MibToken> tokens;
  std::vector<MibDefinition> definitions;
  std::vector<std::string_view> modules;
  std::string scratch;
  // One per definition, in reading order.
  std::vector<MibObject> objects;
  std::vector<Entry> entries;
  std::vector<Augments> augments;
  std::vector<std::uint32_t> own_arcs;
  // Parent and AUGMENTS names, needed until the end.
  MibStorage names;
  MibCompilation out;
};

MibCompiler::MibCompiler(MibCompileOptions options) : state_(std::make_unique<State>()) {
  state_->options = options;
  // Room for a definition every 512 bytes (the modules of net-snmp have one
  // every 600); a denser text regrows.
  const std::size_t definitions = options.text_bytes / 512;
  state_->objects.reserve(definitions);
  state_->entries.reserve(definitions);
}

MibCompiler::~MibCompiler() = default;

bool MibCompiler::add_file(std::string_view name, std::string_view text) {
  State& s = *state_;
  tokenize_mib(text, s.tokens);
  s.definitions.clear();
  s.modules.clear();
  scan_definitions(name, s.tokens, s.definitions, s.modules);
  s.out.modules.insert(s.out.modules.end(), s.modules.begin(), s.modules.end());
  std::optional<std::string> augments;
  for (const MibDefinition& d : s.definitions) {
    Entry e;
    if (d.parent) {
      e.has_parent = true;
      e.parent = s.names.keep(*d.parent);
    }
    e.arcs_begin = static_cast<std::uint32_t>(s.own_arcs.size());
    e.arcs_size = static_cast<std::uint32_t>(d.arcs.size());
    e.arc_out_of_range = d.arc_out_of_range;
    s.own_arcs.insert(s.own_arcs.end(), d.arcs.begin(), d.arcs.end());
    s.objects.push_back(object_fields(d, s.options.descriptions, s.out.storage, s.scratch, augments));
    if (augments) s.augments.push_back({s.entries.size(), s.names.keep(*augments)});
    s.entries.push_back(e);
  }
  return !s.modules.empty() || !s.definitions.empty();
}

MibCompilation MibCompiler::finish() {
  State& s = *state_;
  MibCompilation out = std::move(s.out);
  std::vector<MibObject>& objects = s.objects;
  Resolver resolver(objects, s.entries, s.own_arcs);
  // Everything is numbered before any object moves: the resolver finds
  // parents by the objects' names.
  for (std::size_t k = 0; k < objects.size(); ++k) resolver.resolve(k);
  const std::span<const std::uint32_t> pool = out.storage.adopt(std::move(resolver.arcs()));
  // The numbered objects (and their entries) move down over the others,
  // keeping their order.
  std::vector<Entry>& entries = s.entries;
  std::size_t kept = 0;
  std::size_t augments_kept = 0;
  auto next_augments = s.augments.begin();
  for (std::size_t k = 0; k < objects.size(); ++k) {
    const auto outcome = resolver.resolve(k);  // known by now
    const bool augments = next_augments != s.augments.end() && next_augments->index == k;
    if (augments) {
      if (outcome.ok) s.augments[augments_kept++] = {kept, next_augments->target};
      ++next_augments;
    }
    if (!outcome.ok) {
      out.unresolved.push_back({objects[k].name, objects[k].module, std::string(entries[k].parent), outcome.reason});
      continue;
    }
    MibObject& o = objects[kept];
    if (kept != k) {
      o = std::move(objects[k]);
      entries[kept] = entries[k];
    }
    ++kept;
    o.arcs = pool.subspan(outcome.arcs_begin, outcome.arcs_size);
    append_oid_text(o.arcs, s.scratch);
    o.oid = out.storage.keep(s.scratch);
  }
  objects.resize(kept);
  entries.resize(kept);
  s.augments.resize(augments_kept);
  settle_rows_and_columns(objects, entries, s.augments);

  // Sorted as indices, then put in place by swaps: objects are large, and
  // fresh memory for a sorted copy costs more than the sort.
  std::vector<std::size_t> order(objects.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return compare_objects(objects[a], objects[b]); });
  for (std::size_t k = 0; k < order.size(); ++k) {
    // order[k] is the object that belongs at k; follow the cycle through k.
    std::size_t at = k;
    while (order[at] != k) {
      std::swap(objects[at], objects[order[at]]);
      const std::size_t next = order[at];
      order[at] = at;
      at = next;
    }
    order[at] = at;
  }
  out.objects = std::move(objects);
  return out;
}

bool compare_objects(const MibObject& a, const MibObject& b) {
  const auto c = std::lexicographical_compare_three_way(a.arcs.begin(), a.arcs.end(), b.arcs.begin(), b.arcs.end());
  if (c != 0) return c < 0;
  return a.name < b.name;
}

std::string UnknownObjects::message() const {
  std::string out = "unknown object(s): ";
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (k) out += ", ";
    out += names[k];
  }
  return out;
}

std::pair<std::size_t, std::size_t> subtree_run(std::span<const MibObject> objects,
                                                std::span<const std::uint32_t> arcs) {
  const auto has_prefix = [&](const MibObject& o) {
    if (arcs.empty()) return o.arcs.empty();  // the OID "" has nothing below it
    return o.arcs.size() >= arcs.size() && std::equal(arcs.begin(), arcs.end(), o.arcs.begin());
  };
  const auto first = std::partition_point(objects.begin(), objects.end(), [&](const MibObject& o) {
    return std::lexicographical_compare(o.arcs.begin(), o.arcs.end(), arcs.begin(), arcs.end());
  });
  const auto last = std::partition_point(first, objects.end(), has_prefix);
  return {static_cast<std::size_t>(first - objects.begin()), static_cast<std::size_t>(last - objects.begin())};
}

std::expected<std::vector<const MibObject*>, UnknownObjects> select_mib_objects(const MibCompilation& compilation,
                                                                                const std::vector<std::string>& names) {
  const auto& objects = compilation.objects;
  std::vector<const MibObject*> selected;
  if (names.empty()) {
    selected.reserve(objects.size());
    for (const MibObject& o : objects) selected.push_back(&o);
    return selected;
  }
  std::unordered_map<std::string_view, std::size_t> first_of_name;
  for (std::size_t k = 0; k < objects.size(); ++k) first_of_name.try_emplace(objects[k].name, k);
  UnknownObjects unknown;
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  for (const std::string& name : names) {
    auto it = first_of_name.find(name);
    if (it == first_of_name.end()) {
      unknown.names.push_back(name);
      continue;
    }
    runs.push_back(subtree_run(objects, objects[it->second].arcs));
  }
  if (!unknown.names.empty()) return std::unexpected(std::move(unknown));
  std::sort(runs.begin(), runs.end());
  std::size_t done = 0;
  for (auto [first, last] : runs) {
    for (std::size_t k = std::max(first, done); k < last; ++k) selected.push_back(&objects[k]);
    done = std::max(done, last);
  }
  return selected;
}

}  // namespace cv::mib
