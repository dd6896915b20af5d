// Renders a 10,000-row table the way `hosts` prints it and reports how long
// building the text takes (min and median of several runs).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "cv-commands/output/table_views.hpp"
#include "cv-core/io.hpp"

using cv::commands::Json;

int main(int argc, char** argv) {
  const int rows = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 21;
  Json items = Json::array();
  for (int i = 0; i < rows; ++i) {
    // Every seventh row (i % 7 == 0) gets a name with UTF-8 ü, so multibyte text is in the table;
    // for example row 0 is "host-0-münchen", kind windows.
    items.push_back(Json{{"name", "host-" + std::to_string(i) + (i % 7 ? "" : "-m\xC3\xBCnchen")},
                         {"kind", i % 3 ? "linux" : "windows"},
                         {"owner", {{"display_name", "team-" + std::to_string(i % 40)}, {"id", i % 40}}},
                         {"last_seen_at", "2024-05-01T12:34:56.789012+02:00"},
                         {"labels", {{"env", i % 2 ? "prod" : "dev"}, {"rack", i % 50}, {"tier", "web"}}}});
  }
  const Json answer{{"items", std::move(items)}, {"next_cursor", nullptr}};

  std::vector<double> ms;
  std::size_t bytes = 0;
  for (int r = 0; r < runs; ++r) {
    // A fresh context and StringWriter each run keep output from piling up across runs; sink stays
    // valid because ctx owns the writer until the iteration ends.
    cv::commands::CommandContext ctx;
    auto out = std::make_unique<cv::core::StringWriter>();
    auto* sink = out.get();
    ctx.stdout_writer = std::move(out);
    // Only render_table_view is timed, not building the rows.
    auto start = std::chrono::steady_clock::now();
    if (!cv::commands::render_table_view(ctx, answer, cv::commands::table_views::hosts)) return 1;
    auto end = std::chrono::steady_clock::now();
    ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    // Each run's output is the same, so the last run's size stands for all.
    bytes = sink->text().size();
  }
  // After sorting, front is min and back is max; with the default 21 runs the median is ms[10].
  std::sort(ms.begin(), ms.end());
  std::printf("rows: %d, output: %zu bytes, runs: %d\n", rows, bytes, runs);
  std::printf("render (build + one write): min %.2f ms, median %.2f ms, max %.2f ms\n", ms.front(), ms[ms.size() / 2],
              ms.back());
  // No peer: the budget is 50 ms, the ratio the median's share of it.
  const double share = ms[ms.size() / 2] / 50.0;
  // A 25 ms median gives share 0.50, printed "yes", and exit status 0.
  std::printf("bench-result|table of 10,000 hosts|50 ms budget|%.2f|1.0|%s\n", share, share <= 1.0 ? "yes" : "no");
  return share <= 1.0 ? 0 : 1;
}
