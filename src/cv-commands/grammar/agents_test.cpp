#include "cv-commands/grammar/agents.hpp"

#include <gtest/gtest.h>

#include "support/cli_cases.hpp"

namespace cv::commands {
namespace grammar_agents_test {

using cv::testing::parse_words;
using cv::testing::words;
using K = AgentKind;

const std::string kMore = "\nFor more information, try '--help'.\n";

AgentsArgs listing(AgentFilter filter, std::optional<std::string> sort = std::nullopt) {
  return AgentsArgs{std::nullopt, std::move(filter), std::move(sort)};
}
AgentsArgs with(AgentsCommand command) { return AgentsArgs{std::move(command), {}, std::nullopt}; }
AgentRef ref(std::string host, std::optional<AgentKind> kind = std::nullopt) { return AgentRef{std::move(host), kind}; }

TEST(AgentsGrammar, CommandLinesGiveTheirRecords) {
  using namespace agents_cmd;
  cv::testing::check_records({
      {words("agents"), listing({})},
      {words("agents --kind telegraf,vector --kind logstash"), listing({.kind = {K::Telegraf, K::Vector, K::Logstash}})},
      {words("agents --health ok,degraded --sync a,b"), listing({.health = "ok,degraded", .sync = "a,b"})},
      // --version of agents is the filter, not the program's version.
      {words("agents --version 9.1.0"), listing({.version = "9.1.0"})},
      {words("agents --sort -last_seen_at"), listing({}, "-last_seen_at")},
      {words("agents --sort=-last_seen_at"), listing({}, "-last_seen_at")},
      {words("agents --selector env=prod --sort anything"), listing({.selector = "env=prod"}, "anything")},
      {words("agents summary --by health,sync --by env"), with(Summary{{"health", "sync", "env"}, std::nullopt, {}})},
      {words("agents summary --by health --kind vector --selector a=b"), with(Summary{{"health"}, "a=b", K::Vector})},
      {words("agents pipelines"), with(Pipelines{"errors", 60, std::nullopt, std::nullopt, 20})},
      {words("agents pipelines --minutes 5 --limit 1"), with(Pipelines{"errors", 5, std::nullopt, std::nullopt, 1})},
      {words("agents pipelines --minutes 1440 --limit 100 --kind logstash --measure buffer_events --selector s"),
       with(Pipelines{"buffer_events", 1440, "logstash", "s", 100})},
  });
}

TEST(AgentsGrammar, RefusedCommandLines) {
  cv::testing::check_errors({
      // After an option of the listing, summary is no subcommand.
      {words("agents --kind telegraf summary"), 2,
       "error: unexpected argument 'summary' found\n\nUsage: corvctl agents [OPTIONS]\n       corvctl agents <COMMAND>\n" +
           kMore},
      {words("agents --kind telegraf,foo"), 2,
       "error: invalid value 'foo' for '--kind <KIND>'\n"
       "  [possible values: telegraf, elastic-agent, corvane-agent, vector, logstash]\n" +
           kMore},
      {words("agents summary"), 2,
       "error: the following required arguments were not provided:\n  --by <BY>\n\n"
       "Usage: corvctl agents summary [OPTIONS] --by <BY>\n" +
           kMore},
      {words("agents summary --by h --kind vector --kind telegraf"), 2,
       "error: the argument '--kind <KIND>' cannot be used multiple times\n\n"
       "Usage: corvctl agents summary [OPTIONS] --by <BY>\n" +
           kMore},
      {words("agents summary --by h --sort x"), 2,
       "error: unexpected argument '--sort' found\n\nUsage: corvctl agents summary [OPTIONS] --by <BY>\n" + kMore},
      {words("agents pipelines --minutes 4"), 2,
       "error: invalid value '4' for '--minutes <MINUTES>': 4 is not in 5..=1440\n" + kMore},
      {words("agents pipelines --minutes 1441"), 2,
       "error: invalid value '1441' for '--minutes <MINUTES>': 1441 is not in 5..=1440\n" + kMore},
      {words("agents pipelines --limit 0"), 2,
       "error: invalid value '0' for '--limit <LIMIT>': 0 is not in 1..=100\n" + kMore},
      {words("agents pipelines --limit 101"), 2,
       "error: invalid value '101' for '--limit <LIMIT>': 101 is not in 1..=100\n" + kMore},
      {words("agents pipelines --kind elastic-agent"), 2,
       "error: invalid value 'elastic-agent' for '--kind <KIND>'\n  [possible values: vector, telegraf, logstash]\n" +
           kMore},
      {words("agents pipelines --kind Vector"), 2,
       "error: invalid value 'Vector' for '--kind <KIND>'\n  [possible values: vector, telegraf, logstash]\n\n"
       "  tip: a similar value exists: 'vector'\n" +
           kMore},
      {words("agents pipelines --measure Errors"), 2,
       "error: invalid value 'Errors' for '--measure <MEASURE>'\n"
       "  [possible values: received, sent, discarded, errors, buffer_events, buffer_bytes, utilization]\n\n"
       "  tip: a similar value exists: 'errors'\n" +
           kMore},
  });
}

TEST(AgentGrammar, CommandLinesGiveTheirRecords) {
  using namespace agent_cmd;
  using namespace agent_diagnostics_cmd;
  cv::testing::check_records({
      {words("agent show web-1"), AgentCommand(Show{ref("web-1")})},
      {words("agent show web-1 --kind vector"), AgentCommand(Show{ref("web-1", K::Vector)})},
      {words("agent config web-1"), AgentCommand(Config{ref("web-1"), false, false, false})},
      {words("agent config web-1 --served"), AgentCommand(Config{ref("web-1"), false, true, false})},
      {words("agent pipeline web-1"), AgentCommand(Pipeline{ref("web-1"), "applied", "received", 15})},
      {words("agent pipeline web-1 --minutes 5 --which desired --measure buffer_bytes"),
       AgentCommand(Pipeline{ref("web-1"), "desired", "buffer_bytes", 5})},
      {words("agent pipeline web-1 --minutes 60"), AgentCommand(Pipeline{ref("web-1"), "applied", "received", 60})},
      {words("agent live web-1"), AgentCommand(Live{ref("web-1")})},
      {words("agent tap web-1"), AgentCommand(Tap{ref("web-1"), {}, {}, 5, 500, 10, std::nullopt})},
      {words("agent tap web-1 --of a --into x --of b* --interval-ms 10000 --seconds 0 --max-events 0"),
       AgentCommand(Tap{ref("web-1"), {"a", "b*"}, {"x"}, 5, 10000, 0, 0u})},
      {words("agent tap web-1 --limit 100 --interval-ms 100 --max-events 4294967295"),
       AgentCommand(Tap{ref("web-1"), {}, {}, 100, 100, 10, 4294967295u})},
      {words("agent restart web-1"), AgentCommand(Restart{ref("web-1")})},
      {words("agent logs web-1"), AgentCommand(Logs{ref("web-1"), std::nullopt})},
      {words("agent logs web-1 --level anything"), AgentCommand(Logs{ref("web-1"), "anything"})},
      {words("agent events web-1"), AgentCommand(Events{ref("web-1")})},
      {words("agent approve web-1"), AgentCommand(Approve{ref("web-1"), {}})},
      {words("agent approve web-1 env=prod noequals"), AgentCommand(Approve{ref("web-1"), {"env=prod", "noequals"}})},
      {{"agent", "quarantine", "web-1", "--reason", "leaked key"}, AgentCommand(Quarantine{ref("web-1"), "leaked key"})},
      {words("agent release web-1"), AgentCommand(Release{ref("web-1")})},
      {words("agent action web-1 upgrade"), AgentCommand(Action{ref("web-1"), "upgrade", {}})},
      {words("agent action web-1 settings log_level=debug a=b"),
       AgentCommand(Action{ref("web-1"), "settings", {"log_level=debug", "a=b"}})},
      {words("agent diagnostics request web-1"), AgentCommand(Diagnostics{Request{"web-1", false}})},
      {words("agent diagnostics request web-1 --cpu"), AgentCommand(Diagnostics{Request{"web-1", true}})},
      {words("agent diagnostics list web-1"), AgentCommand(Diagnostics{List{"web-1"}})},
      {words("agent diagnostics download web-1 act-1"), AgentCommand(Diagnostics{Download{"web-1", "act-1", {}}})},
      {words("agent diagnostics download web-1 act-1 --out b.zip"),
       AgentCommand(Diagnostics{Download{"web-1", "act-1", "b.zip"}})},
      {words("agent revoke-credential web-1 --kind telegraf"), AgentCommand(RevokeCredential{ref("web-1", K::Telegraf)})},
      {words("agent forget web-1"), AgentCommand(Forget{ref("web-1")})},
  });
}

TEST(AgentGrammar, RefusedCommandLines) {
  cv::testing::check_errors({
      {words("agent show web-1 --kind vector --kind telegraf"), 2,
       "error: the argument '--kind <KIND>' cannot be used multiple times\n\n"
       "Usage: corvctl agent show [OPTIONS] <HOST>\n" +
           kMore},
      {words("agent show"), 2,
       "error: the following required arguments were not provided:\n  <HOST>\n\n"
       "Usage: corvctl agent show [OPTIONS] <HOST>\n" +
           kMore},
      // The implicit group of config: at most one of the three flags.
      {words("agent config web-1 --served --applied"), 2,
       "error: the argument '--served' cannot be used with '--applied'\n\n"
       "Usage: corvctl agent config [OPTIONS] <HOST>\n" +
           kMore},
      {words("agent pipeline web-1 --minutes 4"), 2,
       "error: invalid value '4' for '--minutes <MINUTES>': 4 is not in 5..=60\n" + kMore},
      {words("agent pipeline web-1 --minutes 61"), 2,
       "error: invalid value '61' for '--minutes <MINUTES>': 61 is not in 5..=60\n" + kMore},
      {words("agent pipeline web-1 --which Applied"), 2,
       "error: invalid value 'Applied' for '--which <WHICH>'\n  [possible values: applied, served, desired]\n\n"
       "  tip: a similar value exists: 'applied'\n" +
           kMore},
      {words("agent pipeline web-1 --measure buffer-events"), 2,
       "error: invalid value 'buffer-events' for '--measure <MEASURE>'\n"
       "  [possible values: received, sent, discarded, errors, buffer_events, buffer_bytes, utilization]\n\n"
       "  tip: a similar value exists: 'buffer_events'\n" +
           kMore},
      {words("agent tap web-1 --limit 0"), 2,
       "error: invalid value '0' for '--limit <LIMIT>': 0 is not in 1..=100\n" + kMore},
      {words("agent tap web-1 --limit 101"), 2,
       "error: invalid value '101' for '--limit <LIMIT>': 101 is not in 1..=100\n" + kMore},
      {words("agent tap web-1 --interval-ms 99"), 2,
       "error: invalid value '99' for '--interval-ms <INTERVAL_MS>': 99 is not in 100..=10000\n" + kMore},
      {words("agent tap web-1 --interval-ms 10001"), 2,
       "error: invalid value '10001' for '--interval-ms <INTERVAL_MS>': 10001 is not in 100..=10000\n" + kMore},
      {words("agent tap web-1 --limit 2 --limit 3"), 2,
       "error: the argument '--limit <LIMIT>' cannot be used multiple times\n\n"
       "Usage: corvctl agent tap [OPTIONS] <HOST>\n" +
           kMore},
      {words("agent quarantine web-1"), 2,
       "error: the following required arguments were not provided:\n  --reason <REASON>\n\n"
       "Usage: corvctl agent quarantine [OPTIONS] --reason <REASON> <HOST>\n" +
           kMore},
      {words("agent action web-1"), 2,
       "error: the following required arguments were not provided:\n  <ACTION>\n\n"
       "Usage: corvctl agent action [OPTIONS] <HOST> <ACTION> [DATA]...\n" +
           kMore},
      {words("agent diagnostics download web-1"), 2,
       "error: the following required arguments were not provided:\n  <ACTION>\n\n"
       "Usage: corvctl agent diagnostics download [OPTIONS] <HOST> <ACTION>\n" +
           kMore},
      {words("agent diagnostics request web-1 --kind vector"), 2,
       "error: unexpected argument '--kind' found\n\n  tip: to pass '--kind' as a value, use '-- --kind'\n\n"
       "Usage: corvctl agent diagnostics request [OPTIONS] <HOST>\n" +
           kMore},
      {words("agent diagnostics request web-1 --cpu=yes"), 2,
       "error: unexpected value 'yes' for '--cpu' found; no more were expected\n\n"
       "Usage: corvctl agent diagnostics request [OPTIONS] <HOST>\n" +
           kMore},
      {words("agent frob web-1"), 2,
       "error: unrecognized subcommand 'frob'\n\nUsage: corvctl agent [OPTIONS] <COMMAND>\n" + kMore},
  });
  auto alone = parse_words(words("agent diagnostics"));
  ASSERT_FALSE(alone);
  EXPECT_EQ(alone.error().exit_code(), 2);
  EXPECT_TRUE(alone.error().text.starts_with("Elastic Agent diagnostics bundles\n\nUsage: corvctl agent diagnostics"))
      << alone.error().text;
}

TEST(EnrollGrammar, TokenFromOptionOrEnvironmentAndTheRequiresRules) {
  using agent_cmd::Enroll;
  auto parse = [](std::string line, core::Environment env = {}) { return parse_words(words(line), env); };
  auto enroll = [](const cli::ReadResult<Cli>& r) { return std::get<Enroll>(std::get<AgentCommand>(r->command)).args; };

  auto plain = parse("agent enroll telegraf --token cve_1");
  ASSERT_TRUE(plain) << plain.error().text;
  EXPECT_EQ(enroll(plain), (EnrollArgs{EnrollAgentKind::Telegraf, "cve_1", {}, {}, {}, false, "/", {}, {}, {}}));

  const core::Environment env{{"CORVANE_ENROLLMENT_TOKEN", "cve_env"}, {"CORVCTL_AGENT_URL", "https://a:8444"}};
  auto from_env = parse("agent enroll corvane-agent", env);
  ASSERT_TRUE(from_env) << from_env.error().text;
  EXPECT_EQ(enroll(from_env).token, "cve_env");
  EXPECT_EQ(enroll(from_env).agent_url, "https://a:8444");
  EXPECT_EQ(enroll(from_env).agent, EnrollAgentKind::CorvaneAgent);
  auto line_wins = parse("agent enroll vector --token cve_line --agent-url https://b", env);
  ASSERT_TRUE(line_wins) << line_wins.error().text;
  EXPECT_EQ(enroll(line_wins).token, "cve_line");
  EXPECT_EQ(enroll(line_wins).agent_url, "https://b");

  auto full = parse(
      "agent enroll logstash --token t --cert c.pem --key k.pem --out o.env --reuse --root /srv --ca-cert ca.pem "
      "--hostname h1");
  ASSERT_TRUE(full) << full.error().text;
  EXPECT_EQ(enroll(full),
            (EnrollArgs{EnrollAgentKind::Logstash, "t", "c.pem", "k.pem", "o.env", true, "/srv", "ca.pem", "h1", {}}));

  cv::testing::check_errors({
      {words("agent enroll telegraf"), 2,
       "error: the following required arguments were not provided:\n  --token <TOKEN>\n\n"
       "Usage: corvctl agent enroll [OPTIONS] --token <TOKEN> <AGENT>\n" +
           kMore},
      {words("agent enroll --token t"), 2,
       "error: the following required arguments were not provided:\n  <AGENT>\n\n"
       "Usage: corvctl agent enroll [OPTIONS] --token <TOKEN> <AGENT>\n" +
           kMore},
      {words("agent enroll elastic-agent --token t"), 2,
       "error: invalid value 'elastic-agent' for '<AGENT>'\n"
       "  [possible values: telegraf, vector, logstash, corvane-agent]\n" +
           kMore},
      {words("agent enroll Telegraf --token t"), 2,
       "error: invalid value 'Telegraf' for '<AGENT>'\n"
       "  [possible values: telegraf, vector, logstash, corvane-agent]\n\n"
       "  tip: a similar value exists: 'telegraf'\n" +
           kMore},
      {words("agent enroll telegraf --token t --cert c"), 2,
       "error: the following required arguments were not provided:\n  --key <KEY>\n\n"
       "Usage: corvctl agent enroll [OPTIONS] --token <TOKEN> <AGENT>\n" +
           kMore},
      {words("agent enroll telegraf --token t --key k"), 2,
       "error: the following required arguments were not provided:\n  --cert <CERT>\n\n"
       "Usage: corvctl agent enroll [OPTIONS] --token <TOKEN> <AGENT>\n" +
           kMore},
      {words("agent enroll telegraf --token t --reuse"), 2,
       "error: the following required arguments were not provided:\n  --out <OUT>\n\n"
       "Usage: corvctl agent enroll [OPTIONS] --token <TOKEN> <AGENT>\n" +
           kMore},
      {words("agent enroll telegraf --token t --token u"), 2,
       "error: the argument '--token <TOKEN>' cannot be used multiple times\n\n"
       "Usage: corvctl agent enroll [OPTIONS] --token <TOKEN> <AGENT>\n" +
           kMore},
      {words("agent enroll telegraf vector --token t"), 2,
       "error: unexpected argument 'vector' found\n\nUsage: corvctl agent enroll [OPTIONS] --token <TOKEN> <AGENT>\n" +
           kMore},
  });
}

TEST(EnrollGrammar, HelpNamesTheVariablesButNeverShowsTheToken) {
  const core::Environment env{{"CORVANE_ENROLLMENT_TOKEN", "cve_SECRET"}, {"CORVCTL_AGENT_URL", "https://a:8444"}};
  auto help = parse_words(words("agent enroll --help"), env);
  ASSERT_FALSE(help);
  EXPECT_EQ(help.error().exit_code(), 0);
  const std::string& text = help.error().text;
  EXPECT_NE(text.find("Enrollment token (cve_\u2026) [env: CORVANE_ENROLLMENT_TOKEN]"), std::string::npos) << text;
  EXPECT_NE(text.find("CORVCTL_AGENT_URL"), std::string::npos) << text;
  EXPECT_EQ(text.find("cve_SECRET"), std::string::npos) << text;
  EXPECT_NE(text.find("[default: /]"), std::string::npos) << text;
}

}  // namespace grammar_agents_test
}  // namespace cv::commands
