// libFuzzer target of the plug-in reply reader: any output of a module is
// read or refused with a message, never a crash; a reply read prints.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cv-wasm/messages.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (auto raw = cv::wasm::parse_raw_response(bytes); raw && raw->results) {
    cv::wasm::TelegrafParseResponse response{raw->abi, raw->telegraf_version, *raw->results};
    (void)cv::wasm::serialize_telegraf_response(response);
  }
  (void)cv::wasm::parse_vrl_rejection(bytes);
  if (auto vrl = cv::wasm::parse_vrl_response(bytes)) (void)cv::wasm::serialize_vrl_response(*vrl);
  return 0;
}
