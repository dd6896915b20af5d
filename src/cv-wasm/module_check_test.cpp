/*
 * Builds small WebAssembly modules byte by byte and checks what check_module reports for them. The
 * tests cover WASI imports that are accepted and the memory maximum that gets capped, imports that
 * are refused or mistyped, and a start section that becomes an export. They also cover the memory,
 * table and `_start` errors, and malformed bytes that come back as errors instead of a checked
 * module. Where the bytes change, a second check of the output must return them unchanged.
 */
#include "cv-wasm/module_check.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace cv::wasm {
namespace module_check_test {

// A small module builder: sections from their parts.
std::string leb(std::uint64_t v) {
  // Unsigned LEB128, seven bits per byte and low bits first, with the high bit set while more
  // bytes follow. For example, 300 gives 0xAC then 0x02. The do-while makes zero one byte, 0x00,
  // never an empty string.
  std::string out;
  do {
    char c = static_cast<char>(v & 0x7f);
    v >>= 7;
    if (v) c = static_cast<char>(c | 0x80);
    out += c;
  } while (v);
  return out;
}
std::string vec(const std::vector<std::string>& items) {
  std::string out = leb(items.size());
  for (const auto& i : items) out += i;
  return out;
}
std::string name(std::string_view n) { return leb(n.size()) + std::string(n); }
std::string section(int id, const std::string& content) { return std::string(1, static_cast<char>(id)) + leb(content.size()) + content; }
std::string module(const std::vector<std::string>& sections) {
  // The explicit length 8 is needed because the literal holds NUL bytes. It is the magic "\0asm"
  // followed by version 1 as four little-endian bytes.
  std::string out("\0asm\1\0\0\0", 8);
  for (const auto& s : sections) out += s;
  return out;
}
const std::string I32 = "\x7f", I64 = "\x7e";
std::string functype(const std::string& params, const std::string& results) {
  // 0x60 opens a function type. The byte counts of params and results are their counts because
  // each value type here is one byte.
  return "\x60" + leb(params.size()) + params + leb(results.size()) + results;
}
std::string func_import(std::string_view mod, std::string_view field, int type) {
  // The kind byte 0 after module and field names marks a function import of the given type index.
  return name(mod) + name(field) + std::string(1, '\0') + leb(type);
}
std::string memory(std::uint64_t min, std::optional<std::uint64_t> max) {
  // The limits flag is 0x01 when a maximum follows and 0x00 for a minimum only. std::string(1,
  // '\0') keeps the NUL byte that a literal would drop.
  return max ? "\x01" + leb(min) + leb(*max) : std::string(1, '\0') + leb(min);
}
// Types: 0 () -> (), 1 (i32, i32, i32, i32) -> i32, 2 (i32) -> (), 3 (i32) -> i32.
std::string types() {
  return section(1, vec({functype("", ""), functype(I32 + I32 + I32 + I32, I32), functype(I32, ""), functype(I32, I32)}));
}
// The export kind byte 0 names a function, so `func` is a function index.
std::string start_export(int func) { return section(7, vec({name("_start") + std::string(1, '\0') + leb(func)})); }
std::string one_func(int type) { return section(3, vec({leb(type)})); }
// A single body of two bytes: zero local declarations, then the end opcode 0x0b.
std::string code_body() { return section(10, vec({leb(2) + std::string("\x00\x0b", 2)})); }

// 512 MiB is 8192 pages of kWasmPageSize bytes.
constexpr std::uint64_t kLimit = 512ull << 20;

TEST(ModuleCheck, AcceptsWasiImportsAndCapsTheMemoryMaximum) {
  // Function indices count imports first, so with two imports the defined function is index 2, as
  // start_export(2) expects.
  auto bytes = module({types(),
                       section(2, vec({func_import("wasi_snapshot_preview1", "fd_write", 1),
                                       func_import("wasi_snapshot_preview1", "proc_exit", 2)})),
                       one_func(0), section(5, vec({memory(2, std::nullopt)})), start_export(2), code_body()});
  auto checked = check_module(bytes, kLimit);
  ASSERT_TRUE(checked) << checked.error().full();
  EXPECT_FALSE(checked->import_error);
  EXPECT_FALSE(checked->limit_error);
  EXPECT_FALSE(checked->start_error);
  // The memory section now declares 2 pages up to 8192 (512 MiB).
  EXPECT_NE(checked->bytes.find(section(5, vec({memory(2, 8192)}))), std::string::npos);
  // The capped bytes must check again to themselves, with no second rewrite.
  auto again = check_module(checked->bytes, kLimit);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->bytes, checked->bytes);
  // A smaller declared maximum stays.
  auto small = check_module(module({section(5, vec({memory(1, 3)}))}), kLimit);
  ASSERT_TRUE(small);
  EXPECT_NE(small->bytes.find(section(5, vec({memory(1, 3)}))), std::string::npos);
}

TEST(ModuleCheck, ImportsOutsideWasiOrMistyped) {
  struct Case {
    std::string import;
    const char* error;
  };
  const Case cases[] = {
      {func_import("env", "log", 2), "unknown import: `env::log` has not been defined"},
      {func_import("wasi_snapshot_preview1", "fd_open", 1), "unknown import: `wasi_snapshot_preview1::fd_open` has not been defined"},
      {func_import("wasi_snapshot_preview1", "fd_write", 3), "incompatible import type for `wasi_snapshot_preview1::fd_write`"},
      {func_import("wasi_snapshot_preview1", "proc_exit", 3), "incompatible import type for `wasi_snapshot_preview1::proc_exit`"},
      {name("wasi_snapshot_preview1") + name("memory") + "\x02" + memory(1, std::nullopt),
       "unknown import: `wasi_snapshot_preview1::memory` has not been defined"},
  };
  for (const auto& c : cases) {
    // A module with only types and imports is still read. Its refusal arrives in import_error, not
    // as a failed result.
    auto checked = check_module(module({types(), section(2, vec({c.import}))}), kLimit);
    ASSERT_TRUE(checked) << checked.error().full();
    ASSERT_TRUE(checked->import_error) << c.error;
    EXPECT_EQ(*checked->import_error, c.error);
  }
}

TEST(ModuleCheck, StartSectionBecomesAnExport) {
  // Section 8 holds only the start function's index. An export entry is a name, kind 0 and
  // function index.
  auto start = [](int func) { return section(8, leb(func)); };
  auto func_export = [](std::string_view n, int func) { return name(n) + std::string(1, '\0') + leb(func); };
  const auto start_exported = section(7, vec({func_export("_start", 0)}));
  struct Case {
    std::vector<std::string> sections;
    std::vector<std::string> expected;  // the bytes after the check
    const char* start_export;           // "" none
  };
  const Case cases[] = {
      {{types(), one_func(0), start_exported, start(0), code_body()},
       {types(), one_func(0), section(7, vec({func_export("_start", 0), func_export("cv-start", 0)})), code_body()},
       "cv-start"},
      // Without an export section, one takes the start section's place.
      {{types(), one_func(0), start(0), code_body()},
       {types(), one_func(0), section(7, vec({func_export("cv-start", 0)})), code_body()},
       "cv-start"},
      // The name is one the module does not export.
      {{types(), one_func(0), section(7, vec({func_export("cv-start", 0)})), start(0), code_body()},
       {types(), one_func(0), section(7, vec({func_export("cv-start", 0), func_export("cv-start'", 0)})), code_body()},
       "cv-start'"},
      // A start function the engine refuses stays where it is.
      {{types(), one_func(2), start(0), code_body()}, {types(), one_func(2), start(0), code_body()}, ""},
      {{types(), one_func(0), start(5), code_body()}, {types(), one_func(0), start(5), code_body()}, ""},
  };
  for (const auto& c : cases) {
    // The whole output is compared, so both the removal of the start section and the place and
    // order of the new export entry are checked.
    auto checked = check_module(module(c.sections), kLimit);
    ASSERT_TRUE(checked) << checked.error().full();
    EXPECT_EQ(checked->bytes, module(c.expected));
    EXPECT_EQ(checked->start_export.value_or(""), c.start_export);
  }
}

TEST(ModuleCheck, LimitsAndStart) {
  // 0x70 is the funcref element type, followed by limits of 0 with no maximum.
  auto table = std::string("\x70") + memory(0, std::nullopt);
  struct Case {
    std::vector<std::string> sections;
    const char* limit_error;  // "" none
    const char* start_error;  // "" none
  };
  const Case cases[] = {
      {{types(), one_func(0), start_export(0)}, "", ""},
      {{types(), one_func(2), start_export(0)}, "", "the export `_start` is not a function without parameters and results"},
      {{types(), one_func(0)}, "", "failed to find function export `_start`"},
      {{types(), one_func(0), section(5, vec({memory(8193, std::nullopt)})), start_export(0)},
       "memory minimum size of 8193 pages exceeds memory limits", ""},
      {{types(), one_func(0), section(5, vec({memory(8192, std::nullopt)})), start_export(0)}, "", ""},
      {{types(), one_func(0), section(5, vec({memory(1, std::nullopt), memory(1, std::nullopt)})), start_export(0)},
       "the module has 2 memories, at most 1 is allowed", ""},
      {{types(), one_func(0), section(4, vec({table, table, table, table})), start_export(0)}, "", ""},
      {{types(), one_func(0), section(4, vec({table, table, table, table, table})), start_export(0)},
       "the module has 5 tables, at most 4 are allowed", ""},
  };
  for (const auto& c : cases) {
    auto checked = check_module(module(c.sections), kLimit);
    ASSERT_TRUE(checked) << checked.error().full();
    EXPECT_EQ(checked->limit_error.value_or(""), c.limit_error);
    EXPECT_EQ(checked->start_error.value_or(""), c.start_error);
  }
}

TEST(ModuleCheck, MalformedModulesAreRefusedNotRead) {
  // These cover an empty input, a header cut short and version 2, followed by sections whose
  // lengths or counts reach past their bytes.
  const std::string cases[] = {
      "",
      "\0asm",
      std::string("\0asm\2\0\0\0", 8),
      module({std::string("\x01\x05\x01", 3)}),                 // section longer than the module
      module({section(1, vec({"\x60\xff\xff\xff\xff\x0f"}))}),  // parameter count beyond the section
      module({section(2, "\x01" + name("m"))}),                 // import cut short
      module({section(1, "\x81\x80\x80\x80\x80\x01")}),         // count too large for 32 bits
      module({section(3, vec({leb(0)}))}),                      // function of an unknown type
  };
  for (const auto& bytes : cases) {
    auto checked = check_module(bytes, kLimit);
    ASSERT_FALSE(checked);
    // Every refusal carries the "invalid module: " prefix, which marks a compile error and not a
    // check result.
    EXPECT_TRUE(checked.error().full().starts_with("invalid module: ")) << checked.error().full();
  }
}

}  // namespace module_check_test
}  // namespace cv::wasm
