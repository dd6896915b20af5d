/*
 * Turns chosen MIB objects into TOML field and table blocks for SNMP polling options.
 * render_snmp_options maps each requested name to its object and reduces nodes, rows and columns
 * to two things: a list of scalars and a map from table name to the columns wanted. It then writes
 * every scalar first and every table after, in name order, and each field goes through
 * write_snmp_field. Values and keys pass through quote_string, and comment text passes through
 * without_control_characters, so no MIB text can end a TOML string or comment line early.
 * subtree_run supplies the index range of the objects under an OID prefix.
 */
#include "cv-mib/snmp_options.hpp"

#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>

#include <fmt/format.h>

#include "cv-core/json_text.hpp"
#include "cv-core/text.hpp"

namespace cv::mib {

std::string quote_string(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  core::append_json_string(out, text);
  // JSON lets DEL stand as it is; a TOML basic string does not. In UTF-8 the
  // byte 0x7F is never part of another character.
  if (out.find('\x7f') == std::string::npos) return out;
  std::string escaped;
  escaped.reserve(out.size() + 8);
  for (char c : out) {
    if (c == '\x7f') escaped += "\\u007f";
    else escaped += c;
  }
  return escaped;
}

std::string without_control_characters(std::string_view text) {
  std::string scratch;
  return std::string(without_control_characters(text, scratch));
}

// The result views either `text` or `scratch`, so the caller must keep both alive while using it.
// Scanning starts at the first position that could need a change. When there is none, nothing is
// copied.
std::string_view without_control_characters(std::string_view text, std::string& scratch) {
  // Most texts hold none.
  const std::size_t first = core::first_control_candidate(text);
  if (first == text.size()) return text;
  std::string& out = scratch;
  out.assign(text);
  // out.size() is read again on each pass because the two-byte case shrinks the string. Example:
  // "c\xc2\x85d" becomes "c d" and the loop goes on at 'd'.
  for (std::size_t i = first; i < out.size(); ++i) {
    const auto c = static_cast<unsigned char>(out[i]);
    // ASCII controls and DEL are replaced in place, so the length stays the same.
    if (c < 0x20 || c == 0x7F) {
      out[i] = ' ';
    } else if (c == 0xC2 && i + 1 < out.size() && static_cast<unsigned char>(out[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(out[i + 1]) <= 0x9F) {
      // U+0080-U+009F: two bytes become one space.
      out.replace(i, 2, " ");
    }
  }
  return out;
}

void write_snmp_field(std::string& out, std::string_view header, const MibObject& object, bool scalar, bool column) {
  out += header;
  out += "\nname = ";
  out += quote_string(object.name);
  out += "\noid = ";
  // A scalar's value lives at instance 0, so ".0" follows its OID; columns keep the bare OID.
  out += quote_string(scalar ? std::string(object.oid) + ".0" : std::string(object.oid));
  out += '\n';
  // The type's first word ends at a space or '(': "DisplayString (SIZE (0..255))" gives
  // "DisplayString". With no syntax it stays empty and matches no case below.
  std::string_view first_word;
  if (object.syntax) {
    first_word = *object.syntax;
    first_word = first_word.substr(0, first_word.find_first_of(" ("));
  }
  // Only columns become tags, so a DisplayString scalar gets no is_tag line.
  if (column && (first_word == "DisplayString" || first_word == "SnmpAdminString")) out += "is_tag = true\n";
  if (first_word == "IpAddress") out += "conversion = \"ipaddr\"\n";
  else if (first_word == "MacAddress" || first_word == "PhysAddress") out += "conversion = \"hwaddr\"\n";
  std::string notes;
  // Syntax and units share one comment line, for example "TimeTicks; units: seconds".
  if (object.syntax && !object.syntax->empty()) notes = *object.syntax;
  if (object.units) {
    if (!notes.empty()) notes += "; ";
    notes += "units: ";
    notes += *object.units;
  }
  if (!notes.empty()) {
    out += "# ";
    out += without_control_characters(notes);
    out += '\n';
  }
  out += '\n';
}

namespace {

// An object without an access clause counts as readable.
bool readable(const MibObject& o) { return !o.access || (*o.access != "not-accessible" && *o.access != "accessible-for-notify"); }

// The first table of the list whose OID is the object's or prefixes it.
const MibObject* table_above(std::span<const MibObject> objects, const MibObject& object) {
  // Prefix lengths run from shortest to longest, so the table nearest the root wins. The empty
  // prefix is tried only for an object whose own arcs are empty.
  const std::size_t from = object.arcs.empty() ? 0 : 1;
  for (std::size_t len = from; len <= object.arcs.size(); ++len) {
    const std::span<const std::uint32_t> prefix(object.arcs.data(), len);
    auto [first, last] = subtree_run(objects, prefix);
    // Only the leading entries of the run whose arc count equals len are checked, that is, objects
    // at exactly this OID. The scan stops at the first longer one.
    for (std::size_t k = first; k < last && objects[k].arcs.size() == len; ++k)
      if (objects[k].kind == MibObjectKind::table) return &objects[k];
  }
  return nullptr;
}

}  // namespace

std::expected<std::string, UnknownObjects> render_snmp_options(const MibCompilation& compilation,
                                                               const std::vector<std::string>& names,
                                                               std::string_view instance) {
  const std::span<const MibObject> objects = compilation.objects;
  std::unordered_map<std::string_view, const MibObject*> by_name;
  by_name.reserve(objects.size());
  // If two objects share a name, the later one in the list is the one kept.
  for (const MibObject& o : objects) by_name[o.name] = &o;
  UnknownObjects unknown;
  for (const std::string& name : names)
    if (!by_name.contains(name)) unknown.names.push_back(name);
  // Nothing is written while any name is unknown; all of them are reported, in request order.
  if (!unknown.names.empty()) return std::unexpected(std::move(unknown));

  // An empty set stands for every column of the table.
  std::map<std::string, std::set<std::string>, std::less<>> table_columns;
  std::vector<const MibObject*> scalars;
  for (const std::string& name : names) {
    const MibObject& o = *by_name.at(name);
    switch (o.kind) {
      case MibObjectKind::node: {
        // A node adds every table beneath it whole, plus only its readable scalars; rows and
        // columns under it are reached through their tables.
        auto [first, last] = subtree_run(objects, o.arcs);
        for (std::size_t k = first; k < last; ++k) {
          const MibObject& below = objects[k];
          if (below.kind == MibObjectKind::table) table_columns[below.name].clear();
          else if (below.kind == MibObjectKind::scalar && readable(below)) scalars.push_back(&below);
        }
        break;
      }
      case MibObjectKind::scalar:
        // A scalar named directly is added without the access check.
        scalars.push_back(&o);
        break;
      case MibObjectKind::table:
        table_columns[o.name].clear();
        break;
      case MibObjectKind::row:
        // A row or column with no table above it adds nothing.
        if (const MibObject* table = table_above(objects, o)) table_columns[table->name].clear();
        break;
      case MibObjectKind::column:
        if (const MibObject* table = table_above(objects, o)) table_columns[table->name].insert(o.name);
        break;
      case MibObjectKind::notification:
      case MibObjectKind::conformance:
        break;
    }
  }

  // The quoted instance keeps dots inside one key: inputs.snmp becomes "inputs.snmp" rather than
  // two nested keys.
  const std::string key = quote_string(instance);
  const std::string field_header = fmt::format("[[spec.instances.{}.options.field]]", key);
  const std::string column_header = fmt::format("[[spec.instances.{}.options.table.field]]", key);
  std::string out;
  // Views into object names, which live in the compilation. The set keeps a scalar that was named
  // twice, or named and also reached through a node, to one block.
  std::set<std::string_view> written;
  for (const MibObject* s : scalars)
    if (written.insert(s->name).second) write_snmp_field(out, field_header, *s, true, false);
  // Each table's header is written even when every column in its set is unreadable.
  for (const auto& [name, columns] : table_columns) {
    const MibObject& table = *by_name.at(name);
    fmt::format_to(std::back_inserter(out), "[[spec.instances.{}.options.table]]\nname = {}\noid = {}\nindex_as_tag = true\n\n",
                   key, quote_string(name), quote_string(table.oid));
    auto [first, last] = subtree_run(objects, table.arcs);
    for (std::size_t k = first; k < last; ++k) {
      const MibObject& c = objects[k];
      if (c.kind == MibObjectKind::column && readable(c) && (columns.empty() || columns.contains(c.name)))
        write_snmp_field(out, column_header, c, false, true);
    }
  }
  return out;
}

}  // namespace cv::mib
