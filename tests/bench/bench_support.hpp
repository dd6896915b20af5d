// What the TOML reader, spec reader, spec check, canonical writer and PromQL
// benchmarks share: the spec-like texts and the best-of-rounds timing, by the
// wall clock or by CPU time (which other load on the machine hardly moves).
#pragma once

#include <time.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace bench {

// A layer-like spec document: metadata, labels, comments, many instance
// tables with strings, integers, floats, booleans, arrays and inline tables.
inline std::string spec_like_text(std::size_t target) {
  std::string s =
      "# Generated layer for the reader benchmark.\n"
      "apiVersion = \"v1\"\n"
      "kind = \"Layer\"\n\n"
      "[metadata]\n"
      "name = \"bench-layer\"\n"
      "owner = \"platform\"\n"
      "description = \"Telegraf inputs of the web tier\"\n"
      "labels = { tier = \"web\", env = \"prod\" }\n\n"
      "[spec]\n"
      "agentKind = \"telegraf\"\n"
      "precedence = 100\n"
      "selector = { matchLabels = { tier = \"web\" } }\n";
  for (int i = 0; s.size() < target; ++i) {
    s += "\n# instance " + std::to_string(i) + "\n";
    s += "[spec.instances.\"inputs.http_response.site-" + std::to_string(i) + "\"]\n";
    s += "urls = [\"https://www-" + std::to_string(i) + ".example.com/health\", \"https://api-" +
         std::to_string(i) + ".example.com/ready\"]\n";
    s += "method = 'GET'\n";
    s += "response_timeout = \"5s\"  # per request\n";
    s += "interval = \"30s\"\n";
    s += "follow_redirects = false\n";
    s += "response_status_code = 200\n";
    s += "threshold = 0.25\n";
    s += "tags = { service = \"site-" + std::to_string(i) + "\", team = \"web\", region = \"eu-west-1\" }\n";
    s += "headers.\"User-Agent\" = \"corvane-check\"\n";
    s += "headers.Accept = \"application/json\"\n";
    s += "body = \"\"\"\n{\"probe\": " + std::to_string(i) + "}\n\"\"\"\n";
    s += "ports = [80, 443, 8080, 8443]\n";
  }
  s.resize(s.rfind('\n', target - 1) + 1);
  return s;
}

// The start of a spec document of the kind, up to its [spec] line.
inline const char* spec_header(const char* kind, const std::string& name) {
  static std::string h;
  h = std::string("apiVersion = \"v1\"\nkind = \"") + kind + "\"\n\n[metadata]\nname = \"" + name +
      "\"\nowner = \"platform\"\ndescription = \"generated for the benchmark\"\n"
      "labels = { tier = \"web\", env = \"prod\" }\n\n[spec]\n";
  return h.c_str();
}

// About 2 KiB and 16 keys per instance, so that a 1 MiB layer stays within
// the 10,000 keys a document may hold.
inline std::string layer_instance(int i) {
  const std::string n = std::to_string(i);
  std::string urls;
  for (int u = 0; u < 8; ++u)
    urls += std::string(u ? ", " : "") + "\"https://www-" + n + "-" + std::to_string(u) + ".example.com/health/ready\"";
  std::string raw;
  for (int l = 0; l < 14; ++l)
    raw += "[[inputs.exec]]\n  commands = [\"/usr/local/bin/probe --site " + n + " --step " + std::to_string(l) + "\"]\n";
  return "\n[spec.instances.\"inputs.http_response.site-" + n + "\"]\nnotes = \"probe " + n +
         "\"\nmerge = { \"tags.\\\"x.y\\\"\" = \"append\" }\nraw = \"\"\"\n" + raw + "\"\"\"\n"
         "[spec.instances.\"inputs.http_response.site-" + n + "\".options]\n"
         "urls = [" + urls + "]\n"
         "method = 'GET'\nresponse_timeout = \"5s\"\ninterval = \"30s\"\nfollow_redirects = false\n"
         "response_status_code = 200\nthreshold = 0.25\n"
         "tags = { service = \"site-" + n + "\" }\nports = [80, 443, 8080, 8443]\n";
}

inline std::string layer_text(const std::string& name, std::size_t target) {
  std::string s = spec_header("Layer", name);
  s += "precedence = 100\nagentKind = \"telegraf\"\nagentVersions = \">=1.28, <2\"\nroutes = [\"prod\"]\n"
       "selector = { matchLabels = { tier = \"web\" } }\ntags = { team = \"web\" }\n"
       "uses.http = { template = \"http-check\", with = { url = \"https://x\", timeout = 5 } }\n";
  for (int i = 0;; ++i) {
    std::string next = layer_instance(i);
    if (s.size() + next.size() > target) break;
    s += next;
  }
  return s;
}

inline std::string route_text(const std::string& name) {
  return std::string(spec_header("Route", name)) +
         "agentKind = \"telegraf\"\nusableBy = { teams = [\"web\", \"ops\"] }\n[spec.output]\n"
         "plugin = \"outputs.http\"\n[spec.output.options]\n"
         "url = \"https://metrics.example.com\"\ntimeout = \"10s\"\nbatch = 5000\n";
}

inline std::string template_text(const std::string& name) {
  return std::string(spec_header("Template", name)) +
         "agentKind = \"telegraf\"\nuseTag = \"check\"\n"
         "params.url = { type = \"string\", required = true, description = \"the URL\" }\n"
         "params.timeout = { type = \"duration\", default = \"5s\" }\n"
         "params.sites = { type = \"list\", default = [] }\n"
         "alerts.Down = { expr = \"up == 0\", window = \"5m\", for = \"1m\", labels = { severity = \"page\" } }\n"
         "[spec.instances.\"inputs.http_response.check\"]\nforEach = { param = \"sites\", tag = \"site\" }\n"
         "options = { urls = [\"$param.url\"], response_timeout = \"$param.timeout\" }\n";
}

template <class F>
double best_ms(int rounds, F&& f) {
  double best = 1e300;
  for (int r = 0; r < rounds; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    const auto t1 = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  return best;
}

// CPU seconds this thread has used.
inline double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

template <class F>
double best_cpu_ms(int rounds, F&& f) {
  double best = 1e300;
  for (int r = 0; r < rounds; ++r) {
    const double t0 = thread_cpu_seconds();
    f();
    best = std::min(best, (thread_cpu_seconds() - t0) * 1e3);
  }
  return best;
}

// The best processor time and the best wall time of each of two functions
// over `rounds` rounds that alternate between them (ours, then the peer's),
// so that a busy spell of the machine weighs on both alike.
struct PairTimes {
  double ours_cpu = 1e300, ours_wall = 1e300, theirs_cpu = 1e300, theirs_wall = 1e300;
};

template <class F, class G>
PairTimes best_alternating(int rounds, F&& ours, G&& theirs) {
  PairTimes t;
  const auto time = [](auto& f, double& cpu, double& wall) {
    const double c0 = thread_cpu_seconds();
    const auto w0 = std::chrono::steady_clock::now();
    f();
    const auto w1 = std::chrono::steady_clock::now();
    cpu = std::min(cpu, (thread_cpu_seconds() - c0) * 1e3);
    wall = std::min(wall, std::chrono::duration<double, std::milli>(w1 - w0).count());
  };
  for (int r = 0; r < rounds; ++r) {
    time(ours, t.ours_cpu, t.ours_wall);
    time(theirs, t.theirs_cpu, t.theirs_wall);
  }
  return t;
}

}  // namespace bench
