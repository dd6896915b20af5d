/*
 * Tests the lookups against a FakeTransport whose replies are queued in order and whose recorded
 * requests are compared as "METHOD path" lines. Fixture wires a CommandContext to string writers
 * and the fake. page() builds one list page with a cursor or a null end. The tests cover UUID
 * forms, paging, exact and case-insensitive matching, which failures are usage errors, and the
 * PATCH that set_user_enabled sends.
 */
#include "cv-commands/cmds/lookups.hpp"

#include <gtest/gtest.h>

#include "cv-commands/api/api_error.hpp"
#include "support/fake_transport.hpp"

namespace cv::commands {
namespace lookups_test {

using core::Json;
using cv::testing::FakeTransport;
using Lines = std::vector<std::string>;

// out and err point into writers that ctx owns, so they stay valid only while the Fixture lives.
struct Fixture {
  std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
  core::StringWriter* out = nullptr;
  core::StringWriter* err = nullptr;
  CommandContext ctx;
  // json switches the context to JSON output, as the last SetUserEnabled case uses.
  explicit Fixture(bool json = false) {
    auto o = std::make_unique<core::StringWriter>();
    auto e = std::make_unique<core::StringWriter>();
    out = o.get();
    err = e.get();
    ctx.stdout_writer = std::move(o);
    ctx.stderr_writer = std::move(e);
    ctx.transport = transport;
    ctx.json = json;
  }
};

// A null next_cursor ends paging. A string makes api_get_all request the next page with cursor set
// to it.
Json page(Json items, std::optional<std::string> next = std::nullopt) {
  Json p = {{"items", std::move(items)}};
  p["next_cursor"] = next ? Json(*next) : Json(nullptr);
  return p;
}

TEST(IsUuidText, Forms) {
  // The false cases fall outside the accepted lengths (31, 33 and the 37-character unclosed brace)
  // or fail inside one. The "urn:uid:" text is 45 characters but fails the prefix check.
  const std::pair<const char*, bool> cases[] = {
      {"3F2504E0-4F89-11D3-9A0C-0305E82C3301", true},
      {"3f2504e04f8911d39a0c0305e82c3301", true},
      {"{3F2504E0-4F89-11D3-9A0C-0305E82C3301}", true},
      {"urn:uuid:3F2504E0-4F89-11D3-9A0C-0305E82C3301", true},
      {"URN:UUID:3f2504e0-4f89-11d3-9a0c-0305e82c3301", true},
      {"3f2504e04f8911d39a0c0305e82c330", false},     // 31 digits
      {"3f2504e04f8911d39a0c0305e82c33011", false},   // 33 digits
      {"3F2504E04-F89-11D3-9A0C-0305E82C3301", false},  // hyphen out of place
      {"3F2504E0-4F89-11D3-9A0C-0305E82C330G", false},  // not hex
      {"{3F2504E0-4F89-11D3-9A0C-0305E82C3301", false},
      {"urn:uid:3F2504E0-4F89-11D3-9A0C-0305E82C33011", false},
      {"", false},
      {"ops", false},
  };
  // Streaming the text names the failing form in the failure message.
  for (const auto& [text, want] : cases) EXPECT_EQ(is_uuid_text(text), want) << text;
}

TEST(ResolveTeamId, UuidFormsNeedNoRequestAndStayAsTyped) {
  // Every form comes back byte for byte from all four resolvers, braces, prefix and upper case
  // included.
  for (const char* text : {"3F2504E0-4F89-11D3-9A0C-0305E82C3301", "3F2504E04F8911D39A0C0305E82C3301",
                           "{3F2504E0-4F89-11D3-9A0C-0305E82C3301}", "urn:uuid:3F2504E0-4F89-11D3-9A0C-0305E82C3301",
                           "URN:UUID:3F2504E0-4F89-11D3-9A0C-0305E82C3301"}) {
    // A fresh Fixture per form keeps recorded requests from carrying over between iterations.
    Fixture f;
    EXPECT_EQ(resolve_team_id(f.ctx, text).value(), text);
    EXPECT_EQ(resolve_tenant_id(f.ctx, text).value(), text);
    EXPECT_EQ(resolve_user_id(f.ctx, text).value(), text);
    EXPECT_EQ(resolve_id_in_list(f.ctx, "/api/v1/trust-anchors", "name", text).value(), text);
    // An empty request list proves that id-form text never reaches the server.
    EXPECT_TRUE(f.transport->requests.empty()) << text;
  }
}

// "Ops" on page one is skipped because slugs compare exactly. On page two both items match, and
// the first, t-1, wins. The cursor "c 1" is sent percent-encoded as c%201, after the limit=1000
// that paging adds.
TEST(ResolveTeamId, FollowsEveryPageAndComparesExactly) {
  Fixture f;
  f.transport->reply_json(200, page({{{"slug", "Ops"}, {"id", "t-0"}}}, "c 1"))
      .reply_json(200, page({{{"slug", "ops"}, {"id", "t-1"}}, {{"slug", "ops"}, {"id", "t-2"}}}));
  EXPECT_EQ(resolve_team_id(f.ctx, "ops").value(), "t-1");
  EXPECT_EQ(f.transport->request_lines(),
            (Lines{"GET /api/v1/teams?limit=1000", "GET /api/v1/teams?limit=1000&cursor=c%201"}));
}

TEST(ResolveTeamId, NoMatchAndIdThatIsNoText) {
  struct Case {
    const char* name;
    Json items;
    const char* text;
  };
  // Every case ends in the plain "no team" failure. The numeric slug 1 does not equal the text "1"
  // because only string members compare.
  const Case cases[] = {
      {"other case", {{{"slug", "OPS"}, {"id", "t"}}}, "ops"},
      {"35 hex digits are a slug", {{{"slug", "x"}, {"id", "t"}}}, "3f2504e04f8911d39a0c0305e82c33011aa"},
      // The first match decides, even when a later item would do.
      {"numeric id", {{{"slug", "ops"}, {"id", 7}}, {{"slug", "ops"}, {"id", "t"}}}, "ops"},
      {"slug not a text", {{{"slug", 1}, {"id", "t"}}}, "1"},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.transport->reply_json(200, page(c.items));
    auto r = resolve_team_id(f.ctx, c.text);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().message(), fmt::format("no team {}", c.text)) << c.name;
    // Not finding a team is an ordinary failure, while an ambiguous user or a missing connector is
    // a usage error.
    EXPECT_FALSE(core::is_usage_error(r.error())) << c.name;
  }
}

// The match sits on the second page, and the failure message names the list path that was
// searched.
TEST(ResolveIdInList, ReadsEveryPageAndReportsTheListPath) {
  Fixture f;
  f.transport->reply_json(200, page({{{"name", "Ops"}, {"id", "a"}}}, "n2"))
      .reply_json(200, page({{{"name", "ci-bot"}, {"id", "b"}}}));
  // On the second page: found all the same.
  EXPECT_EQ(resolve_id_in_list(f.ctx, "/api/v1/service-accounts", "name", "ci-bot").value(), "b");
  EXPECT_EQ(f.transport->request_lines(), (Lines{"GET /api/v1/service-accounts?limit=1000",
                                                 "GET /api/v1/service-accounts?limit=1000&cursor=n2"}));

  Fixture g;
  // An item carrying "ops" under another key ("cidr") is ignored when the key is "name", and "Ops"
  // differs in case.
  g.transport->reply_json(200, page({{{"name", "Ops"}, {"id", "a"}}, {{"cidr", "ops"}, {"id", "c"}}}));
  auto r = resolve_id_in_list(g.ctx, "/api/v1/service-accounts", "name", "ops");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "no ops in /api/v1/service-accounts");
  EXPECT_FALSE(core::is_usage_error(r.error()));

  Fixture h;
  // Any member can be the key. A "/" in the text has no special meaning here, unlike in
  // resolve_connector_id.
  h.transport->reply_json(200, page({{{"cidr", "10.0.0.0/8"}, {"id", "z"}}}));
  EXPECT_EQ(resolve_id_in_list(h.ctx, "/api/v1/network-zones", "cidr", "10.0.0.0/8").value(), "z");
}

TEST(ResolveIdInList, ApiErrorPassesThroughUnchanged) {
  Fixture f;
  // The first page succeeds with a cursor, and the second page answers 409.
  f.transport->reply(200, core::json_compact(page({}, "x"))).reply(409, R"({"title":"busy","code":"conflict"})");
  auto r = resolve_id_in_list(f.ctx, "/api/v1/trust-anchors", "name", "root");
  ASSERT_FALSE(r);
  // The ApiError from the second page is returned as the only link in the chain, with no context
  // added by the lookup.
  const auto* api = r.error().find<ApiError>();
  ASSERT_NE(api, nullptr);
  EXPECT_EQ(api->status, 409);
  EXPECT_EQ(r.error().chain().size(), 1u);
}

TEST(ResolveTenantId, SearchesWithQAndMatchesSlugExactly) {
  Fixture f;
  // The search returns both items, and only the exact slug gives t-9. The q parameter comes before
  // limit in the path.
  f.transport->reply_json(200, page({{{"slug", "ops-eu"}, {"id", "x"}}, {{"slug", "ops"}, {"id", "t-9"}}}));
  EXPECT_EQ(resolve_tenant_id(f.ctx, "ops").value(), "t-9");
  EXPECT_EQ(f.transport->request_lines(), (Lines{"GET /api/v1/platform/tenants?q=ops&limit=1000"}));

  Fixture g;
  // The server's search found "OPS", but the case differs, so the lookup still fails.
  g.transport->reply_json(200, page({{{"slug", "OPS"}, {"id", "x"}}}));
  auto r = resolve_tenant_id(g.ctx, "ops");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "no tenant ops");
}

TEST(ResolveUserId, MatchesAnyOfThreeFieldsIgnoringAsciiCase) {
  Fixture f;
  // Only the .com address equals the text in any case; the .org one differs in its domain.
  f.transport->reply_json(200, page({{{"email", "Ann@Example.com"}, {"id", "u-1"}},
                                     {{"email", "ann@example.org"}, {"id", "u-2"}}}));
  EXPECT_EQ(resolve_user_id(f.ctx, "ann@example.com").value(), "u-1");
  // "@" is sent as %40 in the query, and the space in the next case as "+".
  EXPECT_EQ(f.transport->request_lines(), (Lines{"GET /api/v1/users?q=ann%40example.com&limit=1000"}));

  Fixture g;
  g.transport->reply_json(200, page({{{"display_name", "Ann Lee"}, {"id", "u-1"}}}));
  EXPECT_EQ(resolve_user_id(g.ctx, "ann lee").value(), "u-1");
  EXPECT_EQ(g.transport->request_lines(), (Lines{"GET /api/v1/users?q=ann+lee&limit=1000"}));
}

TEST(ResolveUserId, NoneSeveralAndMissingId) {
  struct Case {
    const char* name;
    Json items;
    const char* message;
    bool usage;
  };
  // Two items whose e-mails differ only in case both match, giving the usage error. A missing or
  // empty id is a plain failure.
  const Case cases[] = {
      {"none", {{{"email", "bob@x"}, {"id", "u"}}}, "no member ann@x", false},
      {"two by email",
       {{{"email", "ANN@x"}, {"subject", "s1"}, {"id", "u1"}}, {{"email", "ann@x"}, {"subject", "s2"}, {"id", "u2"}}},
       "ann@x matches several members; give the id",
       true},
      {"no id", {{{"subject", "ann@x"}}}, "member ann@x has no id", false},
      {"empty id", {{{"subject", "ann@x"}, {"id", ""}}}, "member ann@x has no id", false},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.transport->reply_json(200, page(c.items));
    auto r = resolve_user_id(f.ctx, "ann@x");
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().message(), c.message) << c.name;
    EXPECT_EQ(core::is_usage_error(r.error()), c.usage) << c.name;
  }
}

TEST(ResolveConnectorId, TextWithoutSlashIsTheId) {
  Fixture f;
  // "abc" is no UUID, but without a "/" it is taken as the id with no request.
  EXPECT_EQ(resolve_connector_id(f.ctx, "abc").value(), "abc");
  EXPECT_TRUE(f.transport->requests.empty());

  Fixture g;
  g.transport->reply_json(200, page({{{"name", "prod/other"}, {"id", "c0"}}}, "p2"))
      .reply_json(200, page({{{"name", "prod/monitoring"}, {"id", "c1"}}}));
  EXPECT_EQ(resolve_connector_id(g.ctx, "prod/monitoring").value(), "c1");
  EXPECT_EQ(g.transport->request_lines(),
            (Lines{"GET /api/v1/connectors?limit=1000", "GET /api/v1/connectors?limit=1000&cursor=p2"}));

  // A name differing in case, a matching item without an id, and an answer without "items" all end
  // in the same usage error.
  for (Json answer : {page({{{"name", "Prod/Monitoring"}, {"id", "c1"}}}), page({{{"name", "prod/monitoring"}}}),
                      Json{{"other", 1}}}) {
    Fixture h;
    h.transport->reply_json(200, answer);
    auto r = resolve_connector_id(h.ctx, "prod/monitoring");
    ASSERT_FALSE(r) << answer.dump();
    EXPECT_EQ(r.error().message(), "no connector prod/monitoring");
    EXPECT_TRUE(core::is_usage_error(r.error()));
  }
}

TEST(SetUserEnabled, PatchesTheResolvedIdAndNamesTheUserAsTyped) {
  for (bool disabled : {true, false}) {
    Fixture f;
    // "Alice" matches subject "alice" in any case, and the id "u/1" appears escaped in the PATCH
    // path.
    f.transport->reply_json(200, page({{{"subject", "alice"}, {"id", "u/1"}}}))
        .reply_json(200, {{"id", "u/1"}, {"disabled", disabled}});
    ASSERT_TRUE(set_user_enabled(f.ctx, "Alice", disabled));
    EXPECT_EQ(f.transport->request_lines(),
              (Lines{"GET /api/v1/users?q=Alice&limit=1000", "PATCH /api/v1/users/u%2F1"}));
    EXPECT_EQ(FakeTransport::body_json(f.transport->requests[1]), (Json{{"disabled", disabled}}));
    // The confirmation uses the text as typed, "Alice", not the subject or the id.
    EXPECT_EQ(f.out->text(), disabled ? "disabled Alice\n" : "enabled Alice\n");
  }
  // In JSON mode a UUID skips the lookup, and the PATCH answer is printed as indented JSON with
  // its keys in sorted order instead of the text line.
  Fixture j(true);
  j.transport->reply_json(200, {{"id", "u1"}, {"disabled", true}});
  ASSERT_TRUE(set_user_enabled(j.ctx, "3f2504e04f8911d39a0c0305e82c3301", true));
  EXPECT_EQ(j.transport->request_lines(), (Lines{"PATCH /api/v1/users/3f2504e04f8911d39a0c0305e82c3301"}));
  EXPECT_EQ(j.out->text(), "{\n  \"disabled\": true,\n  \"id\": \"u1\"\n}\n");
}

}  // namespace lookups_test
}  // namespace cv::commands
