/*
 * Golden-output tests for the revision views: each check_view_cases entry pairs a renderer,
 * wrapped in a lambda when it needs more than the context and answer, with a JSON answer and the
 * exact text it must print. FixedUrlTransport gives change_set_link a server URL while refusing
 * every request. The ChangeSetShow, ChangeSetLink and SelectorText tests call the string-returning
 * helpers directly. The inputs include wrong types, nulls and missing members, which pins down
 * fallback cells such as "-", "rnull" and "CS-null".
 */
#include "cv-commands/output/views_revision.hpp"

#include <gtest/gtest.h>

#include "support/view_context.hpp"

namespace cv::commands {
namespace output_views_revision_test {

using testing::CapturedContext;
using testing::check_view_cases;
using testing::json_value;

// Stub that only answers server_url: send returns a failure and sleeper aborts, so a view that
// tried to reach the server or wait would fail the test.
class FixedUrlTransport final : public ApiTransport {
 public:
  explicit FixedUrlTransport(std::optional<std::string> url) : url_(std::move(url)) {}
  std::optional<std::string> server_url() const override { return url_; }
  core::Result<ApiResponse> send(ApiRequest) override { return core::fail("no requests in view tests"); }
  // std::abort never returns, so no Sleeper reference has to be produced.
  core::Sleeper& sleeper() override { std::abort(); }

 private:
  std::optional<std::string> url_;
};

TEST(RevisionViews, Golden) {
  // Captures the path by value so the returned renderer stays valid after the argument is gone; a
  // path adds the CHANGE column to the log table.
  auto log = [](std::optional<std::string> path) {
    return [path](CommandContext& ctx, const core::Json& a) { return render_log(ctx, a, path); };
  };
  // The paths are the --paths filters; ok chooses whether the summary line starts with "ok:" or
  // "failed:".
  auto validate = [](std::vector<std::string> paths, bool ok) {
    return [paths, ok](CommandContext& ctx, const core::Json& a) {
      return render_validation_report(ctx, a, paths, ok);
    };
  };
  // The change set as it was before the action; reviewed and merged take CS-12 from it, not from
  // the answer.
  const auto before = json_value(R"({"number":12})");
  auto reviewed = [before](CommandContext& ctx, const core::Json& a) { return render_changeset_reviewed(ctx, a, before); };
  auto merged = [before](CommandContext& ctx, const core::Json& a) { return render_changeset_merged(ctx, a, before); };
  // The link is printed verbatim as the last line, after the state line.
  auto submitted = [](CommandContext& ctx, const core::Json& a) {
    return render_changeset_submitted(ctx, a, "https://cp/change-sets/12");
  };
  // 41 is the reverted revision, printed as "reverting r41".
  auto reverted = [](CommandContext& ctx, const core::Json& a) {
    return render_changeset_reverted(ctx, a, 41, "https://cp/change-sets/13");
  };
  // passed alone decides between "validation passed" and "validation failed".
  auto cs_validation = [](bool passed) {
    return [passed](CommandContext& ctx, const core::Json& a) { return render_changeset_validation(ctx, a, passed); };
  };
  // The "nope" level entry and the bare 7 never appear in the output. The sandbox entry has a host
  // and no file, so it prints with an empty location before " [web-01]", and the "layers/" filter
  // still keeps it. Info and warning entries in filtered-out files are neither shown nor counted;
  // only hidden errors are counted.
  const char* diagnostics = R"([
      {"level":"spec","severity":"error","code":"spec.bad","message":"bad value","file":"layers/a.toml","line":3},
      {"level":"schema","severity":"warning","code":"schema.w","message":"odd","file":"layers/b.toml"},
      {"level":"spec","severity":"error","code":"spec.e2","message":"also bad","file":"routes/r.toml"},
      {"level":"spec","severity":"info","code":"spec.i","message":"note","file":"routes/x.toml"},
      {"level":"sandbox","severity":"error","code":"sandbox.crash","message":"plug-in crashed","host":"web-01"},
      {"level":"nope","severity":"error","code":"x","message":"unread"},
      7])";
  // The non-string 5 in agent_versions is dropped, which gives "for 1.30.0, 1.31.0".
  const std::string validate_answer =
      std::string(R"({"ok":false,"diagnostics":)") + diagnostics +
      R"(,"checked":{"files":4,"artifacts":2,"agent_versions":["1.30.0",5,"1.31.0"]}})";

  // log turns "12:34:56.5+02:00" into "10:34:56Z", prints a null revision as "rnull" and prints a
  // change_set given as "7" or as 7.0 as "-". A fractional file count (1.5) prints as 0. A string
  // change-set number prints quoted, as CS-"5". current_stage 1 selects "rest", and 3 of three
  // stages or -1 gives "-". Guardrail values get two decimals, and a false ok prints BREACHED.
  check_view_cases({
      {"log", log(std::nullopt),
       R"({"items":[{"revision":42,"created_at":"2024-05-01T12:34:56.5+02:00","created_by":"ana","change_set":7,
          "message":"raise interval"},{"revision":41,"change_set":"7"},{"change_set":null}]})",
       "REVISION  CREATED               AUTHOR  CHANGE SET  MESSAGE\n"
       "r42       2024-05-01T10:34:56Z  ana     CS-7        raise interval\n"
       "r41       -                     -       -           -\n"
       "rnull     -                     -       -           -\n"},
      {"log of a path", log("layers/a.toml"),
       R"({"items":[{"revision":42,"change_set":7.0,"change":"modified","message":"m"}]})",
       "REVISION  CREATED  AUTHOR  CHANGE SET  CHANGE    MESSAGE\n"
       "r42       -        -       -           modified  m\n"},
      {"validate without filters", validate({}, false), validate_answer.c_str(),
       "error [spec] layers/a.toml:3: bad value (spec.bad)\n"
       "warning [schema] layers/b.toml: odd (schema.w)\n"
       "error [spec] routes/r.toml: also bad (spec.e2)\n"
       "info [spec] routes/x.toml: note (spec.i)\n"
       "error [sandbox]  [web-01]: plug-in crashed (sandbox.crash)\n"
       "failed: 4 file(s) changed, 2 artifact(s) rendered for 1.30.0, 1.31.0\n"},
      {"validate with filters", validate({"layers/"}, true), validate_answer.c_str(),
       "error [spec] layers/a.toml:3: bad value (spec.bad)\n"
       "warning [schema] layers/b.toml: odd (schema.w)\n"
       "error [sandbox]  [web-01]: plug-in crashed (sandbox.crash)\n"
       "ok: 4 file(s) changed, 2 artifact(s) rendered for 1.30.0, 1.31.0; 1 error(s) in other files\n"},
      {"validate with filters matching nothing", validate({"pipelines"}, false),
       R"({"diagnostics":[
          {"level":"spec","severity":"error","code":"a","message":"m","file":"layers/a.toml"},
          {"level":"spec","severity":"error","code":"b","message":"m","file":"routes/b.toml"},
          {"level":"spec","severity":"warning","code":"c","message":"m","file":"routes/c.toml"}],
          "checked":{"files":1.5}})",
       "failed: 0 file(s) changed, 0 artifact(s) rendered; 2 error(s) in other files\n"},
      {"validate bare", validate({}, false), R"({"ok":false})", "failed: 0 file(s) changed, 0 artifact(s) rendered\n"},
      {"changeset list", render_changeset_list,
       R"({"items":[{"number":12,"state":"open","approved":true,"validated":false,"author":"ana","base_revision":41,
          "title":"raise interval"},{"number":"5"}]})",
       "CHANGE SET  STATE  APPROVED  VALIDATED  AUTHOR  BASE   TITLE\n"
       "CS-12       open   yes       no         ana     r41    raise interval\n"
       "CS-\"5\"      -      -         -          -       rnull  -\n"},
      {"changeset submitted", submitted,
       R"({"number":12,"state":"open","approved":true,"validation":{"diagnostics":[
          {"level":"spec","severity":"warning","code":"w","message":"odd","path":"spec.inputs"}]}})",
       "warning [spec] spec.inputs: odd (w)\nCS-12 open, approved\nhttps://cp/change-sets/12\n"},
      {"changeset submitted unapproved", submitted, R"({"approved":false})",
       "CS-null \nhttps://cp/change-sets/12\n"},
      {"changeset reviewed", reviewed, R"({"decision":"approve","acting_teams":["ops","sre"]})",
       "approve CS-12 as ops,sre\n"},
      {"changeset reviewed without teams", reviewed, R"({"decision":"comment"})", "comment CS-12 as -\n"},
      {"changeset merged", merged,
       R"({"revision":42,"rollouts":[{"number":3,"agent_kind":"vector","state":"running"},{"number":4}]})",
       "merged CS-12 as r42\nrollout RO-3 (vector) running\nrollout RO-4 () \n"},
      {"changeset merged without rollouts", merged, R"({"revision":42,"rollouts":[]})", "merged CS-12 as r42\n"},
      {"changeset reverted", reverted, R"({"number":13,"files_changed":2})",
       "CS-13 draft reverting r41: 2 file(s)\nhttps://cp/change-sets/13\n"},
      {"changeset validation passed", cs_validation(true), R"({"number":12,"validation":{"diagnostics":[]}})",
       "CS-12: validation passed\n"},
      {"changeset validation failed", cs_validation(false),
       R"({"number":12,"validation":{"diagnostics":[{"level":"spec","severity":"error","code":"c","message":"m"},
          {"severity":"error"}]}})",
       "error [spec] m (c)\nCS-12: validation failed\n"},
      {"rollout list", render_rollout_list,
       R"({"items":[{"number":3,"agent_kind":"vector","state":"running","from_revision":41,"to_revision":42,
          "current_stage":1,"stages":[{"name":"canary"},{"name":"rest"}],"created_at":"2024-05-01T12:34:56.5Z"},
          {"number":4,"current_stage":3,"stages":[{},{},{}]},{"current_stage":-1,"stages":[{"name":"x"}]}]})",
       "ROLLOUT  AGENT KIND  STATE    REVISIONS      STAGE  CREATED\n"
       "RO-3     vector      running  r41 \u2192 r42      rest   2024-05-01T12:34:56Z\n"
       "RO-4     -           -        rnull \u2192 rnull  -      -\n"
       "RO-null  -           -        rnull \u2192 rnull  -      -\n"},
      {"rollout started", render_rollout_started,
       R"({"number":3,"agent_kind":"vector","from_revision":41,"to_revision":42})",
       "started RO-3 (vector) r41 \u2192 r42\n"},
      {"rollout state", render_rollout_state, R"({"number":3,"state":"paused"})", "RO-3: paused\n"},
      {"rollout show", render_rollout_show,
       R"({"number":3,"agent_kind":"vector","state":"halted","halt_reason":"guardrail","from_revision":41,
          "to_revision":42,"change_sets":[12,13],"policy":"default","created_at":"2024-05-01T12:34:56.5Z",
          "created_by":"ana","stages":[
            {"idx":0,"name":"canary","state":"done","agents_applied":2,"agents_total":2,"bake_time":"10m",
             "guardrails":[{"name":"error_rate","value":0.1234,"threshold":0.05,"ok":false},
                           {"name":"cpu","value":3,"threshold":80,"ok":true}]},
            {"idx":1,"name":"rest","state":"pending","guardrails":[{"value":"x","ok":"yes"}]}]})",
       "rollout:     RO-3 vector\n"
       "state:       halted: guardrail\n"
       "revisions:   r41 \u2192 r42\n"
       "change sets: CS-12, CS-13\n"
       "policy:      default\n"
       "created:     2024-05-01T12:34:56Z by ana\n"
       "\n"
       "#  STAGE   STATE    APPLIED  BAKE  GUARDRAILS\n"
       "0  canary  done     2/2      10m   error_rate 0.12/0.05 BREACHED; cpu 3.00/80 ok\n"
       "1  rest    pending  0/0      -      -/- ?\n"},
      {"rollout show without stages", render_rollout_show,
       R"({"number":3,"state":"running","halt_reason":"","change_sets":[],"stages":[]})",
       "rollout:     RO-3 -\n"
       "state:       running: \n"
       "revisions:   rnull \u2192 rnull\n"
       "change sets: -\n"
       "policy:      -\n"
       "created:     - by -\n"},
      {"pin list", render_pin_list,
       R"({"items":[
          {"id":"p1","revision":41,"agent_id":"a-1","agent_kinds":["vector"],"selector":{"matchLabels":{"a":"b"}},
           "agents":1,"active_now":true,"starts_at":"2024-05-01T12:34:56.5Z","reason":"freeze"},
          {"id":"p2","revision":40,"agent_kinds":["telegraf","vector"],"selector":{},"agents":5,"active_now":false},
          {"id":"p3","agent_kinds":["vector"],"selector":{"matchLabels":{"env":"prod"},
           "matchExpressions":[{"key":"tier","operator":"In","values":["web"]}]}},
          {"id":"p4","selector":{"matchLabels":{"Bad Key":"x"}}},
          {"id":"p5"}]})",
       "ID  REVISION  TARGET                                                                                                      "
       "AGENTS  ACTIVE  FROM                  UNTIL  REASON\n"
       "p1  r41       agent a-1                                                                                                   "
       "1       yes     2024-05-01T12:34:56Z  -      freeze\n"
       "p2  r40       telegraf,vector (all hosts)                                                                                 "
       "5       no      -                     -      -\n"
       "p3  rnull     vector {\"matchExpressions\":[{\"key\":\"tier\",\"operator\":\"In\",\"values\":[\"web\"]}],\"matchLabels\":{\"env\":\"prod\"}}  "
       "-       -       -                     -      -\n"
       "p4  rnull     - matchLabels=Bad Key=x                                                                                     "
       "-       -       -                     -      -\n"
       "p5  rnull     - -                                                                                                         "
       "-       -       -                     -      -\n"},
      {"pin created", render_pin_created, R"({"id":"p1","revision":41,"agents":3})", "pin p1 to r41: 3 agent(s)\n"},
  });
}

// A second call with an almost empty change set shows that unreadable diagnostics, empty
// requirements and no reviews leave out those sections entirely.
TEST(RevisionViews, ChangeSetShow) {
  // satisfied true gives "[x]" and an "approved by" list that skips the non-string 1. The string
  // "yes" is not true, so it gives "[ ]" with an empty rule and reason. A pattern takes the team's
  // place in the parentheses.
  const auto cs = json_value(R"({"number":12,"title":"raise interval","state":"open","external_ref":"JIRA-1",
      "author":"ana","base_revision":41,"files_changed":2,"validated":true,"approved":false,
      "validation":{"diagnostics":[{"level":"spec","severity":"warning","code":"w","message":"odd","file":"a.toml"}]},
      "impact":{"agents_changed":3,"groups":[{"key":{"kind":"vector"},"count":3}]},
      "requirements":[{"satisfied":true,"rule":"two reviewers","team":"sre","reason":"needs 2",
                       "satisfied_by":["ana",1,"bo"]},
                      {"rule":"owner","pattern":"layers/*","reason":"owners","satisfied_by":[]},
                      {"satisfied":"yes"}]})");
  // current true prints yes, acting_teams fills AS, and created_at is normalised to whole seconds
  // in UTC.
  const auto reviews = json_value(R"({"items":[{"reviewer":"bo","decision":"approve","current":true,
      "acting_teams":["sre"],"created_at":"2024-05-01T12:34:56.5Z","comment":"ok"}]})");
  EXPECT_EQ(render_changeset_show(cs, reviews, "https://cp/change-sets/12"),
            "change set:   CS-12 raise interval\n"
            "state:        open\n"
            "external ref: JIRA-1\n"
            "author:       ana\n"
            "base:         r41\n"
            "files:        2\n"
            "validated:    yes\n"
            "approved:     no\n"
            "link:         https://cp/change-sets/12\n"
            "\nvalidation:\n"
            "  warning [spec] a.toml: odd (w)\n"
            "\nimpact:\n"
            "  agents changed: 3\n"
            "  \n"
            "  kind    AGENTS\n"
            "  vector  3\n"
            "\nrequirements:\n"
            "  [x] two reviewers (sre): needs 2 \u2014 approved by ana, bo\n"
            "  [ ] owner (layers/*): owners\n"
            "  [ ] : \n"
            "\nreviews:\n"
            "  REVIEWER  DECISION  CURRENT  AS   AT                    COMMENT\n"
            "  bo        approve   yes      sre  2024-05-01T12:34:56Z  ok\n");
  // A missing number gives "CS-null " and an empty link leaves "link:" with nothing after it.
  EXPECT_EQ(render_changeset_show(json_value(R"({"validation":{"diagnostics":[1,{}]},"requirements":[]})"),
                                  json_value(R"({"items":[]})"), ""),
            "change set:   CS-null \n"
            "state:        -\n"
            "external ref: -\n"
            "author:       -\n"
            "base:         rnull\n"
            "files:        -\n"
            "validated:    -\n"
            "approved:     -\n"
            "link:         \n");
}

// All trailing slashes are removed, however many there are; with no server URL the link starts at
// "/".
TEST(RevisionViews, ChangeSetLink) {
  EXPECT_EQ(change_set_link_for("https://cp.example/", json_value("12")), "https://cp.example/change-sets/12");
  EXPECT_EQ(change_set_link_for("https://cp.example///", json_value("12")), "https://cp.example/change-sets/12");
  EXPECT_EQ(change_set_link_for(std::nullopt, json_value("12")), "/change-sets/12");
  // The default CapturedContext transport reports no server URL, and a JSON null number prints as
  // "null".
  CapturedContext cc;
  EXPECT_EQ(change_set_link(cc.ctx, json_value("null")), "/change-sets/null");
  // Replacing the transport is the only way the context supplies a server URL to change_set_link.
  cc.ctx.transport = std::make_shared<FixedUrlTransport>("https://cp");
  EXPECT_EQ(change_set_link(cc.ctx, json_value("7")), "https://cp/change-sets/7");
}

TEST(RevisionViews, SelectorText) {
  // null gives "-", and {} or an empty matchLabels gives "(all hosts)". Well-formed selectors come
  // back as compact JSON. Those that do not read as a selector are flattened to key=value text: a
  // string value under Gt, values with Exists, the lowercase "in" operator, or an unknown key. A
  // plain string prints unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {"null", "-"},
      {"{}", "(all hosts)"},
      {R"({"matchLabels":{}})", "(all hosts)"},
      {R"({"matchLabels":{"env":"prod"}})", R"({"matchLabels":{"env":"prod"}})"},
      {R"({"matchExpressions":[{"key":"n","operator":"Gt","values":[5]}]})",
       R"({"matchExpressions":[{"key":"n","operator":"Gt","values":[5]}]})"},
      {R"({"matchExpressions":[{"key":"n","operator":"Gt","values":["1.5"]}]})", "matchExpressions=key=n,operator=Gt,values=1.5"},
      {R"({"matchExpressions":[{"key":"a","operator":"Exists","values":["x"]}]})",
       "matchExpressions=key=a,operator=Exists,values=x"},
      {R"({"matchExpressions":[{"key":"a","operator":"in","values":["x"]}]})",
       "matchExpressions=key=a,operator=in,values=x"},
      {R"({"other":1})", "other=1"},
      {R"("env=prod")", "env=prod"},
  };
  // The input is streamed after the expectation so a failure names the case that broke.
  for (auto [in, want] : cases) EXPECT_EQ(selector_text(json_value(in)), want) << in;
}

}  // namespace output_views_revision_test
}  // namespace cv::commands
