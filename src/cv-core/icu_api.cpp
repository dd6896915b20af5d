#include "cv-core/icu_api.hpp"

#include "cv-core/shared_library.hpp"

// ICU's exported names carry its major version ("u_charType_72"); its
// headers rename every function to them, and these stringize the renamed
// name.
#define CV_ICU_NAME_TEXT(name) #name
#define CV_ICU_NAME(name) CV_ICU_NAME_TEXT(name)

namespace cv::core {

namespace {

IcuApi load_icu() {
  SharedLibrary lib("libicuuc.so." U_ICU_VERSION_SHORT);
  IcuApi api{};
  lib.bind(api.char_type, CV_ICU_NAME(u_charType));
  lib.bind(api.has_binary_property, CV_ICU_NAME(u_hasBinaryProperty));
  lib.bind(api.int_property_value, CV_ICU_NAME(u_getIntPropertyValue));
  lib.bind(api.str_from_utf8_with_sub, CV_ICU_NAME(u_strFromUTF8WithSub));
  lib.bind(api.str_to_upper, CV_ICU_NAME(u_strToUpper));
  lib.bind(api.str_to_lower, CV_ICU_NAME(u_strToLower));
  lib.bind(api.str_to_utf8, CV_ICU_NAME(u_strToUTF8));
  lib.bind(api.idna_open_uts46, CV_ICU_NAME(uidna_openUTS46));
  lib.bind(api.idna_name_to_ascii_utf8, CV_ICU_NAME(uidna_nameToASCII_UTF8));
  if (auto status = lib.status(); !status) exit_for_missing_library(status.error());
  return api;
}

}  // namespace

const IcuApi& icu() {
  // A function-local static: loaded once, safe against concurrent first use.
  static const IcuApi api = load_icu();
  return api;
}

}  // namespace cv::core
