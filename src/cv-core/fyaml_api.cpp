/*
 * Loads libfyaml by its soname on the first call of fyaml() and binds each function the YAML
 * reader uses into one FyamlApi table, which is then kept for the rest of the process and handed
 * out by reference. Nothing is bound again after that first load.
 */
#include "cv-core/fyaml_api.hpp"

#include "cv-core/shared_library.hpp"

namespace cv::core {

namespace {

FyamlApi load_fyaml() {
  SharedLibrary lib("libfyaml.so.0");
  FyamlApi api{};
  lib.bind(api.diag_cfg_default, "fy_diag_cfg_default");
  lib.bind(api.diag_create, "fy_diag_create");
  lib.bind(api.diag_destroy, "fy_diag_destroy");
  lib.bind(api.diag_set_collect_errors, "fy_diag_set_collect_errors");
  lib.bind(api.diag_errors_iterate, "fy_diag_errors_iterate");
  lib.bind(api.parser_create, "fy_parser_create");
  lib.bind(api.parser_destroy, "fy_parser_destroy");
  lib.bind(api.parser_reset, "fy_parser_reset");
  lib.bind(api.parser_set_string, "fy_parser_set_string");
  lib.bind(api.parser_parse, "fy_parser_parse");
  lib.bind(api.parser_event_free, "fy_parser_event_free");
  lib.bind(api.parser_get_stream_error, "fy_parser_get_stream_error");
  lib.bind(api.token_get_text, "fy_token_get_text");
  lib.bind(api.token_start_mark, "fy_token_start_mark");
  lib.bind(api.token_end_mark, "fy_token_end_mark");
  lib.bind(api.token_scalar_style, "fy_token_scalar_style");
  lib.bind(api.token_iter_create, "fy_token_iter_create");
  lib.bind(api.token_iter_destroy, "fy_token_iter_destroy");
  lib.bind(api.token_iter_start, "fy_token_iter_start");
  lib.bind(api.token_iter_finish, "fy_token_iter_finish");
  lib.bind(api.token_iter_chunk_next, "fy_token_iter_chunk_next");
  // Checked once, after every bind has been tried, so one status covers the whole table; a failure
  // ends the process here and never returns a table with some pointers unbound.
  if (auto status = lib.status(); !status) exit_for_missing_library(status.error());
  return api;
}

}  // namespace

// Callers may keep the returned reference, since it names the function-local static below.
const FyamlApi& fyaml() {
  // A function-local static: loaded once, safe against concurrent first use.
  static const FyamlApi api = load_fyaml();
  return api;
}

}  // namespace cv::core
