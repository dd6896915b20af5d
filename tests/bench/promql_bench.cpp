// Times our PromQL check on the alert rules built from the real-alerts corpus
// against `promtool check rules` on a rule file of the same rules, and times
// the worst templates a spec file can hold, by CPU time (the wall clock is
// printed beside it). Built and run by scripts/bench-promql; promtool is the
// yardstick only.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "cv-core/json_read.hpp"
#include "cv-spec/alert_rules.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

cv::spec::AlertRuleSource rule_source(std::string_view expr) {
  return {.template_name = "t", .template_version = "v", .use_tag = "check", .expr = expr, .window = "5m"};
}

std::string rule_file(const std::vector<std::string>& rules) {
  std::string yaml = "groups:\n- name: bench\n  rules:\n";
  for (std::size_t i = 0; i < rules.size(); ++i) {
    yaml += "  - alert: A" + std::to_string(i) + "\n    expr: |\n";
    std::size_t from = 0;
    while (from <= rules[i].size()) {
      const auto end = std::min(rules[i].find('\n', from), rules[i].size());
      yaml += "      " + rules[i].substr(from, end - from) + "\n";
      from = end + 1;
    }
  }
  return yaml;
}

// The slowest alerts a spec file under 1 MiB can ask for.
std::vector<std::pair<std::string, cv::spec::AlertRuleSource>> worst_cases(std::vector<std::string>& keep) {
  const std::size_t n = 262144;
  keep.push_back(std::string(n, '(') + "x" + std::string(n, ')'));
  keep.push_back(std::string(n, '-') + "x");
  std::string powers = "x";
  while (powers.size() < n) powers += "^-abs(x)";
  keep.push_back(powers);
  keep.push_back("x{a=~\"" + std::string(n / 8, 'a') + "(" + std::string(n / 8, 'b') + "|c)*\"}");
  std::string placeholders;
  while (placeholders.size() < n) placeholders += "$param.maxLoad+rate(x[$window])+";
  keep.push_back(placeholders + "1");
  keep.push_back(std::string(n / 2, ' ') + "x" + std::string(n / 2, ' '));
  std::vector<std::pair<std::string, cv::spec::AlertRuleSource>> out;
  const char* names[] = {"256 KiB of (", "256 KiB of unary -", "256 KiB of ^-abs()", "64 KiB regex",
                         "256 KiB of placeholders", "blank-padded"};
  for (std::size_t i = 0; i < keep.size(); ++i) out.emplace_back(names[i], rule_source(keep[i]));
  cv::spec::AlertRuleSource wide = rule_source(keep[4]);
  static const std::string window(n, '5');
  wide.window = window;
  out.emplace_back("256 KiB window, placeholders (over the limit)", wide);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: promql_bench REAL_ALERTS_JSON [ROUNDS]\n");
    return 2;
  }
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 20;
  const auto corpus = cv::core::parse_json(slurp(argv[1]));
  if (!corpus) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 2;
  }
  std::vector<std::string> rules;
  for (const auto& e : *corpus) {
    const auto rule = cv::spec::build_alert_rules(rule_source(e.get<std::string>()));
    if (rule && !cv::spec::check_promql(*rule)) rules.push_back(*rule);
  }
  std::size_t rejected = 0;
  const auto check_all = [&] {
    for (const auto& rule : rules) rejected += cv::spec::check_promql(rule).has_value();
  };
  // CPU time decides: the machine may be busy with other work.
  const double ours_cpu = bench::best_cpu_ms(rounds, check_all) / 1e3;
  const double ours_wall = bench::best_ms(rounds, check_all) / 1e3;
  if (rejected != 0) return 1;
  std::printf("check_promql: %zu rules in %.2f ms CPU, %.2f ms wall (best of %d)\n", rules.size(), ours_cpu * 1e3,
              ours_wall * 1e3, rounds);

  int status = 0;
  if (std::system("command -v promtool >/dev/null 2>&1") == 0) {
    const std::string path = "/tmp/promql_bench_rules.yml";
    std::ofstream(path) << rule_file(rules);
    const int their_rounds = std::max(3, rounds / 4);
    double theirs_cpu = 1e9;
    double theirs_wall = 1e9;
    for (int r = 0; r < their_rounds; ++r) {
      const double cpu0 = bench::children_cpu_seconds();
      const auto start = Clock::now();
      if (std::system(("promtool check rules " + path + " >/dev/null 2>&1").c_str()) != 0) {
        std::fprintf(stderr, "promtool rejected the rule file %s\n", path.c_str());
        return 1;
      }
      theirs_wall = std::min(theirs_wall, seconds_since(start));
      theirs_cpu = std::min(theirs_cpu, bench::children_cpu_seconds() - cpu0);
    }
    std::remove(path.c_str());
    std::printf("promtool check rules: same rules in %.2f ms CPU, %.2f ms wall (best of %d, one process each)\n",
                theirs_cpu * 1e3, theirs_wall * 1e3, their_rounds);
    std::printf("ratio promtool / ours: %.1f by CPU time, %.1f by wall clock\n", theirs_cpu / ours_cpu,
                theirs_wall / ours_wall);
    if (ours_cpu > theirs_cpu) status = 1;
  } else {
    std::printf("promtool not installed: no comparison\n");
  }

  std::vector<std::string> keep;
  for (const auto& [name, source] : worst_cases(keep)) {
    std::optional<std::string> verdict;
    const double cpu_ms = bench::best_cpu_ms(3, [&] { verdict = cv::spec::check_alert_rule("Worst", source); });
    const double wall_ms = bench::best_ms(3, [&] { verdict = cv::spec::check_alert_rule("Worst", source); });
    std::printf("worst case %-46s %8.2f ms CPU %8.2f ms wall  %s\n", name.c_str(), cpu_ms, wall_ms,
                verdict ? verdict->substr(0, 60).c_str() : "accepted");
    if (cpu_ms > 500) status = 1;
  }
  return status;
}
