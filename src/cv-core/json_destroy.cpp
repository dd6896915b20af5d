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

template <>
void Json::json_value::destroy(value_t t) {
  if (t != value_t::array && t != value_t::object) {
    if (t == value_t::string) release(string);
    if (t == value_t::binary) release(binary);
    return;
  }
  if (depth >= kRecursiveDepth) {
    // Move the children out level by level until none is left with any.
    std::vector<Json> stack;
    auto take_children = [&](Json::json_value& v, value_t type) {
      if (type == value_t::array) {
        std::move(v.array->begin(), v.array->end(), std::back_inserter(stack));
        v.array->clear();
      } else {
        for (auto& member : *v.object) stack.push_back(std::move(member.second));
        v.object->clear();
      }
    };
    take_children(*this, t);
    while (!stack.empty()) {
      Json current(std::move(stack.back()));
      stack.pop_back();
      if (current.m_type == value_t::array || current.m_type == value_t::object)
        take_children(current.m_value, current.m_type);
    }
  }
  if (t == value_t::array && !tearing_down_in_background && array->size() >= kBackgroundTeardown &&
      release_in_background(array))
    return;
  ++depth;
  if (t == value_t::array) release(array);
  else release(object);
  --depth;
}
