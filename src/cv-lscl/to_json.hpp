// Logstash values as JSON values: the options of a plugin, with repeated
// attributes merged, and hash literals as key-ordered objects.
#pragma once

#include <vector>

#include "cv-core/json_text.hpp"
#include "cv-lscl/value.hpp"

namespace cv::lscl {

/// The flags every conversion passes on unchanged: `escapes` resolves
/// backslash pairs of quoted strings; `bareword_booleans` reads the bare
/// words true and false as booleans.
struct ConvertFlags {
  bool escapes = false;
  bool bareword_booleans = true;
};

/// One value as JSON; never fails. Numbers become integers when they are an
/// integer in the signed 64-bit range (base 8 with a leading zero: 010 is
/// 8), else finite floats (an integer beyond the range is the nearest one),
/// else their text.
core::Json lscl_value_to_json(const LsclValue& value, ConvertFlags flags);
/// A hash literal as an object ordered by key bytes; of equal keys the one
/// written last wins. Number and bareword keys keep their text, quoted keys
/// are unescaped.
core::Json lscl_hash_to_json(const LsclHash& entries, ConvertFlags flags);
/// A plugin's attributes as an options object; repeated names are merged
/// with `merge_option_values`.
core::Json lscl_attributes_to_options(const std::vector<LsclAttribute>& attributes, ConvertFlags flags);
/// The value of an option given twice: arrays collect, objects merge key by
/// key, an equal scalar stays once, anything else becomes [earlier, later].
core::Json merge_option_values(core::Json earlier, core::Json later);

}  // namespace cv::lscl
