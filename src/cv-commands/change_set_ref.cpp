/*
 * Picks the change set reference: the given one unchanged, else the decimal number the working
 * copy around ctx's directory recorded (read under its shared lock), else a plain error.
 */
#include "cv-commands/change_set_ref.hpp"

#include "cv-commands/errors.hpp"
#include "cv-commands/held_working_copy.hpp"

namespace cv::commands {

core::Result<std::string> resolve_change_set_ref(CommandContext& ctx, const std::optional<std::string>& reference) {
  if (reference) return *reference;
  std::optional<HeldWorkingCopy> held = CV_TRY(hold_working_copy_if_any(ctx, LockMode::shared));
  if (held && held->wc.base.change_set) return std::to_string(held->wc.base.change_set->number);
  return std::unexpected(no_change_set_error());
}

}  // namespace cv::commands
