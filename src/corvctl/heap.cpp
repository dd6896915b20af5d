#include "corvctl/heap.hpp"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace cv::corvctl {

namespace {

// The sanitizers bring their own allocator (GCC and clang both say so with
// these macros).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kOwnAllocator = false;
#else
constexpr bool kOwnAllocator = true;
#endif

constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
// Address space only: pages nobody touches cost nothing.
constexpr int kReserve = 64 << 20;
constexpr int kLargestHeapBlock = 32 << 20;

}  // namespace

void prepare_heap() {
  if constexpr (!kOwnAllocator) return;
  // Large blocks from the heap too (a mapping of their own would fault page
  // by page), and a heap that is never handed back while the process runs.
  mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock);
  mallopt(M_TRIM_THRESHOLD, 2 * kReserve);
  mallopt(M_TOP_PAD, kReserve);
  // One block larger than whatever the heap has free makes it grow now, by
  // the block plus the reserve; freed, it returns to the heap's top, whose
  // start it shows. (volatile: the compiler may drop an unused allocation.)
  constexpr std::uintptr_t kProbe = 1 << 20;
  void* volatile probe = std::malloc(kProbe);
  const auto top = reinterpret_cast<std::uintptr_t>(probe);
  std::free(probe);
  const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0));
  if (probe == nullptr || end == static_cast<std::uintptr_t>(-1)) return;
  // Huge pages start above the page the allocator wrote at the probe's end:
  // a 2 MiB stretch that already holds a small page keeps small pages.
  const std::uintptr_t first = (top + kProbe + 64 + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = end & ~(kHugePage - 1);
  if (last <= first + kHugePage) return;
  // The stretch below the first huge page is taken by a block that is never
  // used or freed (address space only), so the blocks of the run start on
  // huge pages.
  void* volatile filler = std::malloc(first - top - 32);
  (void)filler;
  // A kernel without transparent huge pages says no; the heap works as before.
  (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace cv::corvctl
