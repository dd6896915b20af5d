/*
 * Reads and writes Settings by name through a table with one row per variant alternative. Each row
 * holds the reader and writer for the alternative at the same index. read_settings finds the
 * name's position in settings_names and uses that row. settings_to_json uses the held
 * alternative's index. Name order therefore has to follow the variant's alternative order.
 */
#include "cv-spec/settings.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "cv-core/text.hpp"

namespace cv::spec {

namespace {

// Plain function pointers, filled from captureless lambdas, so the table needs no allocation.
struct SettingsRow {
  cv::core::Result<Settings> (*read)(const SpecValue& spec);
  SpecValue (*to_json)(const Settings& settings);
};

template <std::size_t I>
SettingsRow settings_row() {
  using T = std::variant_alternative_t<I, Settings>;
  SettingsRow row;
  row.read = [](const SpecValue& spec) -> cv::core::Result<Settings> {
    return Settings(std::in_place_index<I>, CV_TRY(read_typed_value<T>(spec)));
  };
  row.to_json = [](const Settings& settings) { return typed_to_json(std::get<I>(settings)); };
  return row;
}

template <std::size_t... I>
std::array<SettingsRow, sizeof...(I)> settings_rows(std::index_sequence<I...>) {
  return {settings_row<I>()...};
}

const std::array<SettingsRow, std::variant_size_v<Settings>>& rows() {
  // The table is built once, on first use.
  static const auto table = settings_rows(std::make_index_sequence<std::variant_size_v<Settings>>());
  return table;
}

}  // namespace

// Only the count is checked here; the pairing of names to alternatives depends on both lists
// keeping the same order.
static_assert(std::variant_size_v<Settings> == settings_names.size());

// Exact, case-sensitive match. For example, "vector" is at position 2 and reads VectorSettings. An
// unknown name fails and lists every accepted name.
cv::core::Result<Settings> read_settings(std::string_view name, const SpecValue& spec) {
  for (std::size_t i = 0; i < settings_names.size(); ++i)
    if (settings_names[i] == name) return rows()[i].read(spec);
  return cv::core::failf("unknown Settings object {}; expected one of {}", cv::core::quote_text(name),
                         fmt::join(settings_names, ", "));
}

SpecValue settings_to_json(const Settings& settings) { return rows()[settings.index()].to_json(settings); }

}  // namespace cv::spec
