// Cost of building the whole command-line definition and parsing one command
// line with it, as every run of the program does. Prints the mean per run.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cv-commands/grammar/root.hpp"

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 2000;
  if (runs <= 0) runs = 2000;
  const std::vector<std::vector<std::string>> lines = {
      {"corvctl", "status"},
      {"corvctl", "-o", "json", "changeset", "review", "7", "approve", "--as", "ops", "sre"},
      {"corvctl", "import", "vector", "conf", "--precedence=-5"},
  };
  const cv::core::Environment env;
  for (const auto& line : lines) {
    std::size_t ok = 0;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) {
      cv::commands::cli::Command definition = cv::commands::cli_command();
      definition.version("1.0.0-rc.7 (1ffc91c7c818)");
      ok += cv::commands::parse_cli(definition, line, env).has_value() ? 1 : 0;
    }
    auto elapsed = std::chrono::steady_clock::now() - start;
    double us = std::chrono::duration<double, std::micro>(elapsed).count() / runs;
    std::string text;
    for (std::size_t k = 1; k < line.size(); ++k) text += (k > 1 ? " " : "") + line[k];
    std::printf("build+parse %-60s %8.1f us%s\n", text.c_str(), us, ok == static_cast<std::size_t>(runs) ? "" : " (FAILED)");
  }
  return 0;
}
