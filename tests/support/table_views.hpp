// The plain result tables of output/table_views.hpp, all of them, for the
// tests that go over every table: a table added there is added here too.
#pragma once

#include <span>
#include <string_view>

#include "cv-commands/output/table_views.hpp"

namespace cv::testing {

std::span<const commands::TableView* const> all_table_views();
/// The table of that view name; nullptr when there is none.
const commands::TableView* find_table_view(std::string_view name);

}  // namespace cv::testing
