// The functions of the stable PromQL language as one table: argument types,
// how many further arguments they take and what they return.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace cv::spec::promql {

enum class ValueType : std::uint8_t { Scalar, Vector, Matrix, String };

/// "scalar", "instant vector", "range vector", "string".
std::string_view type_name(ValueType type);

struct Function {
  std::string_view name;
  std::span<const ValueType> args;
  /// 0: exactly args; 1: the last argument may be left out; -1: the last
  /// argument may also repeat without end.
  int variadic = 0;
  ValueType result = ValueType::Vector;
};

/// The function of that exact name, or nullptr.
const Function* find_function(std::string_view name);

/// Whether the name is one of the experimental functions, which the stable
/// language does not have.
bool is_experimental_function(std::string_view name);

}  // namespace cv::spec::promql
