// Times our PromQL check on the alert rules built from the real-alerts corpus
// and writes a rule file of the same rules for `promtool check rules`, and
// times the worst templates a spec file can hold, by CPU time (the wall clock
// is printed beside it). Built and run by scripts/bench-promql, which times
// promtool; promtool is the yardstick only.
#include <algorithm>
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
  if (argc < 4) {
    std::fprintf(stderr, "usage: promql_bench REAL_ALERTS_JSON ROUNDS RULE_FILE\n");
    return 2;
  }
  const int rounds = std::atoi(argv[2]);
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

  // The script times promtool on the same rules (scripts/lib/cpu-time) and
  // compares by these times, in microseconds.
  std::ofstream(argv[3]) << rule_file(rules);
  std::printf("times %.0f %.0f\n", ours_cpu * 1e6, ours_wall * 1e6);

  int status = 0;
  std::vector<std::string> keep;
  double worst = 0;
  for (const auto& [name, source] : worst_cases(keep)) {
    std::optional<std::string> verdict;
    const double cpu_ms = bench::best_cpu_ms(3, [&] { verdict = cv::spec::check_alert_rule("Worst", source); });
    const double wall_ms = bench::best_ms(3, [&] { verdict = cv::spec::check_alert_rule("Worst", source); });
    std::printf("worst case %-46s %8.2f ms CPU %8.2f ms wall  %s\n", name.c_str(), cpu_ms, wall_ms,
                verdict ? verdict->substr(0, 60).c_str() : "accepted");
    if (cpu_ms > 500) status = 1;
    worst = std::max(worst, cpu_ms);
  }
  std::printf("bench-result|PromQL worst template|500 ms budget|%.2f|1.0|%s\n", worst / 500, worst <= 500 ? "yes" : "no");
  return status;
}
