#include "cv-commands/change_set_ref.hpp"

#include "cv-commands/errors.hpp"
#include "cv-commands/workcopy/store.hpp"

namespace cv::commands {

core::Result<std::string> resolve_change_set_ref(const std::filesystem::path& start,
                                                 const std::optional<std::string>& reference) {
  if (reference) return *reference;
  std::optional<WorkingCopy> wc = CV_TRY(find_working_copy(start));
  if (wc && wc->base.change_set) return std::to_string(wc->base.change_set->number);
  return std::unexpected(no_change_set_error());
}

}  // namespace cv::commands
