// The few ICU functions corvctl calls, from libicuuc loaded on first use
// (see shared_library.hpp). ICU's headers give the types and constants.
#pragma once

#include <unicode/uchar.h>
#include <unicode/uidna.h>
#include <unicode/ustring.h>

namespace cv::core {

struct IcuApi {
  decltype(&::u_charType) char_type;
  decltype(&::u_hasBinaryProperty) has_binary_property;
  decltype(&::u_getIntPropertyValue) int_property_value;
  decltype(&::u_strFromUTF8WithSub) str_from_utf8_with_sub;
  decltype(&::u_strToUpper) str_to_upper;
  decltype(&::u_strToLower) str_to_lower;
  decltype(&::u_strToUTF8) str_to_utf8;
  decltype(&::uidna_openUTS46) idna_open_uts46;
  decltype(&::uidna_nameToASCII_UTF8) idna_name_to_ascii_utf8;
};

/// The table, loaded once per process; a library that cannot be loaded ends
/// the process (exit_for_missing_library).
const IcuApi& icu();

}  // namespace cv::core
