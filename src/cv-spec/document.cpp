/*
 * Turns spec file text into a checked document. parse_spec_text parses TOML within a byte limit
 * and turns a parse error's offset into a line number. spec_value_of then converts the TOML tree
 * into a SpecValue under depth, total-key and string-size limits. read_spec_document checks the
 * top-level keys and reads the metadata and the kind's body. A table of reader and writer
 * functions, one row per SpecBody alternative, dispatches body reads by kind and body writes by
 * variant index; spec_to_json writes the four top-level keys back.
 */
#include "cv-spec/document.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <vector>

#include <fmt/format.h>

#include "cv-core/text.hpp"

namespace cv::spec {

using cv::core::fail;
using cv::core::failf;
namespace toml = cv::core::toml;

namespace {

// A text error with no line, for limits checked before parsing.
std::unexpected<SpecTextError> text_error(std::string message) {
  return std::unexpected(SpecTextError{std::move(message), std::nullopt});
}

}  // namespace

namespace {

// The value tree of a parse within the limits. Each value is built in its
// place in the tree (no returned values moved up the levels); the first
// fault ends the walk and stays in `error`.
class Converter {
 public:
  bool table(const toml::Table& table, std::uint32_t depth, SpecValue& out) {
    // depth counts nested tables and arrays from 0 at the root; going past max_spec_depth fails
    // before any entry is read.
    if (depth > max_spec_depth) return fail(fmt::format("nesting deeper than {}", max_spec_depth));
    // Most tables are small: their entries are sorted in place on the stack.
    constexpr std::size_t kOnStack = 32;
    // The entries are pointers into the TOML table, so no entry is copied while sorting.
    std::array<const toml::Entry*, kOnStack> small;
    std::vector<const toml::Entry*> large;
    std::span<const toml::Entry*> entries;
    if (table.size() <= kOnStack) {
      entries = std::span(small.data(), table.size());
    } else {
      large.resize(table.size());
      entries = large;
    }
    std::size_t i = 0;
    for (const auto& e : table) entries[i++] = &e;
    // The end hints below are exact only if JsonKeyLess orders keys as the object does.
    std::sort(entries.begin(), entries.end(),
              [](const auto* a, const auto* b) { return cv::core::JsonKeyLess()(a->key, b->key); });
    out = SpecValue::object();
    // The keys come sorted and distinct: each goes at the object's end, with
    // no search.
    auto& members = out.get_ref<SpecValue::object_t&>();
    for (const auto* e : entries) {
      // key_count_ lives for the whole conversion, so the limit caps the total number of keys in
      // the file, not per table.
      if (key_count_++ >= max_spec_keys) return fail(fmt::format("more than {} keys", max_spec_keys));
      auto member = members.emplace_hint(members.end(), e->key, SpecValue());
      // The value is built inside its member; a false return leaves the object partly filled and
      // ends the walk.
      if (!value(e->value, depth + 1, member->second)) return false;
    }
    return true;
  }

  bool value(const toml::Value& value, std::uint32_t depth, SpecValue& out) {
    if (depth > max_spec_depth) return fail(fmt::format("nesting deeper than {}", max_spec_depth));
    switch (value.type()) {
      case toml::Type::string: {
        const std::string& s = value.as_string();
        // The limit counts bytes, not characters.
        if (s.size() > max_spec_string_bytes)
          return fail(fmt::format("string of {} bytes, the limit is {}", s.size(), max_spec_string_bytes));
        out = s;
        return true;
      }
      case toml::Type::integer:
        out = value.as_integer();
        return true;
      case toml::Type::floating: {
        const double d = value.as_float();
        // JSON has no NaN or infinity, so such floats are refused.
        if (!std::isfinite(d)) return fail("nan and inf are not allowed");
        out = d;
        return true;
      }
      case toml::Type::boolean:
        out = value.as_boolean();
        return true;
      case toml::Type::datetime:
        // The message shows the datetime text so the user sees what to put in quotes.
        return fail(
            fmt::format("datetime {} is not supported; quote it as a string", toml::datetime_text(value.as_datetime())));
      case toml::Type::array: {
        const toml::Array& items = value.as_array();
        out = SpecValue::array();
        auto& array = out.get_ref<SpecValue::array_t&>();
        // Reserved up front so the array grows once; each item is then built in its own slot.
        array.reserve(items.size());
        for (const auto& item : items)
          if (!this->value(item, depth + 1, array.emplace_back())) return false;
        return true;
      }
      case toml::Type::table:
        return table(value.as_table(), depth, out);
    }
    // Reached only for a type outside the cases above.
    return fail("unknown TOML value");
  }

  SpecTextError& error() { return error_; }

 private:
  bool fail(std::string message) {
    error_ = SpecTextError{std::move(message), std::nullopt};
    return false;
  }

  std::uint32_t key_count_ = 0;
  SpecTextError error_;
};

}  // namespace

std::expected<cv::core::toml::Document, SpecTextError> parse_spec_text(std::string_view text) {
  if (text.size() > max_spec_file_bytes)
    return text_error(fmt::format("file is {} bytes, the limit is {}", text.size(), max_spec_file_bytes));
  auto doc = toml::parse(text);
  if (!doc) {
    const std::size_t end = std::min(doc.error().offset, text.size());
    const auto line = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(end), '\n');
    return std::unexpected(SpecTextError{doc.error().message, static_cast<std::uint32_t>(line)});
  }
  return std::move(*doc);
}

std::expected<SpecValue, SpecTextError> spec_value_of(const cv::core::toml::Document& doc) {
  Converter converter;
  SpecValue out;
  if (!converter.table(doc.root, 0, out)) return std::unexpected(std::move(converter.error()));
  return out;
}

std::expected<SpecValue, SpecTextError> load_spec_text(std::string_view text) {
  auto doc = parse_spec_text(text);
  if (!doc) return std::unexpected(std::move(doc).error());
  return spec_value_of(*doc);
}

namespace {

static_assert(std::variant_size_v<SpecBody> == cv::core::all_spec_kinds.size());

// One row per kind: its reader and writer, chosen by the object's type.
struct BodyRow {
  cv::core::Result<SpecBody> (*read)(std::string_view name, const SpecValue& spec);
  SpecValue (*to_json)(const SpecBody& body);
};

template <class T>
cv::core::Result<T> read_body(std::string_view name, const SpecValue& spec) {
  // Four kinds have their own readers, and only the settings reader takes the name; every other
  // kind goes through the typed record reader.
  if constexpr (std::is_same_v<T, Layer>) return read_layer(spec);
  else if constexpr (std::is_same_v<T, Route>) return read_route(spec);
  else if constexpr (std::is_same_v<T, Template>) return read_template(spec);
  else if constexpr (std::is_same_v<T, Settings>) return read_settings(name, spec);
  else return read_typed_value<T>(spec);
}

template <class T>
SpecValue body_json(const T& body) {
  if constexpr (std::is_same_v<T, Layer>) return layer_to_json(body);
  else if constexpr (std::is_same_v<T, Route>) return route_to_json(body);
  else if constexpr (std::is_same_v<T, Template>) return template_to_json(body);
  else if constexpr (std::is_same_v<T, Settings>) return settings_to_json(body);
  else return typed_to_json(body);
}

template <std::size_t I>
BodyRow body_row() {
  using T = std::variant_alternative_t<I, SpecBody>;
  return BodyRow{
      [](std::string_view name, const SpecValue& spec) -> cv::core::Result<SpecBody> {
        // Stores the body at index I, so the variant's index picks this same row when the body is
        // written back.
        return SpecBody(std::in_place_index<I>, CV_TRY(read_body<T>(name, spec)));
      },
      [](const SpecBody& body) { return body_json(std::get<I>(body)); },
  };
}

template <std::size_t... I>
std::array<BodyRow, sizeof...(I)> body_rows(std::index_sequence<I...>) {
  return {body_row<I>()...};
}

const std::array<BodyRow, std::variant_size_v<SpecBody>>& rows() {
  static const auto table = body_rows(std::make_index_sequence<std::variant_size_v<SpecBody>>());
  return table;
}

}  // namespace

cv::core::Result<SpecBody> read_spec_body(cv::core::SpecKind kind, std::string_view name, const SpecValue& spec) {
  return rows()[static_cast<std::size_t>(kind)].read(name, spec);
}

// Dispatches on the active alternative, so each body goes to its own writer.
SpecValue spec_body_to_json(const SpecBody& body) { return rows()[body.index()].to_json(body); }

SpecValue spec_to_json(const SpecDocument& document) {
  SpecValue out = SpecValue::object();
  out["apiVersion"] = "v1";
  out["kind"] = std::string(cv::core::spec_kind_text(document.kind));
  out["metadata"] = metadata_to_json(document.metadata);
  out["spec"] = spec_body_to_json(document.body);
  return out;
}

cv::core::Result<SpecDocument> read_spec_document(const SpecValue& value) {
  if (!value.is_object()) return fail("document must be a table");
  // Unknown keys are refused before anything else is checked, so an unknown key is reported ahead
  // of a missing one.
  for (const auto& [key, _] : value.items())
    if (key != "apiVersion" && key != "kind" && key != "metadata" && key != "spec")
      return fail("unknown top-level key " + cv::core::quote_text(key));
  const auto api = value.find("apiVersion");
  if (api == value.end() || !api->is_string()) return fail("missing apiVersion");
  // Only "v1" is accepted; the error quotes both the found text and the expected one.
  if (api->get_ref<const std::string&>() != "v1")
    return failf("unsupported apiVersion {}, expected {}", cv::core::quote_text(api->get_ref<const std::string&>()),
                 cv::core::quote_text("v1"));
  const auto kind_value = value.find("kind");
  if (kind_value == value.end() || !kind_value->is_string()) return fail("missing kind");
  // An unknown kind text fails with parse_spec_kind's own message.
  const cv::core::SpecKind kind = CV_TRY(cv::core::parse_spec_kind(kind_value->get_ref<const std::string&>()));
  const auto meta_value = value.find("metadata");
  if (meta_value == value.end()) return fail("missing [metadata]");
  auto metadata = read_metadata(*meta_value);
  // Errors from metadata and spec get a prefix naming the part that failed.
  if (!metadata) return fail("metadata: " + metadata.error().message());
  const auto spec_value = value.find("spec");
  // A document without spec is read as if its spec were an empty table; the body reader decides
  // whether that is enough.
  static const SpecValue no_spec = SpecValue::object();
  // The metadata name is passed on; only the settings reader uses it.
  auto body = read_spec_body(kind, metadata->name, spec_value == value.end() ? no_spec : *spec_value);
  if (!body) return fail("spec: " + body.error().message());
  return SpecDocument{kind, std::move(*metadata), std::move(*body)};
}

}  // namespace cv::spec
