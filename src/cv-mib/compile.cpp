#include "cv-mib/compile.hpp"

#include <algorithm>
#include <charconv>
#include <unordered_map>
#include <unordered_set>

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

std::string unresolved_line(const UnresolvedMibObject& o) {
  switch (o.reason) {
    case UnresolvedReason::arc_out_of_range:
      return fmt::format("unresolved: {} ({}) has an OID arc outside 0..4294967295", o.name, o.module);
    case UnresolvedReason::too_many_arcs:
      return fmt::format("unresolved: {} ({}) has an OID of more than 128 arcs", o.name, o.module);
    case UnresolvedReason::undefined_parent:
      break;
  }
  return fmt::format("unresolved: {} ({}) is under {}, which no given file defines", o.name, o.module, o.parent);
}

namespace {

// Longest chain of parent steps from a definition, and longest OID (the SMI
// limit).
constexpr std::uint32_t kMaxSteps = 64;
constexpr std::size_t kMaxArcs = 128;

struct NameInModule {
  std::string_view module;
  std::string_view name;
  bool operator==(const NameInModule&) const = default;
};
struct NameInModuleHash {
  std::size_t operator()(const NameInModule& k) const {
    const std::size_t a = std::hash<std::string_view>{}(k.module);
    return a ^ (std::hash<std::string_view>{}(k.name) + 0x9e3779b97f4a7c15ull + (a << 6) + (a >> 2));
  }
};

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

std::string oid_text(std::span<const std::uint32_t> arcs) {
  std::string out;
  out.reserve(arcs.size() * 4);
  char buffer[16];
  for (std::size_t k = 0; k < arcs.size(); ++k) {
    if (k) out += '.';
    out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, arcs[k]).ptr);
  }
  return out;
}

std::string folded_description(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  bool pending_space = false;
  while (i < text.size()) {
    const std::size_t start = i;
    const char32_t c = core::next_code_point(text, i);
    if (core::is_white_space(c)) {
      pending_space = !out.empty();
      continue;
    }
    if (pending_space) out += ' ';
    pending_space = false;
    out.append(text.substr(start, i - start));
  }
  return out;
}

std::optional<std::string> first_quoted(std::optional<std::span<const MibToken>> clause) {
  if (!clause || clause->empty() || clause->front().kind != MibTokenKind::quoted) return std::nullopt;
  return std::string(clause->front().text);
}

// The object fields a definition's clauses give; `augments` is returned
// apart, as it is not kept in the object.
MibObject object_fields(const MibDefinition& def, std::vector<std::string>& augments) {
  MibObject o;
  o.name = def.name;
  o.module = def.module;
  if (auto syntax = find_clause(def.clauses, "SYNTAX")) o.syntax = clause_text(*syntax);
  auto access = find_clause(def.clauses, "MAX-ACCESS");
  if (!access) access = find_clause(def.clauses, "ACCESS");
  if (access && !access->empty() && access->front().kind == MibTokenKind::word)
    o.access = std::string(access->front().text);
  o.units = first_quoted(find_clause(def.clauses, "UNITS"));
  if (auto d = first_quoted(find_clause(def.clauses, "DESCRIPTION"))) o.description = folded_description(*d);
  if (auto index = find_clause(def.clauses, "INDEX")) o.index = clause_names(*index);
  augments.clear();
  if (auto a = find_clause(def.clauses, "AUGMENTS")) augments = clause_names(*a);

  const std::string_view m = def.macro;
  if (m == "OBJECT-TYPE") {
    if (o.syntax && o.syntax->starts_with("SEQUENCE OF")) o.kind = MibObjectKind::table;
    else if (!o.index.empty() || !augments.empty()) o.kind = MibObjectKind::row;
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

// Numbers every definition. A definition is numbered from its own value; its
// parent is the last definition of that name in its own module, else the
// last of that name anywhere, else a root. Results are kept per definition
// and found without recursion, so the outcome does not depend on the order
// definitions are asked for.
class Resolver {
 public:
  explicit Resolver(const std::vector<MibDefinition>& defs) : defs_(defs), states_(defs.size()) {
    by_module_.reserve(defs.size());
    by_name_.reserve(defs.size());
    for (std::size_t k = 0; k < defs.size(); ++k) {
      by_module_[{defs[k].module, defs[k].name}] = k;
      by_name_[defs[k].name] = k;
    }
    for (const OidRoot& r : oid_roots) roots_.emplace(r.name, root_arcs(r.oid));
  }

  struct Outcome {
    bool ok = false;
    UnresolvedReason reason = UnresolvedReason::undefined_parent;
    std::span<const std::uint32_t> arcs;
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
        base = {Base::failed, 0};
        break;
      }
      s.phase = Phase::walking;
      stack_.push_back(cur);
      const MibDefinition& d = defs_[cur];
      if (d.arc_out_of_range || !d.parent) {
        base = {Base::none, 0};
        break;
      }
      if (auto p = parent_definition(d)) {
        cur = *p;
        continue;
      }
      auto root = roots_.find(*d.parent);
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
    return outcome(start);
  }

 private:
  enum class Phase : std::uint8_t { fresh, walking, done };
  struct State {
    Phase phase = Phase::fresh;
    bool ok = false;
    UnresolvedReason reason = UnresolvedReason::undefined_parent;
    std::uint32_t steps = 0;
    std::size_t arcs_begin = 0;
    std::size_t arcs_size = 0;
  };
  struct Base {
    enum Kind : std::uint8_t { none, root, definition, failed } kind = none;
    std::size_t definition_index = 0;
    const std::vector<std::uint32_t>* root_arcs = nullptr;
  };

  std::optional<std::size_t> parent_definition(const MibDefinition& d) const {
    if (auto it = by_module_.find({d.module, *d.parent}); it != by_module_.end()) return it->second;
    if (auto it = by_name_.find(*d.parent); it != by_name_.end()) return it->second;
    return std::nullopt;
  }

  void number(std::size_t index, const Base& base) {
    State& s = states_[index];
    s.phase = Phase::done;
    const MibDefinition& d = defs_[index];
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
        s.steps = p.steps + 1;
        parent_begin = p.arcs_begin;
        parent_size = p.arcs_size;
        break;
      }
      case Base::failed:
        return fail(s, UnresolvedReason::undefined_parent);
    }
    if (s.steps > kMaxSteps) return fail(s, UnresolvedReason::undefined_parent);
    if (parent_size + d.arcs.size() > kMaxArcs) return fail(s, UnresolvedReason::too_many_arcs);
    const std::size_t begin = pool_.size();
    if (root) {
      pool_.insert(pool_.end(), root->begin(), root->end());
    } else {
      for (std::size_t k = 0; k < parent_size; ++k) pool_.push_back(pool_[parent_begin + k]);
    }
    pool_.insert(pool_.end(), d.arcs.begin(), d.arcs.end());
    s.ok = true;
    s.arcs_begin = begin;
    s.arcs_size = parent_size + d.arcs.size();
  }

  static void fail(State& s, UnresolvedReason reason) {
    s.ok = false;
    s.reason = reason;
  }

  Outcome outcome(std::size_t index) const {
    const State& s = states_[index];
    if (!s.ok) return {false, s.reason, {}};
    return {true, s.reason, std::span<const std::uint32_t>(pool_).subspan(s.arcs_begin, s.arcs_size)};
  }

  const std::vector<MibDefinition>& defs_;
  std::vector<State> states_;
  std::vector<std::size_t> stack_;
  std::vector<std::uint32_t> pool_;
  std::unordered_map<NameInModule, std::size_t, NameInModuleHash> by_module_;
  std::unordered_map<std::string_view, std::size_t> by_name_;
  std::unordered_map<std::string_view, std::vector<std::uint32_t>> roots_;
};

// Rows that augment another row take the index of the first row with an
// INDEX that their AUGMENTS chain reaches (none on a cycle or a dead end).
void settle_rows_and_columns(std::vector<MibObject>& objects, const std::vector<std::string_view>& parents,
                             const std::vector<std::vector<std::string>>& augments) {
  std::unordered_map<std::string_view, const std::vector<std::string>*> own_index;
  std::unordered_map<std::string_view, std::string_view> augmented;
  for (std::size_t k = 0; k < objects.size(); ++k) {
    if (objects[k].kind == MibObjectKind::row) own_index[objects[k].name] = &objects[k].index;
    if (!augments[k].empty()) augmented[objects[k].name] = augments[k].front();
  }
  std::unordered_map<std::string_view, std::vector<std::string>> row_indexes;
  for (const auto& [name, index] : own_index) row_indexes[name] = *index;
  for (const auto& [name, target] : augmented) {
    std::unordered_set<std::string_view> seen{name};
    std::string_view t = target;
    std::vector<std::string> index;
    for (;;) {
      auto own = own_index.find(t);
      if (own != own_index.end() && !own->second->empty()) {
        index = *own->second;
        break;
      }
      auto next = augmented.find(t);
      if (next == augmented.end() || !seen.insert(t).second) break;
      t = next->second;
    }
    row_indexes[name] = std::move(index);
  }
  for (std::size_t k = 0; k < objects.size(); ++k) {
    MibObject& o = objects[k];
    if (o.kind == MibObjectKind::scalar && row_indexes.contains(parents[k])) {
      o.kind = MibObjectKind::column;
    } else if (o.kind == MibObjectKind::row) {
      if (auto it = row_indexes.find(o.name); it != row_indexes.end()) o.index = it->second;
    }
  }
}

}  // namespace

MibCompilation parse_mib_modules(std::span<const MibFile> files) {
  std::vector<std::vector<MibToken>> tokens;
  tokens.reserve(files.size());
  std::vector<MibDefinition> defs;
  std::vector<std::string_view> modules;
  for (const MibFile& f : files) {
    tokens.push_back(tokenize_mib(f.text));
    scan_definitions(f.name, tokens.back(), defs, modules);
  }

  MibCompilation out;
  out.modules.assign(modules.begin(), modules.end());
  Resolver resolver(defs);
  std::vector<MibObject> objects;
  std::vector<std::string_view> parents;
  std::vector<std::vector<std::string>> augments;
  std::vector<std::string> object_augments;
  for (std::size_t k = 0; k < defs.size(); ++k) {
    const MibDefinition& d = defs[k];
    const auto outcome = resolver.resolve(k);
    if (!outcome.ok) {
      out.unresolved.push_back({std::string(d.name), std::string(d.module), std::string(d.parent.value_or("")),
                                outcome.reason});
      continue;
    }
    MibObject o = object_fields(d, object_augments);
    o.arcs.assign(outcome.arcs.begin(), outcome.arcs.end());
    o.oid = oid_text(o.arcs);
    objects.push_back(std::move(o));
    parents.push_back(d.parent.value_or(""));
    augments.push_back(object_augments);
  }
  settle_rows_and_columns(objects, parents, augments);

  std::vector<std::size_t> order(objects.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return compare_objects(objects[a], objects[b]); });
  out.objects.reserve(objects.size());
  for (std::size_t k : order) out.objects.push_back(std::move(objects[k]));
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

bool in_selection(std::span<const MibObject* const> requested, const MibObject& object) {
  for (const MibObject* r : requested) {
    if (r->arcs.empty() ? object.arcs.empty()
                        : object.arcs.size() >= r->arcs.size() &&
                              std::equal(r->arcs.begin(), r->arcs.end(), object.arcs.begin()))
      return true;
  }
  return false;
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
