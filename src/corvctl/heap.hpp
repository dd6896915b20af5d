// How the process's heap is laid out before a command runs.
#pragma once

namespace cv::corvctl {

/// Reserves the main heap in one stretch of address space and asks the
/// kernel to back it with transparent huge pages, so that a command touching
/// megabytes of fresh memory takes a few faults instead of one per 4 KiB page.
/// Blocks up to 32 MiB come from that heap rather than from mappings of their
/// own. Does nothing in sanitizer builds (their allocator is not the C
/// library's) or where the kernel refuses; never fails.
void prepare_heap();

}  // namespace cv::corvctl
