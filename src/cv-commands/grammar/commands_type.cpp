/*
 * Gives Commands defaulted out-of-line copy, move and destructor, and makes equality compare the
 * two values as CommandsVariant.
 */
#include "cv-commands/grammar/root.hpp"

namespace cv::commands {

Commands::Commands(const Commands&) = default;
Commands::Commands(Commands&&) noexcept = default;
Commands::~Commands() = default;

bool operator==(const Commands& a, const Commands& b) {
  return static_cast<const CommandsVariant&>(a) == static_cast<const CommandsVariant&>(b);
}

}  // namespace cv::commands
