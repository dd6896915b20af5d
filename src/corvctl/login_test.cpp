#include "corvctl/login.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/fake_transport.hpp"
#include "support/loopback_server.hpp"
#include "support/run_cli.hpp"
#include "support/temp_dir.hpp"

namespace cv::corvctl {
namespace login_test {

namespace fs = std::filesystem;
using commands::ApiMethod;
using cv::testing::CliOptions;
using cv::testing::FakeTransport;
using cv::testing::LoopbackServer;
using cv::testing::run_cli;
using cv::testing::TempDir;
using cv::testing::TestPki;

struct Env {
  TempDir dir;
  fs::path config = dir.path() / "cfg" / "corvctl" / "config.toml";
  CliOptions options(std::string stdin_text = "") const {
    CliOptions o;
    o.env = {{"CORVCTL_CONFIG", config.string()}, {"HOME", dir.path().string()}};
    o.cwd = dir.path();
    o.stdin_text = std::move(stdin_text);
    return o;
  }
  // A fake transport for login's check, recording what the factory got.
  CliOptions with_fake(std::shared_ptr<FakeTransport> fake, std::string stdin_text = "") const {
    CliOptions o = options(std::move(stdin_text));
    o.make_transport = [fake](std::optional<std::string>, std::optional<std::string>,
                              std::optional<fs::path>) -> core::Result<commands::TransportHandle> { return fake; };
    return o;
  }
};

TEST(Login, EndToEndAgainstTheLoopbackServerThenListAndUse) {
  LoopbackServer server;
  server.routes().Get("/api/v1/me", [](const httplib::Request& req, httplib::Response& res) {
    if (req.get_header_value("authorization") != "Bearer cvk_abc") {
      res.status = 401;
      res.set_content(R"({"code":"unauthenticated","title":"Unauthorized"})", "application/json");
      return;
    }
    res.set_content(R"({"display_name":"Ann","tenant":{"slug":"acme"}})", "application/json");
  });
  server.start();
  Env env;
  auto ca = TestPki::get().ca_cert();
  fs::copy_file(ca, env.dir.path() / "ca.pem");

  auto run = run_cli({"login", "--server", server.url() + "//", "--ca-cert", "ca.pem"}, env.options("  cvk_abc\r\nrest\n"));
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, fmt::format("logged in to {} as Ann in tenant acme; context 127.0.0.1\n", server.url()));
  EXPECT_EQ(run.err, "");  // no prompt when standard input is not a terminal
  struct stat st {};
  ASSERT_EQ(::stat(env.config.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(env.dir.read("cfg/corvctl/config.toml"),
            fmt::format("current = \"127.0.0.1\"\n\n[contexts.\"127.0.0.1\"]\nserver = \"{}\"\ntoken = \"cvk_abc\"\n"
                        "ca_cert = \"{}\"\n",
                        server.url(), (env.dir.path() / "ca.pem").string()));

  // A second context through CORVCTL_CA_CERT, named on the command line.
  CliOptions second = env.options("cvk_abc\n");
  second.env["CORVCTL_CA_CERT"] = ca.string();
  run = run_cli({"login", "--server", server.url(), "--name", "b"}, second);
  ASSERT_EQ(run.exit_code, 0) << run.err;

  run = run_cli({"context", "list"}, env.options());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, fmt::format("CURRENT  NAME       SERVER\n         127.0.0.1  {0}\n*        b          {0}\n",
                                 server.url()));
  run = run_cli({"context", "use", "127.0.0.1"}, env.options());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "using context 127.0.0.1\n");
  run = run_cli({"context", "list", "-o", "json"}, env.options());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, fmt::format("[\n  {{\n    \"current\": true,\n    \"name\": \"127.0.0.1\",\n    \"server\": \"{0}\"\n"
                                 "  }},\n  {{\n    \"current\": false,\n    \"name\": \"b\",\n    \"server\": \"{0}\"\n  }}\n]\n",
                                 server.url()));
  EXPECT_EQ(run.out.find("cvk_abc"), std::string::npos);

  std::string before = env.dir.read("cfg/corvctl/config.toml");
  run = run_cli({"context", "use", "nope"}, env.options());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "error: no context nope\n");
  EXPECT_EQ(env.dir.read("cfg/corvctl/config.toml"), before);

  // A refused token names the server and the API error; nothing is saved.
  run = run_cli({"login", "--server", server.url(), "--name", "c", "--ca-cert", "ca.pem"}, env.options("cvk_wrong\n"));
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, fmt::format("error: {} did not accept the token: 401 Unauthorized (unauthenticated)\n", server.url()));
  EXPECT_EQ(env.dir.read("cfg/corvctl/config.toml"), before);
}

TEST(Login, UntrustedServerGivesThePrivateCaHint) {
  LoopbackServer server(LoopbackServer::Mode::https_untrusted);
  server.start();
  Env env;
  auto run = run_cli({"login", "--server", server.url()}, env.options("cvk_abc\n"));
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(run.err.starts_with(fmt::format("error: cannot reach {} over TLS: GET {}/api/v1/me: ", server.url(),
                                              server.url())))
      << run.err;
  EXPECT_TRUE(run.err.ends_with(
      "\nIf the server uses a private CA, pass it with --ca-cert FILE (or CORVCTL_CA_CERT).\n"));
  EXPECT_FALSE(fs::exists(env.config));
}

// A password in a server or agent URL is kept where it is needed (the
// context file, the request) and shown nowhere: not in messages, not in the
// context list, not in the errors of failed requests.
TEST(Login, PasswordsInUrlsAreShownAsStars) {
  const auto with_password = [](std::string url) { return url.insert(url.find("://") + 3, "admin:P4ssw0rd@"); };
  Env env;
  auto fake = std::make_shared<FakeTransport>();
  fake->reply(200, R"({"display_name":"Ann"})").reply(401, R"({"title":"Unauthorized"})");
  auto run = run_cli({"login", "--server", "https://admin:P4ssw0rd@cv.test:8443", "--name", "p"},
                     env.with_fake(fake, "cvk_abc\n"));
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "logged in to https://admin:***@cv.test:8443 as Ann; context p\n");
  EXPECT_NE(env.dir.read("cfg/corvctl/config.toml").find("admin:P4ssw0rd@"), std::string::npos);
  for (std::vector<std::string> list : {std::vector<std::string>{"context", "list"}, {"context", "list", "-o", "json"}}) {
    run = run_cli(list, env.options());
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find("https://admin:***@cv.test:8443"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("P4ssw0rd"), std::string::npos) << run.out;
  }
  run = run_cli({"login", "--server", "https://admin:P4ssw0rd@cv.test", "--name", "q"}, env.with_fake(fake, "cvk_abc\n"));
  EXPECT_EQ(run.err, "error: https://admin:***@cv.test did not accept the token: 401 Unauthorized\n");

  // Requests that fail before an answer name the URL without its password,
  // whether it came from the environment or from --agent-url.
  LoopbackServer server(LoopbackServer::Mode::https_untrusted);
  server.start();
  CliOptions from_env = env.options();
  from_env.env["CORVCTL_SERVER"] = with_password(server.url());
  from_env.env["CORVCTL_TOKEN"] = "cvk_abc";
  run = run_cli({"agents"}, from_env);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(run.err.starts_with(fmt::format("error: GET https://admin:***@127.0.0.1:{}/api/v1/agents?limit=1000: ",
                                              server.port())))
      << run.err;
  run = run_cli({"agent", "enroll", "telegraf", "--token", "cve_t", "--hostname", "h", "--agent-url",
                 with_password(server.url())},
                env.options());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(run.err.starts_with(
      fmt::format("error: POST https://admin:***@127.0.0.1:{}/agent/v1/telegraf/enroll: ", server.port())))
      << run.err;
  EXPECT_EQ(run.err.find("P4ssw0rd"), std::string::npos) << run.err;
}

// Mend: a server that gives no answer has not refused the token; one that
// answers with an error has.
TEST(Login, AnUnreachableServerIsNotATokenRefusal) {
  std::string url;
  {
    LoopbackServer gone(LoopbackServer::Mode::http);
    gone.start();
    url = gone.url();
  }  // stopped: its port refuses connections now
  Env env;
  auto run = run_cli({"login", "--server", url}, env.options("cvk_abc\n"));
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(run.err.starts_with(fmt::format("error: cannot reach {}: GET {}/api/v1/me: ", url, url))) << run.err;
  EXPECT_EQ(run.err.find("did not accept"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(env.config));

  LoopbackServer failing(LoopbackServer::Mode::http);
  failing.routes().Get("/api/v1/me", [](const httplib::Request&, httplib::Response& res) {
    res.status = 500;
    res.set_content(R"({"title":"Internal Server Error"})", "application/json");
  });
  failing.start();
  run = run_cli({"login", "--server", failing.url()}, env.options("cvk_abc\n"));
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, fmt::format("error: {} did not accept the token: 500 Internal Server Error\n", failing.url()));
}

TEST(Login, RefusalsBeforeAnyRequest) {
  struct Case {
    std::vector<std::string> args;
    std::string stdin_text;
    std::string err;
  };
  const Case cases[] = {
      {{"login", "--server", "HTTPS://cv.example"}, "cvk_abc\n", "error: --server must be an http(s) URL\n"},
      {{"login", "--server", "ftp://cv.example"}, "cvk_abc\n", "error: --server must be an http(s) URL\n"},
      {{"login", "--server", "///"}, "cvk_abc\n", "error: --server must be an http(s) URL\n"},
      {{"login", "--server", "https://cv.example"}, "ghp_abc\n", "error: an API token starts with cvk_\n"},
      {{"login", "--server", "https://cv.example"}, "", "error: an API token starts with cvk_\n"},
      {{"login", "--server", "https://cv.example"}, "cvk\n", "error: an API token starts with cvk_\n"},
  };
  for (const auto& c : cases) {
    Env env;
    auto fake = std::make_shared<FakeTransport>();
    auto run = run_cli(c.args, env.with_fake(fake, c.stdin_text));
    EXPECT_EQ(run.exit_code, 2) << c.args[2];
    EXPECT_EQ(run.err, c.err);
    EXPECT_TRUE(fake->requests.empty());
    EXPECT_FALSE(fs::exists(env.config));
  }
}

TEST(Login, SuccessLinesAndTerminalPrompt) {
  struct Case {
    std::string me;
    std::string line;
  };
  const Case cases[] = {
      {R"({"platform":true})", "logged in to https://cv.example as ? on the platform; context x\n"},
      {R"({"display_name":"Bo","tenant":{"slug":7},"platform":true})", "logged in to https://cv.example as Bo on the platform; context x\n"},
      {R"({"display_name":"Bo"})", "logged in to https://cv.example as Bo; context x\n"},
      {R"([])", "logged in to https://cv.example as ?; context x\n"},
  };
  for (const auto& c : cases) {
    Env env;
    auto fake = std::make_shared<FakeTransport>();
    fake->route(ApiMethod::GET, "/api/v1/me", 200, c.me);
    CliOptions o = env.with_fake(fake, "cvk_t \n");
    o.stdin_is_terminal = true;
    auto run = run_cli({"login", "--server", "https://cv.example/", "--name", "x"}, o);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, c.line);
    EXPECT_EQ(run.err, "API token (cvk_\u2026): \n");
    EXPECT_EQ(fake->request_lines(), std::vector<std::string>{"GET /api/v1/me"});
  }
}

TEST(Login, EmptyConfigPathIsRefusedBeforeAnythingIsWritten) {
  Env env;
  auto fake = std::make_shared<FakeTransport>();
  fake->route(ApiMethod::GET, "/api/v1/me", 200, "{}");
  CliOptions o = env.with_fake(fake, "cvk_t\n");
  o.env["CORVCTL_CONFIG"] = "";
  auto run = run_cli({"login", "--server", "https://cv.example"}, o);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "error: the context file path is empty: set CORVCTL_CONFIG to a file path, or unset it\n");
  EXPECT_TRUE(fs::is_empty(env.dir.path()));
}

// Every failure to store the context names the path it failed at: a
// context file below a regular file, and one whose place is a directory.
TEST(Login, FileErrorsNameTheirPath) {
  Env env;
  auto fake = std::make_shared<FakeTransport>();
  fake->route(ApiMethod::GET, "/api/v1/me", 200, "{}");
  const fs::path file = env.dir.write("plain", "x");
  const fs::path taken = env.dir.path() / "taken";
  fs::create_directories(taken / "inside");
  const std::pair<fs::path, std::string> cases[] = {
      {file / "corvctl" / "config.toml",
       fmt::format("error: creating {}: Not a directory (os error 20)\n", (file / "corvctl").string())},
      {file / "config.toml", fmt::format("error: creating {}: Not a directory (os error 20)\n", file.string())},
      {taken, fmt::format("error: reading {}: Is a directory (os error 21)\n", taken.string())},
  };
  for (const auto& [config, err] : cases) {
    CliOptions o = env.with_fake(fake, "cvk_t\n");
    o.env["CORVCTL_CONFIG"] = config.string();
    auto run = run_cli({"login", "--server", "https://cv.example"}, o);
    EXPECT_EQ(run.exit_code, 1) << config;
    EXPECT_EQ(run.err, err);
  }
}

TEST(Login, ContextNames) {
  const std::pair<std::string, std::string> cases[] = {
      {"https://cv.example.com:8443/base", "cv.example.com"},
      {"http://10.1.2.3:80", "10.1.2.3"},
      {"https://[::1]:9000", "[::1]"},
      {"https://user@host.example", "host.example"},
      {"https://CV.Example.COM/", "cv.example.com"},
      {"https://", "https://"},
  };
  for (const auto& [server, name] : cases) EXPECT_EQ(context_name_from_server(server), name);
}

TEST(MainContextFile, FailuresBeforeTheCommandRunEndWithOne) {
  Env env;
  std::filesystem::create_directories(env.config.parent_path());
  env.dir.write("cfg/corvctl/config.toml", "current = \n");
  auto run = run_cli({"agents"}, env.options());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(run.err.starts_with(fmt::format("error: reading {}: TOML parse error at line 1, column ", env.config.string())))
      << run.err;
  EXPECT_EQ(run.err.find("current = "), std::string::npos) << run.err;  // never the line itself

  // `context` reads the same file and reports the same error.
  auto listed = run_cli({"context", "list"}, env.options());
  EXPECT_EQ(listed.exit_code, 1);
  EXPECT_EQ(listed.err, run.err);

  Env empty;
  run = run_cli({"--context", "prod", "agents"}, empty.options());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "error: no context prod\n");
}

TEST(MainContextFile, TheChosenConnectionReachesTheTransportFactory) {
  Env env;
  env.dir.write("cfg/corvctl/config.toml",
                "current = \"gone\"\n\n[contexts.a]\nserver = \"https://a\"\ntoken = \"cvk_a\"\nca_cert = \"/a.pem\"\n");
  struct Seen {
    std::optional<std::string> server, token;
    std::optional<fs::path> ca;
  };
  auto seen = std::make_shared<std::vector<Seen>>();
  auto options = [&](core::Environment extra) {
    CliOptions o = env.options();
    for (auto& [k, v] : extra) o.env[k] = v;
    o.make_transport = [seen](std::optional<std::string> s, std::optional<std::string> t,
                              std::optional<fs::path> ca) -> core::Result<commands::TransportHandle> {
      seen->push_back({s, t, ca});
      return std::make_shared<FakeTransport>(s);
    };
    return o;
  };
  run_cli({"agents"}, options({{"CORVCTL_SERVER", "https://env"}, {"CORVCTL_TOKEN", "cvk_env"}}));
  run_cli({"--context", "a", "agents"}, options({{"CORVCTL_TOKEN", "cvk_env"}, {"CORVCTL_CA_CERT", "/env.pem"}}));
  run_cli({"agents"}, options({{"CORVCTL_CONTEXT", "a"}, {"CORVCTL_SERVER", ""}}));
  ASSERT_EQ(seen->size(), 3u);
  EXPECT_EQ((*seen)[0].server, "https://env");
  EXPECT_EQ((*seen)[0].token, "cvk_env");
  EXPECT_EQ((*seen)[0].ca, std::nullopt);
  EXPECT_EQ((*seen)[1].server, "https://a");
  EXPECT_EQ((*seen)[1].token, "cvk_env");
  EXPECT_EQ((*seen)[1].ca, fs::path("/env.pem"));
  EXPECT_EQ((*seen)[2].server, "https://a");
  EXPECT_EQ((*seen)[2].token, "cvk_a");
  EXPECT_EQ((*seen)[2].ca, fs::path("/a.pem"));
}

}  // namespace login_test
}  // namespace cv::corvctl
