// Entries of a map whose list or set holds more than one element: the same
// replacement made in several files, or a field seen with several types.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace cv::commands {

/// The entries whose list (or set) holds at least two elements, key order.
template <class Map>
std::vector<std::pair<const typename Map::key_type*, const typename Map::mapped_type*>> repeated_entries(
    const Map& map) {
  std::vector<std::pair<const typename Map::key_type*, const typename Map::mapped_type*>> out;
  for (const auto& [k, v] : map)
    if (v.size() >= 2) out.emplace_back(&k, &v);
  return out;
}

/// A replacement of a diff: removed lines and added lines.
using Replacement = std::pair<std::vector<std::string>, std::vector<std::string>>;
using ReplacementIndex = std::map<Replacement, std::set<std::string>>;
using FieldTypeMap = std::map<std::string, std::set<std::string>>;

inline auto repeated_replacements(const ReplacementIndex& index) { return repeated_entries(index); }
inline auto type_conflict_entries(const FieldTypeMap& types) { return repeated_entries(types); }

}  // namespace cv::commands
