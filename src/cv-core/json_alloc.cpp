#include "cv-core/json_alloc.hpp"

#include <sys/mman.h>

#include <cstdint>
#include <mutex>
#include <utility>

namespace cv::core {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

char* map_block(std::size_t size, bool huge) {
  if (!huge) {
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : static_cast<char*>(p);
  }
  // Huge pages need an aligned block: map one page more and trim.
  void* p = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  auto start = reinterpret_cast<std::uintptr_t>(p);
  std::uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
  if (aligned > start) munmap(p, aligned - start);
  std::uintptr_t tail = start + size + kHugePage - (aligned + size);
  if (tail > 0) munmap(reinterpret_cast<void*>(aligned + size), tail);
#ifdef MADV_HUGEPAGE
  madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);  // best effort
#endif
  return reinterpret_cast<char*>(aligned);
}

}  // namespace

void JsonNodeCache::push(std::size_t c, void* node) noexcept {
  auto* n = static_cast<FreeNode*>(node);
  n->next = free_[c];
  free_[c] = n;
}

void* JsonNodeCache::allocate(std::size_t bytes) {
  std::size_t c = size_class(bytes);
  if (FreeNode* node = free_[c]) {
    free_[c] = node->next;
    return node;
  }
  return carve((c + 1) * kGrain);
}

void JsonNodeCache::free(void* node, std::size_t bytes) noexcept { push(size_class(bytes), node); }

void JsonNodeCache::retire_block_into(JsonNodeCache& to) noexcept {
  while (next_ && end_ - next_ >= static_cast<std::ptrdiff_t>(kGrain)) {
    auto room = static_cast<std::size_t>(end_ - next_);
    std::size_t size = room < kJsonNodeMax ? room / kGrain * kGrain : kJsonNodeMax;
    to.push(size_class(size), next_);
    next_ += size;
  }
  next_ = end_ = nullptr;
}

void JsonNodeCache::adopt(JsonNodeCache& other) noexcept {
  for (std::size_t c = 0; c < free_.size(); ++c) {
    while (FreeNode* node = other.free_[c]) {
      other.free_[c] = node->next;
      push(c, node);
    }
  }
  // The larger rest of a block stays one to carve from; the smaller one is
  // cut into free nodes.
  if (other.end_ - other.next_ > end_ - next_) {
    retire_block_into(*this);
    next_ = std::exchange(other.next_, nullptr);
    end_ = std::exchange(other.end_, nullptr);
    had_block_ = true;
  } else {
    other.retire_block_into(*this);
  }
}

void* JsonNodeCache::carve(std::size_t size) {
  if (end_ - next_ < static_cast<std::ptrdiff_t>(size)) {
    retire_block_into(*this);  // the rest of the old block stays as free nodes
    std::size_t block = had_block_ ? kBlock : kFirstBlock;
    char* p = map_block(block, had_block_);
    if (!p) throw std::bad_alloc();
    next_ = p;
    end_ = p + block;
    had_block_ = true;
  }
  void* node = next_;
  next_ += size;
  return node;
}

#if defined(__SANITIZE_ADDRESS__)

void* json_node_allocate(std::size_t bytes) { return ::operator new(bytes); }
void json_node_free(void* node, std::size_t) noexcept { ::operator delete(node); }

#else

namespace {

// What finished threads left behind. Like the caches it is trivially
// destructible, so nodes freed late in the process's exit still have a home.
struct Leftovers {
  std::mutex mutex;
  JsonNodeCache cache;
};
constinit Leftovers leftovers;

struct ThreadCache {
  JsonNodeCache nodes;
  bool started = false;
};
thread_local constinit ThreadCache local;

// Hands a finishing thread's nodes to the threads after it.
struct ThreadExit {
  ~ThreadExit() {
    std::lock_guard lock(leftovers.mutex);
    leftovers.cache.adopt(local.nodes);
  }
};

JsonNodeCache& thread_nodes() {
  if (!local.started) {
    local.started = true;
    thread_local ThreadExit at_exit;
    (void)at_exit;
    std::lock_guard lock(leftovers.mutex);
    local.nodes.adopt(leftovers.cache);
  }
  return local.nodes;
}

}  // namespace

void* json_node_allocate(std::size_t bytes) {
  if (bytes == 0 || bytes > kJsonNodeMax) return ::operator new(bytes);
  return thread_nodes().allocate(bytes);
}

void json_node_free(void* node, std::size_t bytes) noexcept {
  if (!node) return;
  if (bytes == 0 || bytes > kJsonNodeMax) {
    ::operator delete(node);
    return;
  }
  thread_nodes().free(node, bytes);
}

#endif

}  // namespace cv::core
