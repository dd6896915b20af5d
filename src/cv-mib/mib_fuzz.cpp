// libFuzzer target: any bytes, decoded as the command decodes files, through
// compile, select and the Telegraf options. No crash; every OID has at most
// 128 arcs, each within 0..4294967295 and matching the object's key; the
// options are valid TOML; and no input takes more than two seconds of
// processor time. Every step is linear, so an input of up to 256 KiB takes
// a fraction of that; a quadratic one takes half a minute. Processor time,
// unlike the wall clock that libFuzzer's -timeout reads, does not grow with
// the load of a shared machine.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "cv-core/json_text.hpp"
#include "cv-core/toml.hpp"
#include "cv-mib/compile.hpp"
#include "cv-mib/snmp_options.hpp"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

constexpr double kCpuBudgetSeconds = 2.0;

double cpu_seconds() {
  timespec ts{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void check_oid(const cv::mib::MibObject& o) {
  check(o.arcs.size() <= 128);
  std::vector<std::uint32_t> parsed;
  const char* p = o.oid.data();
  const char* end = p + o.oid.size();
  while (p < end) {
    std::uint32_t v = 0;
    auto r = std::from_chars(p, end, v);
    check(r.ec == std::errc());
    parsed.push_back(v);
    p = r.ptr;
    if (p < end) {
      check(*p == '.');
      ++p;
      check(p < end);
    }
  }
  check(std::ranges::equal(parsed, o.arcs));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const double start = cpu_seconds();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The first byte splits the input into two files.
  const std::size_t cut = size ? std::min<std::size_t>(data[0], size - 1) + 1 : 0;
  std::vector<cv::mib::MibFile> files{{"a.mib", cv::core::utf8_lossy(bytes.substr(0, cut))},
                                      {"b.mib", cv::core::utf8_lossy(bytes.substr(cut))}};
  cv::mib::MibCompiler compiler;
  for (const auto& f : files) compiler.add_file(f.name, f.text);
  const auto c = compiler.finish();
  for (std::size_t k = 0; k < c.objects.size(); ++k) {
    check_oid(c.objects[k]);
    if (k) check(!cv::mib::compare_objects(c.objects[k], c.objects[k - 1]));
  }
  std::vector<std::string> names;
  for (std::size_t k = 0; k < c.objects.size() && names.size() < 8; k += 1 + k % 3) names.push_back(c.objects[k].name);
  auto selected = cv::mib::select_mib_objects(c, names);
  check(selected.has_value());
  auto options = cv::mib::render_snmp_options(c, names, names.empty() ? "inputs.snmp" : names.front());
  check(options.has_value());
  check(cv::core::toml::parse(*options).has_value());
  if (const double spent = cpu_seconds() - start; spent > kCpuBudgetSeconds) {
    std::fprintf(stderr, "slow input: %.2f s of processor time for %zu bytes\n", spent, size);
    std::abort();
  }
  return 0;
}
