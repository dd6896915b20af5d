/*
 * Checks a WebAssembly binary before it runs and returns a copy with two rewrites: each memory in
 * a memory section gets a maximum capped at memory_limit, and a valid start function is turned
 * into an export the engine can call later. check_module walks the sections once with the
 * bounds-checked Reader, collecting function types, the type index of each function, imports,
 * exports and the start section, and splices re-encoded memory sections into `rewritten`. Problems
 * of imports, limits and `_start` are kept as texts in CheckedModule rather than failing the call;
 * only malformed bytes fail it. hoist_start then re-walks the rewritten bytes.
 */
#include "cv-wasm/module_check.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "cv-wasm/wasi.hpp"

namespace cv::wasm {

namespace {

// Value-type bytes of the WebAssembly binary format; wasi_params and the import check compare
// against them.
constexpr std::uint8_t kI32 = 0x7f;
constexpr std::uint8_t kI64 = 0x7e;
// Pages a 32-bit memory can address; used to cap memories without the 64-bit flag.
constexpr std::uint64_t kMaxPages32 = 65536;

// flags as read from the module; max is unset when bit 0x01 is clear.
struct Limits {
  std::uint8_t flags = 0;
  std::uint64_t min = 0;
  std::optional<std::uint64_t> max;
};

// A bounds-checked cursor over one section (or the whole module).
class Reader {
 public:
  // base_ is added to positions in error messages, so offsets refer to the whole module even when
  // reading a section's slice.
  Reader(std::string_view bytes, std::size_t base) : b_(bytes), base_(base) {}
  bool done() const { return i_ >= b_.size(); }
  std::size_t pos() const { return i_; }

  core::Result<std::uint8_t> byte() {
    if (i_ >= b_.size()) return eof();
    return static_cast<std::uint8_t>(b_[i_++]);
  }
  // Unsigned LEB128 into at most `bits` bits. For bits 32 the fifth byte has shift 28, so only its
  // low 4 payload bits may be set ((c & 0x7f) >> 4 must be 0); a sixth byte has shift 35, not
  // below 32, and is refused.
  core::Result<std::uint64_t> leb(int bits) {
    std::uint64_t v = 0;
    for (int shift = 0;; shift += 7) {
      if (i_ >= b_.size()) return eof();
      auto c = static_cast<std::uint8_t>(b_[i_++]);
      if (shift >= bits || (shift + 7 > bits && (c & 0x7f) >> (bits - shift))) return bad("integer too large");
      v |= std::uint64_t{c & 0x7fu} << shift;
      if (!(c & 0x80)) return v;
    }
  }
  core::Result<std::uint32_t> u32() {
    auto v = CV_TRY(leb(32));
    return static_cast<std::uint32_t>(v);
  }
  // i_ never exceeds b_.size(), so the subtraction cannot wrap and the test avoids overflowing i_
  // + n.
  core::Result<std::string_view> bytes(std::uint64_t n) {
    if (n > b_.size() - i_) return eof();
    auto s = b_.substr(i_, n);
    i_ += n;
    return s;
  }
  core::Result<std::string_view> name() {
    auto n = CV_TRY(u32());
    return bytes(n);
  }
  // Tables may only use bit 0x01 (a maximum follows); memories may use bits up to 0x07, where bit
  // 0x04 makes min and max 64-bit LEBs.
  core::Result<Limits> limits(bool memory) {
    Limits l;
    l.flags = CV_TRY(byte());
    if (l.flags > (memory ? 0x07 : 0x01)) return bad("invalid limits flags");
    int bits = l.flags & 0x04 ? 64 : 32;
    l.min = CV_TRY(leb(bits));
    if (l.flags & 0x01) l.max = CV_TRY(leb(bits));
    return l;
  }
  std::unexpected<core::Error> eof() const { return bad("unexpected end of section or module"); }
  std::unexpected<core::Error> bad(std::string_view what) const {
    return core::fail(fmt::format("invalid module: {} at offset {}", what, base_ + i_));
  }

 private:
  std::string_view b_;
  std::size_t base_;
  std::size_t i_ = 0;
};

// Holds the raw value-type bytes, so signature comparisons are byte-string equality.
struct FuncType {
  std::string params;
  std::string results;
};

// Minimal unsigned LEB128, seven bits per byte with the high bit set while more follow: 300 gives
// 0xAC 0x02, and 0 gives one 0x00 byte.
void put_leb(std::string& out, std::uint64_t v) {
  do {
    std::uint8_t c = v & 0x7f;
    v >>= 7;
    if (v) c |= 0x80;
    out += static_cast<char>(c);
  } while (v);
}

// 'i' becomes kI32 and every other character kI64.
std::string wasi_params(std::string_view params) {
  std::string out;
  for (char c : params) out += static_cast<char>(c == 'i' ? kI32 : kI64);
  return out;
}

// The module without its start section, and with the start function
// exported as `name`: appended to the export section, or in a new one
// where the start section was.
core::Result<std::string> hoist_start(std::string_view bytes, std::string_view name, std::uint32_t func) {
  // An export entry: name length, name, kind 0 for a function, then the function index.
  std::string entry;
  put_leb(entry, name.size());
  entry += name;
  entry += '\0';
  put_leb(entry, func);
  auto put_section = [](std::string& out, char id, const std::string& content) {
    out += id;
    put_leb(out, content.size());
    out += content;
  };
  // The 8 header bytes are copied unchanged; check_module has already verified them.
  std::string out(bytes.substr(0, 8));
  bool exported = false;
  // Base 8 keeps error offsets counted from the start of the module.
  Reader top(bytes.substr(8), 8);
  while (!top.done()) {
    std::size_t section_start = top.pos();
    auto id = CV_TRY(top.byte());
    auto size = CV_TRY(top.u32());
    auto content = CV_TRY(top.bytes(size));
    // An existing export section keeps its entries, its count rises by one and the new entry goes
    // at the end.
    if (id == 7) {
      Reader r(content, 0);
      auto n = CV_TRY(r.u32());
      std::string section;
      // Widened before adding so a count of 2^32 - 1 cannot wrap to 0.
      put_leb(section, std::uint64_t{n} + 1);
      section += content.substr(r.pos());
      section += entry;
      put_section(out, 7, section);
      exported = true;
    } else if (id == 8) {
      // The start section itself is dropped; if no export section came before it, a one-entry
      // export section takes its place.
      if (!exported) put_section(out, 7, std::string(1, '\1') + entry);
      exported = true;
    } else {
      // Every other section is copied byte for byte, header included.
      out += bytes.substr(8 + section_start, top.pos() - section_start);
    }
  }
  return out;
}

}  // namespace

core::Result<CheckedModule> check_module(std::string_view bytes, std::uint64_t memory_limit) {
  Reader top(bytes, 0);
  auto magic = CV_TRY(top.bytes(8));
  // The eight bytes must match exactly, so both the magic and the version are checked.
  if (magic != std::string_view("\0asm\1\0\0\0", 8)) return top.bad("not a WebAssembly 1.0 module");

  CheckedModule out;
  std::vector<FuncType> types;
  std::vector<std::uint32_t> funcs;  // type index of each function, imports first
  int memories = 0;
  int tables = 0;
  // The minimum of the first memory seen, imported or defined; only this one is compared with the
  // limit.
  std::optional<std::uint64_t> initial_pages;
  std::optional<std::uint32_t> start_index;
  bool start_seen = false;
  std::optional<std::uint32_t> start_section;  // the function the start section names
  std::vector<std::string> export_names;
  std::string rewritten;
  std::size_t copied = 0;  // bytes of the input already in `rewritten`

  while (!top.done()) {
    std::size_t section_start = top.pos();
    auto id = CV_TRY(top.byte());
    auto size = CV_TRY(top.u32());
    std::size_t content_start = top.pos();
    auto content = CV_TRY(top.bytes(size));
    // The content reader's base is content_start, so its error offsets are absolute.
    Reader r(content, content_start);
    switch (id) {
      case 1: {  // types
        auto n = CV_TRY(r.u32());
        for (std::uint32_t i = 0; i < n; ++i) {
          // Only the function type form 0x60 is accepted.
          if (CV_TRY(r.byte()) != 0x60) return r.bad("unsupported type form");
          FuncType t;
          auto np = CV_TRY(r.u32());
          t.params = std::string(CV_TRY(r.bytes(np)));
          auto nr = CV_TRY(r.u32());
          t.results = std::string(CV_TRY(r.bytes(nr)));
          types.push_back(std::move(t));
        }
        break;
      }
      case 2: {  // imports
        auto n = CV_TRY(r.u32());
        for (std::uint32_t i = 0; i < n; ++i) {
          auto module = CV_TRY(r.name());
          auto field = CV_TRY(r.name());
          auto kind = CV_TRY(r.byte());
          std::string where = fmt::format("`{}::{}`", module, field);
          // Only imports from wasi_snapshot_preview1 can match a known function; others leave wasi
          // null and are noted as unknown.
          const WasiFunction* wasi = module == "wasi_snapshot_preview1" ? find_wasi_function(field) : nullptr;
          auto note = [&](std::string text) {
            // Only the first import problem is kept, while parsing continues so later malformed
            // bytes still fail the call.
            if (!out.import_error) out.import_error = std::move(text);
          };
          switch (kind) {
            case 0: {
              auto t = CV_TRY(r.u32());
              if (t >= types.size()) return r.bad("function type index out of range");
              funcs.push_back(t);
              // A function import passes only when its parameters equal wasi_params of the WASI
              // signature and its results are a single i32 when the function returns an errno,
              // none otherwise.
              if (!wasi) {
                note(fmt::format("unknown import: {} has not been defined", where));
              } else if (types[t].params != wasi_params(wasi->params) ||
                         types[t].results != (wasi->returns_errno ? std::string(1, static_cast<char>(kI32)) : "")) {
                note(fmt::format("incompatible import type for {}", where));
              }
              break;
            }
            // Non-function imports are always noted as unknown, but their bytes are still read so
            // the section's size check holds.
            case 1:
              CV_TRY(r.byte());
              CV_TRY(r.limits(false));
              ++tables;
              note(fmt::format("unknown import: {} has not been defined", where));
              break;
            case 2: {
              auto l = CV_TRY(r.limits(true));
              ++memories;
              if (!initial_pages) initial_pages = l.min;
              note(fmt::format("unknown import: {} has not been defined", where));
              break;
            }
            // Kind 3 reads two bytes; kind 4 reads a byte and an index.
            case 3:
              CV_TRY(r.byte());
              CV_TRY(r.byte());
              note(fmt::format("unknown import: {} has not been defined", where));
              break;
            case 4:
              CV_TRY(r.byte());
              CV_TRY(r.u32());
              note(fmt::format("unknown import: {} has not been defined", where));
              break;
            default:
              return r.bad("unknown import kind");
          }
        }
        break;
      }
      case 3: {  // functions
        auto n = CV_TRY(r.u32());
        for (std::uint32_t i = 0; i < n; ++i) {
          auto t = CV_TRY(r.u32());
          if (t >= types.size()) return r.bad("function type index out of range");
          funcs.push_back(t);
        }
        break;
      }
      case 4: {  // tables
        auto n = CV_TRY(r.u32());
        for (std::uint32_t i = 0; i < n; ++i) {
          CV_TRY(r.byte());
          CV_TRY(r.limits(false));
        }
        // Capped at 1000 per section so a huge declared count cannot overflow the int; anything
        // over 4 is reported either way.
        tables += static_cast<int>(std::min<std::uint32_t>(n, 1000));
        break;
      }
      case 5: {  // memories: re-encoded with the maximum capped at the limit
        auto n = CV_TRY(r.u32());
        std::string section;
        put_leb(section, n);
        for (std::uint32_t i = 0; i < n; ++i) {
          auto l = CV_TRY(r.limits(true));
          if (!initial_pages) initial_pages = l.min;
          // If memory_limit / kWasmPageSize is 1024, a declared maximum of 2000 becomes 1024 and a
          // missing maximum becomes 1024; without bit 0x04 the cap never exceeds 65536.
          std::uint64_t cap = memory_limit / kWasmPageSize;
          if (!(l.flags & 0x04)) cap = std::min(cap, kMaxPages32);
          std::uint64_t max = l.max ? std::min(*l.max, cap) : cap;
          // A maximum below the minimum would not compile; the minimum
          // check below reports such a module instead.
          max = std::max(max, l.min);
          // Bit 0x01 is forced on so every rewritten memory has a maximum.
          section += static_cast<char>(l.flags | 0x01);
          put_leb(section, l.min);
          put_leb(section, max);
        }
        memories += static_cast<int>(std::min<std::uint32_t>(n, 1000));
        // Copies everything since the last splice up to this section's header, then the new header
        // and content; copied moves past the old content so it is not copied twice.
        rewritten.append(bytes.substr(copied, section_start - copied));
        rewritten += static_cast<char>(5);
        put_leb(rewritten, section.size());
        rewritten += section;
        copied = content_start + size;
        break;
      }
      case 7: {  // exports
        auto n = CV_TRY(r.u32());
        for (std::uint32_t i = 0; i < n; ++i) {
          auto name = CV_TRY(r.name());
          auto kind = CV_TRY(r.byte());
          auto index = CV_TRY(r.u32());
          export_names.emplace_back(name);
          if (name == "_start") {
            start_seen = true;
            if (kind == 0) start_index = index;
          }
        }
        break;
      }
      case 8:  // start
        start_section = CV_TRY(r.u32());
        break;
      default:
        // Unread sections also skip the size check below.
        continue;  // read by the engine alone
    }
    // Each parsed section must be used up exactly; leftover bytes fail the module.
    if (!r.done()) return r.bad("section size mismatch");
  }
  // Without a memory section copied is still 0, so the whole module is appended unchanged.
  rewritten.append(bytes.substr(copied));
  out.bytes = std::move(rewritten);

  // A valid start function becomes an export that the engine calls once the
  // instance and its memory exist: its WASI calls then see the memory, and a
  // trap in it is the run's trap.
  if (start_section && *start_section < funcs.size() && types[funcs[*start_section]].params.empty() &&
      types[funcs[*start_section]].results.empty()) {
    std::string name = "cv-start";
    while (std::find(export_names.begin(), export_names.end(), name) != export_names.end()) name += '\'';
    // Runs over out.bytes, so the memory rewrite above is kept.
    out.bytes = CV_TRY(hoist_start(out.bytes, name, *start_section));
    out.start_export = std::move(name);
  }

  // Only the first failing limit is reported, in the order memories, tables, initial size.
  if (memories > 1) {
    out.limit_error = fmt::format("the module has {} memories, at most 1 is allowed", memories);
  } else if (tables > 4) {
    out.limit_error = fmt::format("the module has {} tables, at most 4 are allowed", tables);
  } else if (initial_pages && *initial_pages > memory_limit / kWasmPageSize) {
    out.limit_error = fmt::format("memory minimum size of {} pages exceeds memory limits", *initial_pages);
  }
  // A `_start` export that is not a function leaves start_index unset and gets this message; among
  // several `_start` entries the last function-kind one decides.
  if (!start_seen || !start_index) {
    out.start_error = "failed to find function export `_start`";
  } else if (*start_index >= funcs.size() || !types[funcs[*start_index]].params.empty() ||
             !types[funcs[*start_index]].results.empty()) {
    out.start_error = "the export `_start` is not a function without parameters and results";
  }
  return out;
}

}  // namespace cv::wasm
