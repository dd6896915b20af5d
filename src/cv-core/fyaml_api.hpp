// The libfyaml functions the YAML reader calls, from libfyaml loaded on
// first use (see shared_library.hpp): only the import commands read YAML,
// so no other command maps and relocates it. libfyaml's header gives the
// types and constants.
#pragma once

#include <libfyaml.h>

namespace cv::core {

struct FyamlApi {
  decltype(&::fy_diag_cfg_default) diag_cfg_default;
  decltype(&::fy_diag_create) diag_create;
  decltype(&::fy_diag_destroy) diag_destroy;
  decltype(&::fy_diag_set_collect_errors) diag_set_collect_errors;
  decltype(&::fy_diag_errors_iterate) diag_errors_iterate;
  decltype(&::fy_parser_create) parser_create;
  decltype(&::fy_parser_destroy) parser_destroy;
  decltype(&::fy_parser_reset) parser_reset;
  decltype(&::fy_parser_set_string) parser_set_string;
  decltype(&::fy_parser_parse) parser_parse;
  decltype(&::fy_parser_event_free) parser_event_free;
  decltype(&::fy_parser_get_stream_error) parser_get_stream_error;
  decltype(&::fy_token_get_text) token_get_text;
  decltype(&::fy_token_start_mark) token_start_mark;
  decltype(&::fy_token_end_mark) token_end_mark;
  decltype(&::fy_token_scalar_style) token_scalar_style;
  decltype(&::fy_token_iter_create) token_iter_create;
  decltype(&::fy_token_iter_destroy) token_iter_destroy;
  decltype(&::fy_token_iter_start) token_iter_start;
  decltype(&::fy_token_iter_finish) token_iter_finish;
  decltype(&::fy_token_iter_chunk_next) token_iter_chunk_next;
};

/// The table, loaded once per process; a library that cannot be loaded ends
/// the process (exit_for_missing_library).
const FyamlApi& fyaml();

}  // namespace cv::core
