/*
 * Holds the functions of the stable PromQL language as one constexpr table sorted by name, and
 * answers lookups against it. Argument signatures are small static arrays shared by many entries;
 * each Function views one of them through a span, so they must outlive the table. find_function
 * binary-searches the table by exact name. is_experimental_function scans a separate list of names
 * that are absent from the table. The static_assert makes the sort order a compile-time rule, so
 * an entry added out of place fails the build instead of making lookups miss.
 */
#include "cv-spec/promql/functions.hpp"

#include <algorithm>
#include <array>

namespace cv::spec::promql {

namespace {

using enum ValueType;

// Argument signatures shared by the table entries, listed in argument order. They are constexpr
// namespace-scope arrays, so the spans taken from them stay valid for the whole program. none is
// the empty signature used by pi and time, which take no arguments.
constexpr std::array<ValueType, 0> none{};
constexpr std::array v{Vector};
constexpr std::array m{Matrix};
constexpr std::array s{Scalar};
constexpr std::array vs{Vector, Scalar};
constexpr std::array vss{Vector, Scalar, Scalar};
constexpr std::array ms{Matrix, Scalar};
constexpr std::array sm{Scalar, Matrix};
constexpr std::array sv{Scalar, Vector};
constexpr std::array ssv{Scalar, Scalar, Vector};
constexpr std::array v4s{Vector, String, String, String, String};
constexpr std::array v3s{Vector, String, String, String};

// Sorted by name for the binary search below.
constexpr std::array functions = {
    Function{"abs", v},
    Function{"absent", v},
    Function{"absent_over_time", m},
    Function{"acos", v},
    Function{"acosh", v},
    Function{"asin", v},
    Function{"asinh", v},
    Function{"atan", v},
    Function{"atanh", v},
    Function{"avg_over_time", m},
    Function{"ceil", v},
    Function{"changes", m},
    Function{"clamp", vss},
    Function{"clamp_max", vs},
    Function{"clamp_min", vs},
    Function{"cos", v},
    Function{"cosh", v},
    Function{"count_over_time", m},
    Function{"day_of_month", v, 1},
    Function{"day_of_week", v, 1},
    Function{"day_of_year", v, 1},
    Function{"days_in_month", v, 1},
    Function{"deg", v},
    Function{"delta", m},
    Function{"deriv", m},
    Function{"exp", v},
    Function{"floor", v},
    Function{"histogram_avg", v},
    Function{"histogram_count", v},
    Function{"histogram_fraction", ssv},
    Function{"histogram_quantile", sv},
    Function{"histogram_stddev", v},
    Function{"histogram_stdvar", v},
    Function{"histogram_sum", v},
    Function{"hour", v, 1},
    Function{"idelta", m},
    Function{"increase", m},
    Function{"irate", m},
    Function{"label_join", v3s, -1},
    Function{"label_replace", v4s},
    Function{"last_over_time", m},
    Function{"ln", v},
    Function{"log10", v},
    Function{"log2", v},
    Function{"max_over_time", m},
    Function{"min_over_time", m},
    Function{"minute", v, 1},
    Function{"month", v, 1},
    Function{"pi", none, 0, Scalar},
    Function{"predict_linear", ms},
    Function{"present_over_time", m},
    Function{"quantile_over_time", sm},
    Function{"rad", v},
    Function{"rate", m},
    Function{"resets", m},
    Function{"round", vs, 1},
    Function{"scalar", v, 0, Scalar},
    Function{"sgn", v},
    Function{"sin", v},
    Function{"sinh", v},
    Function{"sort", v},
    Function{"sort_desc", v},
    Function{"sqrt", v},
    Function{"stddev_over_time", m},
    Function{"stdvar_over_time", m},
    Function{"sum_over_time", m},
    Function{"tan", v},
    Function{"tanh", v},
    Function{"time", none, 0, Scalar},
    Function{"timestamp", v},
    Function{"vector", s},
    Function{"year", v, 1},
};

// These names have no table entry, so find_function returns nullptr for them. Callers can still
// tell them apart from unknown names through is_experimental_function, which scans this list
// linearly.
constexpr std::array<std::string_view, 10> experimental = {
    "double_exponential_smoothing", "first_over_time",      "info",
    "mad_over_time",                "sort_by_label",        "sort_by_label_desc",
    "ts_of_first_over_time",        "ts_of_last_over_time", "ts_of_max_over_time",
    "ts_of_min_over_time",
};

// The lower_bound in find_function is only correct on a table sorted by name.
static_assert(std::ranges::is_sorted(functions, {}, &Function::name));

}  // namespace

// The switch covers all four enumerators. The final return is reached only for a value outside
// them, and it yields "scalar".
std::string_view type_name(ValueType type) {
  switch (type) {
    case Scalar: return "scalar";
    case Vector: return "instant vector";
    case Matrix: return "range vector";
    case String: return "string";
  }
  return "scalar";
}

const Function* find_function(std::string_view name) {
  // lower_bound gives the first entry whose name is not less than the key, so a prefix lands on a
  // longer name. The equality test rejects that case, e.g. "clam" lands on "clamp" and yields
  // nullptr.
  const auto it = std::ranges::lower_bound(functions, name, {}, &Function::name);
  return it != functions.end() && it->name == name ? &*it : nullptr;
}

bool is_experimental_function(std::string_view name) {
  return std::ranges::find(experimental, name) != experimental.end();
}

}  // namespace cv::spec::promql
