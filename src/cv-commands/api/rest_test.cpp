/*
 * Checks the REST helpers against a scripted FakeTransport. Each test queues transport failures or
 * replies, calls api_get, api_post, execute_with_retries, api_get_all or the error readers, and
 * then inspects the recorded requests, their headers and the sleeper's pauses. The retry tests pin
 * which methods and paths are repeated, how many attempts are made and how long each pause lasts.
 * The error tests pin how a non-2xx body becomes an ApiError and its display text. The paging
 * tests pin limit and cursor encoding, how pages are joined, reading ahead, and the stop on a
 * repeated cursor.
 */
#include "cv-commands/api/rest.hpp"

#include <gtest/gtest.h>


#include "support/fake_transport.hpp"

namespace cv::commands {
namespace api_rest_test {

using namespace std::chrono_literals;
using core::Json;
using cv::testing::FakeTransport;

// Builds an expected pause list from mixed ms and s literals; each converts to nanoseconds, so the
// vector compares directly with t.sleeps.pauses.
std::vector<std::chrono::nanoseconds> ns(std::initializer_list<std::chrono::nanoseconds> list) { return list; }

TEST(Retries, GetRetriesTransportErrorsThreeTimesWithGrowingPauses) {
  FakeTransport t;
  // Four answers are queued but only three attempts are made, so the 200 is never reached and the
  // third transport error is the result.
  t.fail("refused 1").fail("refused 2").fail("refused 3").reply(200, "{}");
  auto r = api_get(t, "/api/v1/agents");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "refused 3");
  EXPECT_EQ(t.requests.size(), 3u);
  // Two pauses for three attempts: 500 ms before the second attempt and 1000 ms before the third,
  // with none after the last failure.
  EXPECT_EQ(t.sleeps.pauses, ns({500ms, 1000ms}));
}

TEST(Retries, RetryablePostCarriesOneGeneratedKeyOnEveryAttempt) {
  FakeTransport t;
  // A transport error, then a 503, then a 201: the POST succeeds on its third attempt, so both
  // kinds of failure are retried for this path.
  t.fail("reset").reply(503).reply(201, R"({"id":"t1"})");
  auto r = api_post(t, "/api/v1/teams", Json{{"name", "ops"}});
  ASSERT_TRUE(r) << r.error().full();
  EXPECT_EQ((*r)["id"], "t1");
  ASSERT_EQ(t.requests.size(), 3u);
  // The key is read from the first request and compared with every later one in the loop below, so
  // a fresh key on each attempt would fail.
  auto key = FakeTransport::header(t.requests[0], "idempotency-key");
  ASSERT_TRUE(key);
  // Version 4, RFC 4122 variant, lower-case hexadecimal in 8-4-4-4-12 groups.
  ASSERT_EQ(key->size(), 36u);
  // Indexes 8, 13, 18 and 23 are the dashes of the 36-character form; every other index must be a
  // lower-case hexadecimal digit.
  for (size_t i = 0; i < key->size(); ++i) {
    char c = (*key)[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) EXPECT_EQ(c, '-') << *key;
    else EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << *key;
  }
  // Index 14 is the first digit of the third group and index 19 the first of the fourth; they
  // carry the version and variant named above.
  EXPECT_EQ((*key)[14], '4');
  EXPECT_NE(std::string("89ab").find((*key)[19]), std::string::npos);
  for (const auto& req : t.requests) {
    EXPECT_EQ(FakeTransport::header(req, "idempotency-key"), key);
    EXPECT_EQ(FakeTransport::header(req, "content-type"), "application/json");
    EXPECT_EQ(req.body, R"({"name":"ops"})");
  }
  // Two calls must give different keys, so a key is generated for each call rather than fixed.
  EXPECT_NE(new_idempotency_key(), new_idempotency_key());
}

TEST(Retries, OwnIdempotencyKeyInCapitalsIsKept) {
  FakeTransport t;
  t.reply(200, "{}");
  ApiRequest req;
  req.method = ApiMethod::POST;
  req.path = "/api/v1/teams";
  // The header name is capitalised, unlike the lower-case name the helpers add; the expected list
  // below holds exactly one entry, so no second key may be appended.
  req.headers = {{"Idempotency-Key", "mine"}};
  ASSERT_TRUE(send_json(t, req));
  EXPECT_EQ(t.requests[0].headers, (HeaderList{{"Idempotency-Key", "mine"}}));
}

TEST(Retries, WhichRequestsAreRetriedOnTransportErrorsAnd503) {
  struct Case {
    ApiMethod method;
    std::string path;
    ApiTarget target;
    bool retried;
  };
  // Only GETs on either target and the POST to /api/v1/teams are retried; the token, rotate,
  // enrollment-token and agent enroll POSTs, and every PUT, PATCH and DELETE, are sent once.
  const Case cases[] = {
      {ApiMethod::GET, "/api/v1/x", ApiTarget::server(), true},
      {ApiMethod::GET, "/agent/v1/cfg", ApiTarget::agent(std::nullopt), true},
      {ApiMethod::POST, "/api/v1/teams", ApiTarget::server(), true},
      {ApiMethod::POST, "/api/v1/tokens", ApiTarget::server(), false},
      {ApiMethod::POST, "/api/v1/tokens/x/rotate", ApiTarget::server(), false},
      {ApiMethod::POST, "/api/v1/enrollment-tokens", ApiTarget::server(), false},
      {ApiMethod::POST, "/agent/v1/vector/enroll", ApiTarget::agent("https://a"), false},
      {ApiMethod::PUT, "/api/v1/x", ApiTarget::server(), false},
      {ApiMethod::PATCH, "/api/v1/x", ApiTarget::server(), false},
      {ApiMethod::DELETE, "/api/v1/x", ApiTarget::server(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{} {}", method_text(c.method), c.path));
    for (bool transport_error : {true, false}) {
      FakeTransport t;
      // Three identical failures are queued, so a retried request uses all three attempts while a
      // request sent once leaves two unused.
      for (int i = 0; i < 3; ++i) transport_error ? (void)t.fail("down") : (void)t.reply(503);
      ApiRequest req;
      req.method = c.method;
      req.path = c.path;
      req.target = c.target;
      auto r = execute_with_retries(t, req);
      EXPECT_EQ(t.requests.size(), c.retried ? 3u : 1u);
      // A 503 comes back as a response rather than an error, so the last one is returned with its
      // status; a transport error leaves no response to check.
      if (!transport_error) {
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 503);
      }
      bool keyed = FakeTransport::header(t.requests[0], "idempotency-key").has_value();
      // A key is expected only on POSTs that are retried; GETs and POSTs sent once carry none.
      EXPECT_EQ(keyed, c.retried && c.method == ApiMethod::POST);
    }
  }
}

TEST(Retries, ThrottledAnswersAreRetriedUpToFiveAttemptsForAnyMethod) {
  FakeTransport t;
  // Six 429 answers are queued, but attempts stop at five, so the fifth 429 is returned as a
  // response; this POST is retried here even though it is sent once on a transport error.
  for (int i = 0; i < 6; ++i) t.reply(429, "", {{"retry-after", "2"}});
  auto r = execute_with_retries(t, ApiRequest{.path = "/api/v1/tokens", .method = ApiMethod::POST});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 429);
  EXPECT_EQ(t.requests.size(), 5u);
  // Four pauses of 2 s each, taken from the retry-after header, fall between the five attempts.
  EXPECT_EQ(t.sleeps.pauses, ns({2s, 2s, 2s, 2s}));
}

TEST(Retries, OneAttemptCountServesAllCases) {
  FakeTransport t;
  // A 429 uses the first attempt and the two transport errors the next two, so the third attempt's
  // error ends the run before the 200 is served.
  t.reply(429).fail("one").fail("two").reply(200);
  auto r = execute_with_retries(t, ApiRequest{.path = "/api/v1/x"});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "two");
  // The 429 without a retry-after pauses 1 s; the transport error that follows pauses 1000 ms, not
  // the 500 ms of a first transport failure, because the attempt count is shared.
  EXPECT_EQ(t.sleeps.pauses, ns({1s, 1000ms}));
}

TEST(Retries, RetryAfterValues) {
  // Whole seconds only: no header, an empty value, a negative number, a sign alone, words, an HTTP
  // date, overflowing digits and a fraction all give 1 s; a leading plus is accepted, and 120 is
  // capped at 10 s.
  const std::pair<std::optional<std::string>, std::chrono::seconds> cases[] = {
      {std::nullopt, 1s}, {"", 1s}, {"0", 0s}, {"3", 3s}, {"+4", 4s}, {"120", 10s}, {"-5", 1s}, {"+", 1s}, {"-", 1s},
      {"soon", 1s}, {"Wed, 21 Oct 2015 07:28:00 GMT", 1s}, {"99999999999999999999999", 1s}, {"1.5", 1s},
  };
  for (const auto& [value, expected] : cases) {
    ApiResponse resp{503, {}, ""};
    // The first Retry-After, matched without regard to case, decides; the later lower-case "9" is
    // never read, as the "" case giving 1 s rather than 9 s shows.
    if (value) resp.headers = {{"x-other", "7"}, {"Retry-After", *value}, {"retry-after", "9"}};
    EXPECT_EQ(retry_after_pause(resp), expected) << value.value_or("<none>");
  }
  // A value of 0 does not pause at all.
  FakeTransport t;
  t.reply(503, "", {{"retry-after", "0"}}).reply(200);
  ASSERT_TRUE(execute_with_retries(t, ApiRequest{.path = "/x"}));
  EXPECT_TRUE(t.sleeps.pauses.empty());
}

TEST(ApiErrors, ProblemBodiesAndPlainBodies) {
  struct Case {
    std::uint16_t status;
    std::string body;
    std::string display;
    std::string code;
    std::optional<std::string> detail;
    Json body_value;
  };
  // Each row gives status, body, display text, code, detail and parsed body; the display is the
  // status followed by detail or title with the code in parentheses, or "HTTP status" when neither
  // is a string; control characters are escaped, trailing line ends trimmed and invalid bytes
  // replaced.
  const Case cases[] = {
      {404, "", "404 HTTP 404", "", std::nullopt, ""},
      {409, R"({"code":"conflict","title":"Conflict","detail":"name taken"})", "409 name taken (conflict)", "conflict",
       "name taken", Json{{"code", "conflict"}, {"title", "Conflict"}, {"detail", "name taken"}}},
      {412, R"({"title":"Precondition Failed"})", "412 Precondition Failed", "", std::nullopt,
       Json{{"title", "Precondition Failed"}}},
      {502, "bad gateway\n", "502 bad gateway", "", "bad gateway\n", "bad gateway\n"},
      // The server's texts never reach the terminal raw.
      {503, "a\x1b[2J\r\nb\r\n", "503 a\\u{1b}[2J\\r\\nb", "", "a\x1b[2J\r\nb\r\n", "a\x1b[2J\r\nb\r\n"},
      {500, R"({"title":"T\u0007","code":"x\ny"})", "500 T\\u{7} (x\\ny)", "x\ny", std::nullopt,
       Json{{"title", "T\u0007"}, {"code", "x\ny"}}},
      {500, R"([1,2])", "500 HTTP 500", "", std::nullopt, Json{1, 2}},
      {500, R"("oops")", "500 oops", "", "oops", "oops"},
      {422, R"({"code":7,"title":null,"detail":["x"]})", "422 HTTP 422", "", std::nullopt,
       Json{{"code", 7}, {"title", nullptr}, {"detail", {"x"}}}},
      {500, "\xff\xfe", "500 \xEF\xBF\xBD\xEF\xBF\xBD", "", "\xEF\xBF\xBD\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    ApiError e = api_error_from_response(ApiResponse{c.status, {}, c.body});
    EXPECT_EQ(e.status, c.status);
    EXPECT_EQ(e.display(), c.display);
    EXPECT_EQ(e.code, c.code);
    EXPECT_EQ(e.detail, c.detail);
    EXPECT_EQ(e.body, c.body_value);
    // None of these bodies holds a diagnostics array, so the list stays empty.
    EXPECT_TRUE(e.diagnostics.empty());
  }
}

TEST(ApiErrors, DiagnosticsAreReadWholeOrNotAtAll) {
  Json good = {{"level", "spec"}, {"severity", "warning"}, {"code", "spec.x"}, {"message", "m"}};
  // The second diagnostic is an array whose last element is read as the file, while the first is
  // an object; both forms are accepted.
  Json body = {{"code", "invalid"}, {"diagnostics", {good, Json::array({"syntax", "error", "c", "m", "f.toml"})}}};
  ApiError e = api_error_from_response(ApiResponse{422, {}, body.dump()});
  ASSERT_EQ(e.diagnostics.size(), 2u);
  EXPECT_EQ(e.diagnostics[0].code, "spec.x");
  EXPECT_EQ(e.diagnostics[1].file, "f.toml");

  // Appending an object that holds only a level makes one entry unreadable, and the whole list is
  // then dropped rather than kept in part.
  body["diagnostics"].push_back(Json{{"level", "spec"}});
  EXPECT_TRUE(api_error_from_response(ApiResponse{422, {}, body.dump()}).diagnostics.empty());
}

TEST(SendChecked, NonSuccessBecomesTypedApiError) {
  FakeTransport t;
  t.reply(409, R"({"code":"conflict","title":"t"})");
  auto r = api_delete(t, "/api/v1/teams/a");
  ASSERT_FALSE(r);
  // The error carries an ApiError that find<> recovers, so callers can branch on status while
  // message() keeps the display form.
  const ApiError* api = r.error().find<ApiError>();
  ASSERT_NE(api, nullptr);
  EXPECT_EQ(api->status, 409);
  EXPECT_EQ(r.error().message(), "409 t (conflict)");
}

TEST(SendJson, BodiesAsJson) {
  FakeTransport t;
  // A 204 without a body reads as JSON null, and white space around a 200 body is accepted.
  t.reply(204).reply(200, " {\"a\":1} \n");
  EXPECT_EQ(api_delete(t, "/a").value(), Json(nullptr));
  EXPECT_EQ(api_get(t, "/a").value(), (Json{{"a", 1}}));
  // 128 levels of nesting are read; 129 fail with the recursion limit in the test below.
  t.reply(200, std::string(128, '[') + std::string(128, ']'));
  EXPECT_TRUE(api_get(t, "/a").value().is_array());
}

// A 2xx answer that is not one JSON document, or JSON the reader cannot
// take, was once taken as a text, so that every field of it read as absent
// ("-", a tap that "did not run") and the command reported success
// (`hosts` printed its header alone, `-o json hosts` an empty list): it is
// an error that says so, on a single answer and on any page of a list.
// Only strict JSON is a document: a byte-order mark or a trailing comma
// make none.
TEST(SendJson, AnAnswerThatIsNoJsonOrBeyondTheReaderIsAnError) {
  const std::string not_json = "the answer is not valid JSON: ";
  const std::string unreadable = "the answer could not be read: ";
  struct Row {
    std::string body;
    std::string error;
  };
  // Syntax errors get the "not valid JSON" prefix, while nesting beyond 128 levels and a lone
  // surrogate escape get "could not be read"; the rest is the parser's message with its line and
  // column.
  for (const Row& row : std::vector<Row>{
           {R"({"items":[{"name":"web-1")", not_json + "EOF while parsing an object at line 1 column 25"},
           {R"({"items":[]} x)", not_json + "trailing characters at line 1 column 14"},
           {R"({"items":[]}{"items":[]})", not_json + "trailing characters at line 1 column 13"},
           {"{\"name\":\"a\x1b[2J\"}",
            not_json + "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 11"},
           {"plain \xff", not_json + "expected value at line 1 column 1"},
           {"\xef\xbb\xbf{}", not_json + "expected value at line 1 column 1"},
           {"[1,]", not_json + "trailing comma at line 1 column 4"},
           {std::string(129, '[') + std::string(129, ']'), unreadable + "recursion limit exceeded at line 1 column 129"},
           {R"({"events":)" + std::string(200, '[') + std::string(200, ']') + "}",
            unreadable + "recursion limit exceeded at line 1 column 138"},
           {R"({"host_name":"\ud800"})", unreadable + "unexpected end of hex escape at line 1 column 21"},
       }) {
    FakeTransport t;
    t.reply(200, row.body);
    auto r = api_get(t, "/a");
    ASSERT_FALSE(r) << row.body;
    EXPECT_EQ(r.error().full(), row.error);

    // The same body as a list's second page must fail the whole list with the identical error
    // rather than return the first page's items.
    FakeTransport pages;
    pages.reply(200, R"({"items":[1],"next_cursor":"c1"})").reply(200, row.body);
    auto all = api_get_all(pages, "/api/v1/x");
    ASSERT_FALSE(all) << row.body;
    EXPECT_EQ(all.error().full(), row.error);
  }
}

TEST(MethodHelpers, RequestShapes) {
  FakeTransport t;
  for (int i = 0; i < 6; ++i) t.reply(200, "{}");
  // Object keys are written sorted, so {b, a} is sent as {"a":"x","b":1}.
  ASSERT_TRUE(api_put(t, "/api/v1/p", Json{{"b", 1}, {"a", "x"}}));
  ASSERT_TRUE(api_patch(t, "/api/v1/q?x=1", Json::object()));
  ASSERT_TRUE(api_request_bytes(t, "/api/v1/blob"));
  EXPECT_EQ(t.request_lines(),
            (std::vector<std::string>{"PUT /api/v1/p", "PATCH /api/v1/q?x=1", "GET /api/v1/blob"}));
  EXPECT_EQ(t.requests[0].body, R"({"a":"x","b":1})");
  EXPECT_EQ(t.requests[0].headers, (HeaderList{{"content-type", "application/json"}}));
  EXPECT_EQ(t.requests[0].target, ApiTarget::server());
  // api_request_bytes sends a GET with no body and no headers at all.
  EXPECT_FALSE(t.requests[2].body);
  EXPECT_TRUE(t.requests[2].headers.empty());
}

TEST(MethodHelpers, RawBytesAndOptionalGet) {
  FakeTransport t;
  // The length is given explicitly so the string keeps its embedded NUL and all four bytes.
  t.reply(200, std::string("\x1f\x8b\0\x01", 4)).reply(404).reply(500, "boom");
  EXPECT_EQ(api_request_bytes(t, "/a").value(), std::string("\x1f\x8b\0\x01", 4));
  auto missing = api_get_optional(t, "/b");
  ASSERT_TRUE(missing);
  // A 404 becomes an empty optional rather than an error, while the 500 that follows still fails
  // with its display text.
  EXPECT_FALSE(*missing);
  auto failed = api_get_optional(t, "/c");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "500 boom");
}

TEST(Paging, JoinsPagesWithEncodedCursorsAndKeepsLastPageKeys) {
  FakeTransport t;
  // The second page has no items and an empty-string cursor, which is still followed; only the
  // null on the third page ends the read.
  t.reply_json(200, {{"items", {1, 2}}, {"next_cursor", "a b/+"}})
      .reply_json(200, {{"next_cursor", ""}})
      .reply_json(200, {{"items", {3}}, {"next_cursor", nullptr}, {"total", 3}});
  auto r = api_get_all(t, "/api/v1/agents");
  ASSERT_TRUE(r) << r.error().full();
  // Items are joined across pages, while the other keys (a null next_cursor, total) come from the
  // last page.
  EXPECT_EQ(*r, (Json{{"items", {1, 2, 3}}, {"next_cursor", nullptr}, {"total", 3}}));
  // Every request gets limit=1000, and the cursor is percent-encoded: space as %20, "/" as %2F and
  // "+" as %2B.
  EXPECT_EQ(t.request_lines(), (std::vector<std::string>{"GET /api/v1/agents?limit=1000",
                                                         "GET /api/v1/agents?limit=1000&cursor=a%20b%2F%2B",
                                                         "GET /api/v1/agents?limit=1000&cursor="}));
}

TEST(Paging, PathWithQueryAndOddPages) {
  FakeTransport t;
  // A page that is an array rather than an object adds no items and no cursor, so the read ends
  // with an empty list; limit joins the existing query with "&".
  t.reply_json(200, Json::array({1}));
  auto r = api_get_all(t, "/api/v1/hosts?label=a");
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (Json{{"items", Json::array()}, {"next_cursor", nullptr}}));
  EXPECT_EQ(t.request_lines(), (std::vector<std::string>{"GET /api/v1/hosts?label=a&limit=1000"}));
}

TEST(Paging, ErrorOnAnyPageEndsTheRead) {
  // The failed page is asked for ahead of reading the pages before it; their
  // reading confirms the cursor it was asked on, so its error is the read's.
  for (int good_pages : {1, 2, 3}) {
    FakeTransport t;
    // Each good page names a cursor, so the next page is always requested: good_pages + 1 requests
    // in all, with the failing page's error returned.
    for (int p = 1; p <= good_pages; ++p) t.reply(200, fmt::format(R"({{"items":[{}],"next_cursor":"c{}"}})", p, p));
    t.reply(500, R"({"title":"down"})");
    auto r = api_get_all(t, "/api/v1/x");
    ASSERT_FALSE(r) << good_pages;
    EXPECT_EQ(r.error().message(), "500 down");
    EXPECT_EQ(t.requests.size(), static_cast<std::size_t>(good_pages + 1));
  }
}

TEST(Paging, RepeatedCursorStopsInsteadOfLoopingForever) {
  FakeTransport t;
  t.handle([](const ApiRequest& r) -> std::optional<FakeTransport::Answer> {
    // Any path ending in cursor=p2 gets cursor p1 and every other path gets p2, so the pages run:
    // first page gives p2, p2 gives p1, p1 gives p2 again.
    std::string cursor = r.path.ends_with("cursor=p2") ? "p1" : "p2";
    return ApiResponse{200, {}, fmt::format(R"({{"items":[0],"next_cursor":"{}"}})", cursor)};
  });
  auto r = api_get_all(t, "/api/v1/x");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "paging /api/v1/x: the server sent the cursor \"p2\" a second time");
  // The third page repeats p2, so the read stops after three requests with an error naming the
  // path and the cursor.
  EXPECT_EQ(t.requests.size(), 3u);
}

TEST(Paging, PagesFetchedAheadAreJudgedInOrder) {
  FakeTransport t;
  // Cursors in every place a page may hold them: last, first, amid other
  // members, written with escapes.
  t.reply(200, R"({"items":[1,2],"next_cursor":"c1"})")
      .reply(200, R"({"next_cursor":"c 2","items":[3]})")
      .reply(200, R"({"items":[4],"next_cursor":"c\"3","total":{"a":[1,"]"]}})")
      .reply(200, R"({"next\u005fcursor":"c4","items":[]})")
      .reply(200, R"({"items":[5],"next_cursor":null,"total":5})");
  auto r = api_get_all(t, "/api/v1/hosts");
  ASSERT_TRUE(r) << r.error().full();
  EXPECT_EQ(*r, (Json{{"items", {1, 2, 3, 4, 5}}, {"next_cursor", nullptr}, {"total", 5}}));
  // Cursor "c 2" is sent as c%202 and c"3 as c%223.
  EXPECT_EQ(t.request_lines(),
            (std::vector<std::string>{"GET /api/v1/hosts?limit=1000", "GET /api/v1/hosts?limit=1000&cursor=c1",
                                      "GET /api/v1/hosts?limit=1000&cursor=c%202",
                                      "GET /api/v1/hosts?limit=1000&cursor=c%223",
                                      "GET /api/v1/hosts?limit=1000&cursor=c4"}));
}

TEST(Paging, AnUnreadablePageFailsTheListWhateverItsEndSays) {
  // The unreadable page's end names a cursor, so that page is asked for
  // before the reading finds the page is not JSON; its answer, even a
  // failure, is dropped, and the list is the error: the items before it
  // are not the list.
  for (std::uint16_t ahead : {200, 500}) {
    FakeTransport t;
    t.reply(200, R"({"items":[1],"next_cursor":"c1"})")
        .reply(200, R"({"items":[2,,],"next_cursor":"c2"})")
        .reply(ahead, R"({"items":[3],"next_cursor":null})");
    auto r = api_get_all(t, "/api/v1/x");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().full(), "the answer is not valid JSON: expected value at line 1 column 13");
    EXPECT_EQ(t.requests.size(), 3u);
  }
}

TEST(Paging, ManyPagesOfObjects) {
  FakeTransport t;
  Json want = Json::array();
  for (int p = 0; p < 40; ++p) {
    std::string body = R"({"items":[)";
    for (int i = 0; i < 50; ++i) {
      int n = p * 50 + i;
      body += fmt::format(R"({}{{"id":"item-{}","n":{}}})", i ? "," : "", n, n);
      want.push_back(Json{{"id", fmt::format("item-{}", n)}, {"n", n}});
    }
    // Every page but the last names the next one (p1 through p39); the last ends with null.
    body += p + 1 < 40 ? fmt::format(R"(],"next_cursor":"p{}"}})", p + 1) : R"(],"next_cursor":null})";
    t.reply(200, body);
  }
  auto r = api_get_all(t, "/api/v1/agents");
  ASSERT_TRUE(r) << r.error().full();
  EXPECT_EQ((*r)["items"], want);
  EXPECT_EQ(t.requests.size(), 40u);
  // The fortieth request uses cursor p39.
  EXPECT_EQ(t.requests.back().path, "/api/v1/agents?limit=1000&cursor=p39");
}

TEST(Headers, FindHeaderCaseInsensitiveFirstMatch) {
  HeaderList h{{"X-A", "1"}, {"x-a", "2"}, {"x-ab", "3"}};
  // Names match regardless of case, the first of duplicate names is returned, and a prefix such as
  // "x-" never matches.
  EXPECT_EQ(find_header_ci(h, "x-A"), "1");
  EXPECT_EQ(find_header_ci(h, "x-"), std::nullopt);
  // Success is exactly the statuses 200 through 299.
  EXPECT_TRUE(status_is_success(ApiResponse{200}));
  EXPECT_TRUE(status_is_success(ApiResponse{299}));
  EXPECT_FALSE(status_is_success(ApiResponse{300}));
  EXPECT_FALSE(status_is_success(ApiResponse{199}));
}

}  // namespace api_rest_test
}  // namespace cv::commands
