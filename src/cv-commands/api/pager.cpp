// api_get_all: every page of a list, joined.
//
// Pages are fetched ahead of their reading: the cursor of the next page is
// taken from the end of each answer (cursor_from_page_end), and reading the
// pages on threads of their own overlaps with fetching the next ones. Every
// decision (join the items, follow the cursor, stop, fail) is still taken on
// read pages in order, exactly as if each page had been read before the
// next was asked for; what was fetched on a cursor that reading did not
// confirm is dropped.
#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "cv-commands/api/page_end.hpp"
#include "cv-commands/api/rest.hpp"

namespace cv::commands {

namespace {

using core::Json;
using core::Result;

constexpr std::size_t kReservedItems = std::size_t{1} << 20;

/// What reading one page gave.
struct ReadPage {
  Result<Json> page;                  // the page, its items moved to the joined list
  std::optional<std::string> cursor;  // its "next_cursor" when a text
  std::size_t items_end = 0;          // length of the joined list with this page's items
};

// Reads pages and hands them out in the order they came, joining their
// items into one list as it goes. Once more than one page is expected it
// reads on threads of its own (two where the machine has the cores to
// spare); a single page is read in place.
class PageReader {
 public:
  PageReader() = default;
  PageReader(const PageReader&) = delete;
  PageReader& operator=(const PageReader&) = delete;
  ~PageReader() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_workers_.notify_all();
    for (auto& w : workers_) w.join();
  }

  void add(std::string body, bool more_expected) {
    if (workers_.empty() && more_expected) {
      std::size_t count = std::thread::hardware_concurrency() > 2 ? 2 : 1;
      try {
        for (std::size_t i = 0; i < count; ++i) workers_.emplace_back([this] { work(); });
      } catch (const std::system_error&) {
        // No thread to be had: pages are read in place, or by those there are.
      }
    }
    // Bodies the workers are done with are freed here, after the lock:
    // freed on the thread that made them, they do not contend with the next
    // answer's allocation.
    std::vector<std::string> read_bodies;
    std::unique_lock lock(mutex_);
    read_bodies.swap(read_bodies_);
    std::size_t index = added_++;
    if (workers_.empty()) {
      lock.unlock();
      Result<Json> page = answer_json(body);
      lock.lock();
      commit(index, std::move(page));
      return;
    }
    bodies_.emplace_back(index, std::move(body));
    if (idle_workers_ > 0) wake_workers_.notify_one();
  }

  /// The next page in order, waiting for it to be read. A failure of the
  /// reading (no memory) is thrown here, as reading in place would.
  ReadPage take() {
    std::unique_lock lock(mutex_);
    ++waiting_;
    page_read_.wait(lock, [&] { return read_.contains(taken_) || failure_; });
    --waiting_;
    if (failure_) std::rethrow_exception(failure_);
    auto it = read_.find(taken_++);
    ReadPage page = std::move(it->second);
    read_.erase(it);
    return page;
  }

  /// Drops every page handed in but not taken, and their items: the joined
  /// list keeps its first `keep` items.
  void discard(std::size_t keep) {
    std::lock_guard lock(mutex_);
    taken_ = joined_ = added_;
    bodies_.clear();
    read_.clear();
    unjoined_.clear();
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(keep), items_.end());
  }

  /// The joined list's first `count` items; ends the reading.
  Json::array_t items(std::size_t count) {
    discard(count);
    return std::move(items_);
  }

 private:
  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_workers_;
      wake_workers_.wait(lock, [&] { return stopping_ || !bodies_.empty(); });
      --idle_workers_;
      if (stopping_) return;
      auto [index, body] = std::move(bodies_.front());
      bodies_.pop_front();
      lock.unlock();
      try {
        Result<Json> page = answer_json(body);
        lock.lock();
        read_bodies_.push_back(std::move(body));
        commit(index, std::move(page));
      } catch (...) {
        if (!lock.owns_lock()) lock.lock();
        failure_ = std::current_exception();
        page_read_.notify_one();
      }
    }
  }

  // Joins the pages that are next in order; called with the lock held.
  void commit(std::size_t index, Result<Json> page) {
    if (index < joined_) return;  // discarded meanwhile
    unjoined_.emplace(index, std::move(page));
    for (auto it = unjoined_.find(joined_); it != unjoined_.end(); it = unjoined_.find(joined_)) {
      ReadPage read{std::move(it->second), std::nullopt, 0};
      unjoined_.erase(it);
      if (read.page && read.page->is_object()) {
        Json& page = *read.page;
        if (auto next = page.find("next_cursor"); next != page.end() && next->is_string())
          read.cursor = next->get<std::string>();
        if (auto items = page.find("items"); items != page.end() && items->is_array()) {
          auto& list = items->get_ref<Json::array_t&>();
          // Room for many pages at once: the list is not copied as it grows,
          // and room never written costs no memory.
          if (items_.capacity() == 0 && read.cursor)
            items_.reserve(std::min<std::size_t>(std::max<std::size_t>(list.size(), 1000) * 128, kReservedItems));
          // Moved, not copied: the pages are ours, and lists can be long.
          items_.insert(items_.end(), std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()));
          Json::array_t().swap(list);
        }
      }
      read.items_end = items_.size();
      read_.emplace(joined_++, std::move(read));
    }
    if (waiting_ > 0) page_read_.notify_one();
  }

  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable wake_workers_;
  std::condition_variable page_read_;
  std::deque<std::pair<std::size_t, std::string>> bodies_;  // to read
  std::map<std::size_t, Result<Json>> unjoined_;            // read, waiting for earlier pages
  std::map<std::size_t, ReadPage> read_;                    // joined, to hand out
  std::vector<std::string> read_bodies_;                    // bodies done with, for the adding thread to free
  Json::array_t items_;                                     // the joined items
  std::size_t added_ = 0;   // pages handed in
  std::size_t joined_ = 0;  // pages joined or dropped
  std::size_t taken_ = 0;   // pages handed out or dropped
  std::size_t idle_workers_ = 0;
  std::size_t waiting_ = 0;
  std::exception_ptr failure_;
  bool stopping_ = false;
};

}  // namespace

Result<Json> api_get_all(ApiTransport& transport, std::string_view path) {
  const char* separator = path.find('?') != std::string_view::npos ? "&" : "?";
  auto page_request = [&](const std::optional<std::string>& cursor) {
    ApiRequest request;
    request.method = ApiMethod::GET;
    request.path = cursor ? fmt::format("{}{}limit=1000&cursor={}", path, separator, encode_query_value(*cursor))
                          : fmt::format("{}{}limit=1000", path, separator);
    return request;
  };

  PageReader reader;
  std::set<std::string> seen_cursors;
  std::optional<std::string> next;  // the page to fetch; none for the first
  for (;;) {
    // Fetch ahead while each page's end names the next.
    std::deque<std::optional<std::string>> named;  // per fetched page, the cursor its end names
    std::set<std::string> named_before(seen_cursors);
    std::optional<core::Error> fetch_error;
    for (std::optional<std::string> cursor = next;;) {
      Result<ApiResponse> answer = send_checked(transport, page_request(cursor));
      if (!answer) {
        fetch_error = std::move(answer).error();
        break;
      }
      std::optional<std::string> guess = cursor_from_page_end(answer->body);
      // A cursor named before is not followed ahead: the reading decides.
      if (guess && !named_before.insert(*guess).second) guess.reset();
      reader.add(std::move(answer->body), guess.has_value() || !named.empty());
      named.push_back(guess);
      if (!guess) break;
      cursor = std::move(guess);
    }

    // Judge the fetched pages in order.
    bool refetch = false;
    while (!named.empty()) {
      std::optional<std::string> guessed = std::move(named.front());
      named.pop_front();
      ReadPage read = reader.take();
      if (!read.page) return std::unexpected(std::move(read.page).error());
      if (!read.cursor) {
        // The last page: it keeps its other keys.
        Json result = read.page->is_object() ? std::move(*read.page) : Json::object();
        result["items"] = reader.items(read.items_end);
        result["next_cursor"] = nullptr;
        return result;
      }
      // A server that hands out a cursor twice would keep us paging forever.
      if (!seen_cursors.insert(*read.cursor).second)
        return core::failf("paging {}: the server sent the cursor \"{}\" a second time", path, *read.cursor);
      if (guessed != read.cursor) {
        // The page names another cursor than its end seemed to: what was
        // fetched after it is not the list's.
        reader.discard(read.items_end);
        next = std::move(read.cursor);
        refetch = true;
        break;
      }
      // The page fetched on this cursor is the one that failed.
      if (named.empty()) return std::unexpected(std::move(*fetch_error));
    }
    // Nothing fetched could be judged: the first request failed.
    if (!refetch) return std::unexpected(std::move(*fetch_error));
  }
}

}  // namespace cv::commands
