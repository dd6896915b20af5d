#include "cv-core/json_alloc.hpp"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>

namespace cv::core {

// --- blocks -----------------------------------------------------------------------

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// A thread's first block is small and mapped on its own (most commands read
// little JSON); the later ones are huge pages.
constexpr std::size_t kFirstBlock = std::size_t{64} << 10;
constexpr std::size_t kBlock = kHugePage;
// Address space reserved at once for the blocks of every thread: carving a
// block from it needs no system call, and as nothing is ever unmapped the
// other threads are spared the TLB flushes an unmap forces on them. Only
// the pages touched take memory.
constexpr std::size_t kRegion = std::size_t{1} << 30;

std::uintptr_t huge_aligned(void* p) {
  return (reinterpret_cast<std::uintptr_t>(p) + kHugePage - 1) & ~(kHugePage - 1);
}

void advise_huge(std::uintptr_t start, std::size_t size) {
#ifdef MADV_HUGEPAGE
  madvise(reinterpret_cast<void*>(start), size, MADV_HUGEPAGE);  // best effort
#else
  (void)start;
  (void)size;
#endif
}

// `size` bytes (a multiple of the huge page) at a huge-page boundary,
// advised for huge pages: one page more is mapped and trimmed off.
char* map_huge(std::size_t size, int extra_flags) {
  void* p = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | extra_flags, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  auto start = reinterpret_cast<std::uintptr_t>(p);
  std::uintptr_t aligned = huge_aligned(p);
  if (aligned > start) munmap(p, aligned - start);
  if (std::uintptr_t tail = start + size + kHugePage - (aligned + size))
    munmap(reinterpret_cast<void*>(aligned + size), tail);
  advise_huge(aligned, size);
  return reinterpret_cast<char*>(aligned);
}

struct Region {
  std::mutex mutex;
  char* next = nullptr;
  char* end = nullptr;
};
constinit Region region;

JsonNodeCache::Block new_block(bool first) {
  if (first) {
    void* p = mmap(nullptr, kFirstBlock, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return {static_cast<char*>(p), static_cast<char*>(p) + kFirstBlock};
  }
  std::lock_guard lock(region.mutex);
  if (static_cast<std::size_t>(region.end - region.next) < kBlock) {
    std::size_t size = kRegion;
    char* p = map_huge(size, MAP_NORESERVE);
    if (!p) p = map_huge(size = kBlock, MAP_NORESERVE);  // the system would not reserve that much
    if (!p) throw std::bad_alloc();
    region.next = p;
    region.end = p + size;
  }
  char* block = region.next;
  region.next += kBlock;
  return {block, block + kBlock};
}

}  // namespace

// --- one cache --------------------------------------------------------------------

void JsonNodeCache::give(std::size_t c, JsonNodeCache& to) noexcept {
  FreeNode* head = std::exchange(free_[c], nullptr);
  FreeNode* tail = std::exchange(tail_[c], nullptr);
  std::size_t n = std::exchange(count_[c], 0);
  if (!head) return;
  tail->next = to.free_[c];
  if (!to.free_[c]) to.tail_[c] = tail;
  to.free_[c] = head;
  to.count_[c] += n;
}

void* JsonNodeCache::carve(std::size_t c) noexcept {
  std::size_t size = class_size(c);
  if (block_.size() < size) return nullptr;
  void* node = block_.begin;
  block_.begin += size;
  return node;
}

JsonNodeCache::Block JsonNodeCache::swap_block(Block block) noexcept { return std::exchange(block_, block); }

// --- the process's pool -----------------------------------------------------------------

thread_local constinit JsonThreadCache json_thread_cache;

namespace {


// What threads leave for each other: free nodes, and the unused ends of
// the blocks of threads that finished. Trivially destructible, like the
// thread caches, so that nodes freed late in the process's exit still have
// a home.
struct Depot {
  std::mutex mutex;
  JsonNodeCache nodes;
  std::array<std::atomic<bool>, JsonNodeCache::kClasses> stocked{};  // read without the lock
  std::array<JsonNodeCache::Block, 16> spare_blocks{};
  std::size_t spare_count = 0;
};
constinit Depot depot;


// Leaves a finishing thread's nodes and the rest of its block in the depot.
struct ThreadExit {
  ~ThreadExit() {
    std::lock_guard lock(depot.mutex);
    for (std::size_t c = 0; c < JsonNodeCache::kClasses; ++c) {
      if (json_thread_cache.nodes.count(c) == 0) continue;
      json_thread_cache.nodes.give(c, depot.nodes);
      depot.stocked[c].store(true, std::memory_order_relaxed);
    }
    JsonNodeCache::Block rest = json_thread_cache.nodes.swap_block({});
    if (rest.size() >= kJsonNodeMax && depot.spare_count < depot.spare_blocks.size())
      depot.spare_blocks[depot.spare_count++] = rest;
  }
};

void register_thread() {
  json_thread_cache.registered = true;
  thread_local ThreadExit at_exit;
  (void)at_exit;
}

// A block for the calling thread: a spare one left by a finished thread,
// else a new one.
JsonNodeCache::Block next_block() {
  {
    std::lock_guard lock(depot.mutex);
    if (depot.spare_count > 0) return depot.spare_blocks[--depot.spare_count];
  }
  bool first = !json_thread_cache.had_block;
  json_thread_cache.had_block = true;
  return new_block(first);
}

}  // namespace

void* json_pool_allocate(std::size_t bytes) {
  if (!json_thread_cache.registered) register_thread();
  std::size_t c = JsonNodeCache::size_class(bytes);
  JsonNodeCache& nodes = json_thread_cache.nodes;
  if (void* node = nodes.pop(c)) return node;
  if (depot.stocked[c].load(std::memory_order_relaxed)) {
    std::lock_guard lock(depot.mutex);
    depot.nodes.give(c, nodes);
    depot.stocked[c].store(false, std::memory_order_relaxed);
    if (void* node = nodes.pop(c)) return node;
  }
  if (void* node = nodes.carve(c)) return node;
  JsonNodeCache::Block rest = nodes.swap_block(next_block());
  // What is left of the old block is smaller than a node of this class;
  // kept as one free node of the largest class it holds.
  if (rest.size() >= JsonNodeCache::kGrain)
    nodes.push(JsonNodeCache::size_class(rest.size() / JsonNodeCache::kGrain * JsonNodeCache::kGrain), rest.begin);
  if (void* node = nodes.carve(c)) return node;
  throw std::bad_alloc();
}

void json_pool_free(void* node, std::size_t bytes) noexcept {
  if (!json_thread_cache.registered) register_thread();
  std::size_t c = JsonNodeCache::size_class(bytes);
  json_thread_cache.nodes.push(c, node);
  if (json_thread_cache.nodes.count(c) > kJsonKeptNodes) {
    std::lock_guard lock(depot.mutex);
    json_thread_cache.nodes.give(c, depot.nodes);
    depot.stocked[c].store(true, std::memory_order_relaxed);
  }
}

void* json_large_allocate(std::size_t bytes) {
  char* p = map_huge((bytes + kHugePage - 1) & ~(kHugePage - 1), 0);
  if (!p) throw std::bad_alloc();
  return p;
}

void json_large_free(void* p, std::size_t bytes) noexcept {
  munmap(p, (bytes + kHugePage - 1) & ~(kHugePage - 1));
}

// --- JSON values ---------------------------------------------------------------------

void* json_node_allocate_slow(std::size_t bytes) {
  if (bytes >= kJsonLargeArray) return json_large_allocate(bytes);
  if (bytes == 0 || bytes > kJsonNodeMax) return ::operator new(bytes);
  return json_pool_allocate(bytes);
}

void json_node_free_slow(void* node, std::size_t bytes) noexcept {
  if (!node) return;
  if (bytes >= kJsonLargeArray) return json_large_free(node, bytes);
  if (bytes == 0 || bytes > kJsonNodeMax) return ::operator delete(node);
  json_pool_free(node, bytes);
}

}  // namespace cv::core
