// Memory for the nodes of JSON values. A list of many thousands of small
// objects is made of hundreds of thousands of small nodes (object maps,
// their members, strings); taking them from large blocks, in huge pages
// where the system allows, and keeping freed ones for reuse costs a fraction
// of what the general allocator spends on them, in time and in page faults.
//
// Each thread takes nodes from a cache of its own and keeps the nodes it
// frees there, whichever thread made them. Blocks are never handed back to
// the system; a finishing thread leaves its free nodes to the threads after
// it. Under the address sanitizer every node comes from the general
// allocator instead, so that each is checked on its own.
#pragma once

#include <array>
#include <cstddef>
#include <new>

namespace cv::core {

/// Nodes up to this size come from the pool; larger requests (long arrays)
/// go to the general allocator.
inline constexpr std::size_t kJsonNodeMax = 128;

/// Memory for `bytes`, aligned for any JSON node.
void* json_node_allocate(std::size_t bytes);
/// Gives back what json_node_allocate gave for the same size.
void json_node_free(void* node, std::size_t bytes) noexcept;

/// One thread's nodes: free lists per size class (16-byte steps) and the
/// block nodes are carved from.
class JsonNodeCache {
 public:
  static constexpr std::size_t kGrain = 16;
  static constexpr std::size_t kFirstBlock = std::size_t{64} << 10;  // most commands read little JSON
  static constexpr std::size_t kBlock = std::size_t{2} << 20;        // one huge page

  /// `bytes` from 1 to kJsonNodeMax.
  void* allocate(std::size_t bytes);
  void free(void* node, std::size_t bytes) noexcept;
  /// Takes every free node of `other` and the rest of its block; `other`
  /// is left empty.
  void adopt(JsonNodeCache& other) noexcept;

 private:
  struct FreeNode {
    FreeNode* next;
  };
  static std::size_t size_class(std::size_t bytes) { return (bytes - 1) / kGrain; }
  void push(std::size_t size_class, void* node) noexcept;
  void retire_block_into(JsonNodeCache& to) noexcept;
  void* carve(std::size_t size);

  std::array<FreeNode*, kJsonNodeMax / kGrain> free_{};
  char* next_ = nullptr;
  char* end_ = nullptr;
  bool had_block_ = false;
};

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
