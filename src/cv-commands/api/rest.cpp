#include "cv-commands/api/rest.hpp"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "cv-core/json_read.hpp"
#include "cv-commands/api/page_end.hpp"
#include "cv-spec/diagnostic.hpp"

namespace cv::commands {
namespace {

using core::Json;
using core::Result;

constexpr int kTransientAttempts = 3;  // transport errors and 503
constexpr int kThrottleAttempts = 5;   // 429
constexpr std::chrono::seconds kMaxRetryAfter{10};

bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

ApiRequest make_request(ApiMethod method, std::string_view path) {
  ApiRequest request;
  request.method = method;
  request.path = std::string(path);
  return request;
}

Json body_value(const std::string& body) {
  auto parsed = core::read_json(body);
  if (!parsed) return Json(core::utf8_lossy(body));
  return std::move(*parsed);
}

}  // namespace

bool status_is_success(const ApiResponse& response) { return response.status >= 200 && response.status <= 299; }

std::optional<std::string> find_header_ci(const HeaderList& headers, std::string_view name) {
  for (const auto& [key, value] : headers)
    if (ascii_iequal(key, name)) return value;
  return std::nullopt;
}

ApiRequest set_json_body(ApiRequest request, const Json& value) {
  std::string body;
  body.reserve(128);
  body += core::json_compact(value);
  request.body = std::move(body);
  request.headers.emplace_back("content-type", "application/json");
  return request;
}

bool is_retryable(const ApiRequest& request) {
  switch (request.method) {
    case ApiMethod::GET: return true;
    case ApiMethod::POST:
      // Token creation must never run twice: a retried POST could mint a
      // second credential the user never sees.
      return request.target.kind == ApiTarget::Kind::Server && !request.path.starts_with("/api/v1/tokens") &&
             !request.path.starts_with("/api/v1/enrollment-tokens");
    default: return false;
  }
}

std::chrono::seconds retry_after_pause(const ApiResponse& response) {
  std::optional<std::string> value = find_header_ci(response.headers, "retry-after");
  std::uint64_t seconds = 1;
  if (value) {
    std::string_view text = *value;
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    bool ok = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    std::uint64_t n = 0;
    for (char c : ok ? text : std::string_view{}) {
      auto digit = static_cast<std::uint64_t>(c - '0');
      if (n > (UINT64_MAX - digit) / 10) {
        ok = false;
        break;
      }
      n = n * 10 + digit;
    }
    if (ok) seconds = n;
  }
  return std::chrono::seconds(std::min<std::uint64_t>(seconds, kMaxRetryAfter.count()));
}

std::string new_idempotency_key() {
  unsigned char b[16];
  size_t got = 0;
  while (got < sizeof b) {
    ssize_t n = ::getrandom(b + got, sizeof b - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    got += static_cast<size_t>(n);
  }
  if (got < sizeof b) {  // no kernel randomness: fall back to the library's source
    std::random_device rd;
    for (auto& byte : b) byte = static_cast<unsigned char>(rd());
  }
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return fmt::format("{:02x}{:02x}{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}{:02x}{:02x}{:02x}{:02x}",
                     b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14],
                     b[15]);
}

Result<ApiResponse> execute_with_retries(ApiTransport& transport, ApiRequest request) {
  const bool retryable = is_retryable(request);
  if (retryable && request.method == ApiMethod::POST && !find_header_ci(request.headers, "idempotency-key"))
    request.headers.emplace_back("idempotency-key", new_idempotency_key());

  auto pause = [&](std::chrono::nanoseconds d) {
    if (d.count() > 0) transport.sleeper().sleep(d);
  };
  for (int attempt = 1;; ++attempt) {
    Result<ApiResponse> answer = transport.send(request);
    if (!answer) {
      if (retryable && attempt < kTransientAttempts) {
        pause(attempt == 1 ? std::chrono::milliseconds(500) : std::chrono::milliseconds(1000));
        continue;
      }
      return answer;
    }
    if (answer->status == 503 && retryable && attempt < kTransientAttempts) {
      pause(retry_after_pause(*answer));
      continue;
    }
    if (answer->status == 429 && attempt < kThrottleAttempts) {
      pause(retry_after_pause(*answer));
      continue;
    }
    return answer;
  }
}

ApiError api_error_from_response(const ApiResponse& response) {
  ApiError error;
  error.status = response.status;
  error.body = body_value(response.body);
  const Json& body = error.body;
  auto text_member = [&](const char* key) -> std::optional<std::string> {
    if (body.is_object()) {
      auto it = body.find(key);
      if (it != body.end() && it->is_string()) return it->get<std::string>();
    }
    return std::nullopt;
  };
  error.code = text_member("code").value_or("");
  error.title = text_member("title").value_or(fmt::format("HTTP {}", response.status));
  error.detail = text_member("detail");
  if (!error.detail && body.is_string() && !body.get_ref<const std::string&>().empty())
    error.detail = body.get<std::string>();
  if (body.is_object()) {
    auto it = body.find("diagnostics");
    if (it != body.end() && it->is_array()) {
      auto list = spec::read_diagnostic_list(*it);
      if (list) error.diagnostics = std::move(*list);
    }
  }
  return error;
}

Result<ApiResponse> send_checked(ApiTransport& transport, ApiRequest request) {
  ApiResponse answer = CV_TRY(execute_with_retries(transport, std::move(request)));
  if (status_is_success(answer)) return answer;
  return core::fail(make_api_error(api_error_from_response(answer)));
}

Result<Json> send_json(ApiTransport& transport, ApiRequest request) {
  ApiResponse answer = CV_TRY(send_checked(transport, std::move(request)));
  if (answer.body.empty()) return Json(nullptr);
  return body_value(answer.body);
}

Result<Json> api_get(ApiTransport& transport, std::string_view path) {
  return send_json(transport, make_request(ApiMethod::GET, path));
}
Result<Json> api_post(ApiTransport& transport, std::string_view path, Json value) {
  return send_json(transport, set_json_body(make_request(ApiMethod::POST, path), value));
}
Result<Json> api_put(ApiTransport& transport, std::string_view path, Json value) {
  return send_json(transport, set_json_body(make_request(ApiMethod::PUT, path), value));
}
Result<Json> api_patch(ApiTransport& transport, std::string_view path, Json value) {
  return send_json(transport, set_json_body(make_request(ApiMethod::PATCH, path), value));
}
Result<Json> api_delete(ApiTransport& transport, std::string_view path) {
  return send_json(transport, make_request(ApiMethod::DELETE, path));
}

Result<std::optional<Json>> api_get_optional(ApiTransport& transport, std::string_view path) {
  Result<Json> value = api_get(transport, path);
  if (value) return std::optional<Json>(std::move(*value));
  if (const auto* api = value.error().find<ApiError>(); api && api->status == 404) return std::optional<Json>();
  return std::unexpected(std::move(value).error());
}

Result<std::string> api_request_bytes(ApiTransport& transport, std::string_view path) {
  ApiResponse answer = CV_TRY(send_checked(transport, make_request(ApiMethod::GET, path)));
  return std::move(answer.body);
}

namespace {

// --- paging ---------------------------------------------------------------------

// A page's answer as send_json gives it.
Json page_value(const std::string& body) { return body.empty() ? Json(nullptr) : body_value(body); }

// Reads pages in the order they are handed in. Once more than one page is
// expected it does so on a thread of its own, so that reading a page
// overlaps with fetching the next; a single page is read in place.
class PageReader {
 public:
  PageReader() = default;
  PageReader(const PageReader&) = delete;
  PageReader& operator=(const PageReader&) = delete;
  ~PageReader() {
    if (!worker_.joinable()) return;
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_worker_.notify_one();
    worker_.join();
  }

  void add(std::string body, bool more_expected) {
    if (!worker_.joinable() && more_expected) worker_ = std::thread([this] { work(); });
    if (!worker_.joinable()) {
      read_.push_back(page_value(body));
      return;
    }
    {
      std::lock_guard lock(mutex_);
      bodies_.push_back(std::move(body));
    }
    wake_worker_.notify_one();
  }

  /// The next page in order, waiting for it to be read.
  Json take() {
    std::unique_lock lock(mutex_);
    page_read_.wait(lock, [&] { return !read_.empty(); });
    Json page = std::move(read_.front());
    read_.pop_front();
    return page;
  }

  /// Drops the pages handed in but not taken (the one being read when it
  /// is done).
  void discard() {
    std::lock_guard lock(mutex_);
    discarded_ += busy_;
    bodies_.clear();
    read_.clear();
  }

 private:
  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_worker_.wait(lock, [&] { return stopping_ || !bodies_.empty(); });
      if (stopping_) return;
      std::string body = std::move(bodies_.front());
      bodies_.pop_front();
      busy_ = 1;
      lock.unlock();
      Json page = page_value(body);
      lock.lock();
      busy_ = 0;
      if (discarded_ > 0) {
        --discarded_;
        continue;
      }
      read_.push_back(std::move(page));
      page_read_.notify_one();
    }
  }

  std::thread worker_;
  std::mutex mutex_;
  std::condition_variable wake_worker_;
  std::condition_variable page_read_;
  std::deque<std::string> bodies_;
  std::deque<Json> read_;
  std::size_t busy_ = 0;
  std::size_t discarded_ = 0;
  bool stopping_ = false;
};

}  // namespace

Result<Json> api_get_all(ApiTransport& transport, std::string_view path) {
  const char* separator = path.find('?') != std::string_view::npos ? "&" : "?";
  auto page_path = [&](const std::optional<std::string>& cursor) {
    if (!cursor) return fmt::format("{}{}limit=1000", path, separator);
    return fmt::format("{}{}limit=1000&cursor={}", path, separator, encode_query_value(*cursor));
  };

  // Pages are fetched ahead of their reading: the cursor of the next page is
  // taken from the end of each answer, and the reading on the page reader's
  // thread then confirms it. Every decision (join the items, follow the
  // cursor, stop, fail) is taken on read pages in order, exactly as if each
  // page had been read before the next was asked for; what was fetched on a
  // cursor that reading did not confirm is dropped.
  PageReader reader;
  // Each page's items as they came, joined once at the end in one array of
  // the exact size: no repeated growth of a long array.
  std::vector<Json::array_t> pages;
  std::set<std::string> seen_cursors;
  std::optional<std::string> next;  // the page to fetch; none for the first
  for (;;) {
    // Fetch ahead while each page names the next.
    std::deque<std::optional<std::string>> named;  // per fetched page, the cursor its end names
    std::set<std::string> named_before(seen_cursors);
    std::optional<core::Error> fetch_error;
    for (std::optional<std::string> cursor = next;;) {
      Result<ApiResponse> answer = send_checked(transport, make_request(ApiMethod::GET, page_path(cursor)));
      if (!answer) {
        fetch_error = std::move(answer).error();
        break;
      }
      std::optional<std::string> guess = cursor_from_page_end(answer->body);
      // A cursor seen before is not followed ahead: reading decides.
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
      Json page = reader.take();
      std::optional<std::string> cursor;
      if (page.is_object()) {
        if (auto it = page.find("items"); it != page.end() && it->is_array())
          pages.push_back(std::move(it->get_ref<Json::array_t&>()));
        if (auto it = page.find("next_cursor"); it != page.end() && it->is_string())
          cursor = it->get<std::string>();
      }
      if (!cursor) {
        // The last page: it keeps its other keys.
        reader.discard();
        Json items = Json::array();
        auto& all = items.get_ref<Json::array_t&>();
        std::size_t total = 0;
        for (const auto& p : pages) total += p.size();
        all.reserve(total);
        // Moved, not copied: the pages are ours, and lists can be long.
        for (auto& p : pages) {
          all.insert(all.end(), std::make_move_iterator(p.begin()), std::make_move_iterator(p.end()));
          Json::array_t().swap(p);
        }
        Json result = page.is_object() ? std::move(page) : Json::object();
        result["items"] = std::move(items);
        result["next_cursor"] = nullptr;
        return result;
      }
      // A server that hands out a cursor twice would keep us paging forever.
      if (!seen_cursors.insert(*cursor).second)
        return core::failf("paging {}: the server sent the cursor \"{}\" a second time", path, *cursor);
      if (guessed != cursor) {
        // The page named another cursor than its end seemed to: what was
        // fetched after it is not the list's.
        reader.discard();
        next = std::move(cursor);
        refetch = true;
        break;
      }
      if (named.empty()) {
        // The page fetched on this cursor is the one that failed.
        return std::unexpected(std::move(*fetch_error));
      }
    }
    if (!refetch) return std::unexpected(std::move(*fetch_error));
  }
}

}  // namespace cv::commands
