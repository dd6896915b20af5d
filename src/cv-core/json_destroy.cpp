// Teardown of JSON values (declared in json_text.hpp).
#include <iterator>
#include <memory>
#include <thread>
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
thread_local bool tearing_down_in_background = false;

template <class T>
void release(T* p) {
  JsonAllocator<T> alloc;
  std::allocator_traits<JsonAllocator<T>>::destroy(alloc, p);
  std::allocator_traits<JsonAllocator<T>>::deallocate(alloc, p, 1);
}

// A list this long (the joined pages of a large fleet, say) is torn down on
// a thread of its own: its owner has no use for the time that takes, and the
// process may well end first. Nothing else refers to a value's children, so
// the list is the thread's alone.
constexpr std::size_t kBackgroundTeardown = 16384;

bool release_in_background(Json::array_t* items) {
  try {
    std::thread([items] {
      tearing_down_in_background = true;  // long lists inside are torn down here too
      release(items);
    }).detach();
    return true;
  } catch (...) {
    return false;  // no thread to be had: the caller tears it down
  }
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
  if (array && !tearing_down_in_background && array->size() >= kBackgroundTeardown && release_in_background(array))
    return;
  ++depth;
  if (array) release(array);
  else release(object);
  --depth;
}

}  // namespace cv::core::json_detail
