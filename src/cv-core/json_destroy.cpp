// Teardown of JSON values (declared in json_text.hpp).
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "cv-core/json_text.hpp"

namespace {

using cv::core::Json;
using cv::core::JsonAllocator;
using nlohmann::detail::value_t;

// Containers nested deeper than this are taken apart iteratively, so that
// no value, however deep, can exhaust the stack.
constexpr int kRecursiveDepth = 64;
thread_local int depth = 0;

template <class T>
void release(T* p) {
  JsonAllocator<T> alloc;
  std::allocator_traits<JsonAllocator<T>>::destroy(alloc, p);
  std::allocator_traits<JsonAllocator<T>>::deallocate(alloc, p, 1);
}

}  // namespace

namespace cv::core::json_detail {

void destroy_container(void* container, value_t t) {
  if (t == value_t::binary) return release(static_cast<Json::binary_t*>(container));
  auto* array = t == value_t::array ? static_cast<Json::array_t*>(container) : nullptr;
  auto* object = t == value_t::object ? static_cast<Json::object_t*>(container) : nullptr;
  if (depth >= kRecursiveDepth) {
    // Move the children out level by level until none is left with any.
    std::vector<Json> stack;
    auto take_array = [&](Json::array_t& items) {
      std::move(items.begin(), items.end(), std::back_inserter(stack));
      items.clear();
    };
    auto take_object = [&](Json::object_t& members) {
      for (auto& member : members) stack.push_back(std::move(member.second));
      members.clear();
    };
    if (array) take_array(*array);
    else take_object(*object);
    while (!stack.empty()) {
      Json current(std::move(stack.back()));
      stack.pop_back();
      if (current.is_array()) take_array(current.get_ref<Json::array_t&>());
      else if (current.is_object()) take_object(current.get_ref<Json::object_t&>());
    }
  }
  ++depth;
  if (array) release(array);
  else release(object);
  --depth;
}

}  // namespace cv::core::json_detail
