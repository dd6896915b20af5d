/*
 * Gives the plug-in host's errors their two text forms and formats the values they carry.
 * display() builds the user-facing message, and each text that comes from a module passes through
 * core::shown_text or core::shown_bytes. debug() names the variant and quotes every field.
 * human_duration writes a timeout in the largest unit it reaches, and ModuleId prints its SHA-256
 * as hex.
 */
#include "cv-wasm/plugin_error.hpp"

#include <fmt/format.h>

#include "cv-core/digest.hpp"
#include "cv-core/text.hpp"

namespace cv::wasm {

std::string ModuleId::hex() const { return core::hex_lower(digest); }
std::string ModuleId::debug() const { return fmt::format("ModuleId({})", hex()); }

ModuleId module_digest(std::string_view bytes) { return ModuleId{core::sha256(bytes)}; }

std::string human_duration(std::chrono::nanoseconds d) {
  // Negative durations count as zero.
  auto ns = static_cast<std::uint64_t>(d.count() < 0 ? 0 : d.count());
  struct Unit {
    std::uint64_t size;
    const char* name;
  };
  static constexpr Unit kUnits[] = {{1000000000, "s"}, {1000000, "ms"}, {1000, "µs"}, {1, "ns"}};
  for (const auto& u : kUnits) {
    // Larger units than the value are skipped, but the nanosecond unit is always taken, so zero
    // gives "0ns".
    if (ns < u.size && u.size != 1) continue;
    std::string out = std::to_string(ns / u.size);
    if (std::uint64_t frac = ns % u.size) {
      // The remainder is zero-padded to the unit's digit count minus one, then trailing zeros are
      // cut. For example, 1500000000ns gives quotient 1 and "500000000", so the result is "1.5s".
      // 1234567ns becomes "1.234567ms", and 250000000ns has no remainder, so it gives "250ms".
      std::string digits = fmt::format("{:0{}}", frac, std::to_string(u.size).size() - 1);
      while (digits.back() == '0') digits.pop_back();
      out += "." + digits;
    }
    return out + u.name;
  }
  return "0ns";
}

std::string PluginError::display() const {
  // The module's standard error and reply, and the runtime's messages about
  // the module (which may quote its names), come from the server's module:
  // shown by the one rule for texts the program did not write.
  const auto shown = [](std::string_view t) { return core::shown_text(t); };
  switch (kind) {
    case Kind::Compile: return fmt::format("compiling the module: {}", shown(text));
    case Kind::NotLoaded: return fmt::format("module {} is not loaded", module.hex());
    case Kind::Instantiate: return fmt::format("instantiating the module: {}", shown(text));
    case Kind::Timeout: return fmt::format("the module ran longer than {}", human_duration(timeout));
    case Kind::OutOfFuel: return "the module ran out of fuel";
    // Standard error may not be UTF-8, so it goes through shown_bytes and not shown_text.
    case Kind::Exit: return fmt::format("the module exited with code {}: {}", code, core::shown_bytes(stderr_text));
    case Kind::Trap:
      return fmt::format("the module trapped: {}; stderr: {}", shown(text), core::shown_bytes(stderr_text));
    case Kind::InvalidRequest: return fmt::format("invalid request: {}", shown(text));
    case Kind::Rejected: return shown(text);
    case Kind::Response: return fmt::format("invalid module response: {}", shown(text));
    case Kind::Cache: return fmt::format("module cache {}: {}", path.string(), source);
  }
  return text;
}

std::string PluginError::debug() const {
  auto q = [](std::string_view s) { return core::quote_text(s); };
  switch (kind) {
    case Kind::Compile: return fmt::format("Compile({})", q(text));
    case Kind::NotLoaded: return fmt::format("NotLoaded({})", module.debug());
    case Kind::Instantiate: return fmt::format("Instantiate({})", q(text));
    case Kind::Timeout: return fmt::format("Timeout({})", human_duration(timeout));
    case Kind::OutOfFuel: return "OutOfFuel";
    // Doubled braces are fmt's escape for literal braces in the output.
    case Kind::Exit: return fmt::format("Exit {{ code: {}, stderr: {} }}", code, q(stderr_text));
    case Kind::Trap: return fmt::format("Trap {{ message: {}, stderr: {} }}", q(text), q(stderr_text));
    case Kind::InvalidRequest: return fmt::format("InvalidRequest({})", q(text));
    case Kind::Rejected: return fmt::format("Rejected({})", q(text));
    case Kind::Response: return fmt::format("Response({})", q(text));
    case Kind::Cache: return fmt::format("Cache {{ path: {}, source: {} }}", q(path.string()), q(source));
  }
  return {};
}

// Only the display text is carried into the core error.
core::Error plugin_error_to_error(const PluginError& e) { return core::Error(e.display()); }

}  // namespace cv::wasm
