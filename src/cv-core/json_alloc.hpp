// Memory for the nodes of JSON values. A list of many thousands of small
// objects is made of hundreds of thousands of small nodes (object maps,
// their members, strings); taking them from large blocks, in huge pages
// where the system allows, and keeping freed ones for reuse costs a fraction
// of what the general allocator spends on them, in time and in page faults.
//
// Each thread takes nodes from a cache of its own and keeps the nodes it
// frees there, whichever thread made them. What a thread holds beyond a
// bound, and all it holds when it ends, goes to a depot the other threads
// take from before they carve new memory; blocks are never handed back to
// the system. Under the address sanitizer JSON values take every node from
// the general allocator instead, so that each is checked on its own.
#pragma once

#include <array>
#include <cstddef>
#include <new>

namespace cv::core {

/// Nodes up to this size come from the pool.
inline constexpr std::size_t kJsonNodeMax = 128;
/// Arrays from this size on get huge pages of their own; sizes between go
/// to the general allocator.
inline constexpr std::size_t kJsonLargeArray = std::size_t{1} << 20;

/// Memory for `bytes`, aligned for any JSON node.
inline void* json_node_allocate(std::size_t bytes);
/// Gives back what json_node_allocate gave for the same size.
inline void json_node_free(void* node, std::size_t bytes) noexcept;

/// The process's node pool (what json_node_allocate uses outside the
/// sanitizer build); `bytes` from 1 to kJsonNodeMax.
void* json_pool_allocate(std::size_t bytes);
void json_pool_free(void* node, std::size_t bytes) noexcept;

/// Memory of kJsonLargeArray bytes or more, in huge pages of its own.
void* json_large_allocate(std::size_t bytes);
void json_large_free(void* p, std::size_t bytes) noexcept;

/// Free nodes by size class (16-byte steps) and the block nodes are carved
/// from: one thread's cache, or the depot.
class JsonNodeCache {
 public:
  static constexpr std::size_t kGrain = 16;
  static constexpr std::size_t kClasses = kJsonNodeMax / kGrain;

  struct Block {
    char* begin = nullptr;
    char* end = nullptr;
    std::size_t size() const { return static_cast<std::size_t>(end - begin); }
  };

  /// The class of a node of `bytes` (1 to kJsonNodeMax), and its size.
  static std::size_t size_class(std::size_t bytes) { return (bytes - 1) / kGrain; }
  static std::size_t class_size(std::size_t c) { return (c + 1) * kGrain; }

  /// A free node of class `c`, or nullptr.
  void* pop(std::size_t c) noexcept {
    FreeNode* node = free_[c];
    if (!node) return nullptr;
    free_[c] = node->next;
    if (!free_[c]) tail_[c] = nullptr;
    --count_[c];
    return node;
  }
  void push(std::size_t c, void* node) noexcept {
    auto* n = static_cast<FreeNode*>(node);
    n->next = free_[c];
    if (!free_[c]) tail_[c] = n;
    free_[c] = n;
    ++count_[c];
  }
  std::size_t count(std::size_t c) const noexcept { return count_[c]; }
  /// Moves every free node of class `c` to `to`, in one step.
  void give(std::size_t c, JsonNodeCache& to) noexcept;

  /// A node of class `c` carved from the block, or nullptr when the block
  /// has no room for it.
  void* carve(std::size_t c) noexcept;
  /// Makes `block` the one to carve from; gives back the rest of the old one.
  Block swap_block(Block block) noexcept;

 private:
  struct FreeNode {
    FreeNode* next;
  };

  // Freed nodes are pushed at the head; the tail lets give() splice a whole
  // list in one step.
  std::array<FreeNode*, kClasses> free_{};
  std::array<FreeNode*, kClasses> tail_{};
  std::array<std::size_t, kClasses> count_{};
  Block block_;
};

/// The calling thread's cache. A node is taken from it and given back to it
/// in line (a JSON tree makes and frees nodes by the hundred); the pool's
/// functions do the rest: registering the thread, the depot, new blocks.
struct JsonThreadCache {
  JsonNodeCache nodes;
  bool registered = false;
  bool had_block = false;
};
extern thread_local constinit JsonThreadCache json_thread_cache;

/// A thread keeps at most this many free nodes of a class; the next freed
/// sends them all to the depot.
inline constexpr std::size_t kJsonKeptNodes = 16384;

/// json_node_allocate and json_node_free beyond the thread cache's free lists.
void* json_node_allocate_slow(std::size_t bytes);
void json_node_free_slow(void* node, std::size_t bytes) noexcept;

#if defined(__SANITIZE_ADDRESS__)

inline void* json_node_allocate(std::size_t bytes) { return ::operator new(bytes); }
inline void json_node_free(void* node, std::size_t) noexcept { ::operator delete(node); }

#else

inline void* json_node_allocate(std::size_t bytes) {
  if (bytes - 1 < kJsonNodeMax)
    if (void* node = json_thread_cache.nodes.pop(JsonNodeCache::size_class(bytes))) return node;
  return json_node_allocate_slow(bytes);
}

inline void json_node_free(void* node, std::size_t bytes) noexcept {
  JsonThreadCache& cache = json_thread_cache;
  if (node && bytes - 1 < kJsonNodeMax && cache.registered) {
    const std::size_t c = JsonNodeCache::size_class(bytes);
    if (cache.nodes.count(c) < kJsonKeptNodes) return cache.nodes.push(c, node);
  }
  json_node_free_slow(node, bytes);
}

#endif

/// The allocator of the program's JSON values.
template <class T>
struct JsonAllocator {
  using value_type = T;

  JsonAllocator() noexcept = default;
  template <class U>
  JsonAllocator(const JsonAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(json_node_allocate(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { json_node_free(p, n * sizeof(T)); }

  template <class U>
  bool operator==(const JsonAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace cv::core
