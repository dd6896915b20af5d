// Agent enrollment and a diagnostics bundle end to end: the whole program
// with its real HTTP client against a loopback HTTPS server.
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "cv-core/json_read.hpp"
#include "support/loopback_server.hpp"
#include "support/run_cli.hpp"
#include "support/temp_dir.hpp"

namespace cv::corvctl {
namespace agent_e2e_test {

using cv::testing::CliOptions;
using cv::testing::LoopbackServer;
using cv::testing::run_cli;
using cv::testing::TempDir;
using cv::testing::TestPki;

// Members are destroyed in reverse order, so the server is torn down before the temporary
// directory; options() uses the token "cvk_e2e".
struct Fixture {
  TempDir dir;
  LoopbackServer server;
  CliOptions options() const { return cv::testing::loopback_cli_options(server, dir, "cvk_e2e"); }
};

// Reads the file as raw bytes. If the file cannot be opened, the result is an empty string.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The --token value "cve_e2e" replaces the context token in the Authorization header. The
// --cert/--key pair is what the server sees as the client certificate.
TEST(AgentEndToEnd, TelegrafEnrollPresentsTheClientCertificate) {
  Fixture f;
  std::string sent_body;
  f.server.routes().Post("/agent/v1/telegraf/enroll", [&](const httplib::Request& req, httplib::Response& res) {
    sent_body = req.body;
    // pending_approval true is what makes the output say "(pending approval)".
    res.set_content(R"({"token":"agent-tok","instance_id":"i-7","pending_approval":true})", "application/json");
  });
  f.server.start();
  const TestPki& pki = TestPki::get();
  auto run = run_cli({"agent", "enroll", "telegraf", "--token", "cve_e2e", "--hostname", "node-7", "--agent-url",
                      f.server.url(), "--cert", pki.client_cert().string(), "--key", pki.client_key().string(),
                      "--out", "telegraf.env"},
                     f.options());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto out = f.dir.path() / "telegraf.env";
  EXPECT_EQ(run.out, "enrolled node-7 as i-7 (pending approval); wrote " + out.string() + "\n");
  // The env file holds exactly two KEY=value lines, taken from the reply's token and instance_id.
  EXPECT_EQ(read_file(out), "TELEGRAF_CONTROLLER_TOKEN=agent-tok\nCORVANE_INSTANCE_ID=i-7\n");
  struct stat st {};
  ASSERT_EQ(::stat(out.c_str(), &st), 0);
  // Masking with 0777 keeps only the permission bits; this file is group-readable (0640), unlike
  // the diagnostics bundle.
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  auto seen = f.server.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].client_cn, "test-client");
  EXPECT_EQ(seen[0].headers.find("authorization")->second, "Bearer cve_e2e");
  EXPECT_EQ(seen[0].headers.find("accept")->second, "application/json");
  // Enrollment is sent without an idempotency key.
  EXPECT_EQ(seen[0].headers.count("idempotency-key"), 0u);
  auto body = core::read_json(sent_body);
  ASSERT_TRUE(body.has_value());
  EXPECT_EQ((*body)["hostname"], "node-7");
  // tls_cert carries the certificate's path as given, not its contents.
  EXPECT_EQ((*body)["tls_cert"], pki.client_cert().string());
}

TEST(AgentEndToEnd, DiagnosticsBundleIsWrittenByteForByte) {
  Fixture f;
  // The bundle mixes a zip header, NULs and bytes that are not valid UTF-8 with 70000 generated
  // bytes: 4 + 6 + 70000 = 70010 bytes in all, so any text decoding or truncation would change the
  // file.
  std::string bundle("PK\x03\x04", 4);
  bundle += std::string("\0\0\xff\xfe\xc3(", 6);
  for (int i = 0; i < 70000; ++i) bundle += static_cast<char>(i * 7);
  f.server.routes().Get("/api/v1/hosts/web1", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"agents":[{"id":"e1","kind":"elastic-agent"}]})", "application/json");
  });
  // The listed file_name "diag.zip" becomes the output file's name in the working directory.
  f.server.routes().Get("/api/v1/agents/e1/diagnostics", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"items":[{"action_id":"act 1","file_name":"diag.zip"}]})", "application/json");
  });
  // The same handler is registered for the encoded and the literal path, so the download succeeds
  // whichever form the server matches on. The check on the recorded target at the end is what
  // proves the space was sent as %20.
  f.server.routes().Get(R"(/api/v1/agents/e1/diagnostics/act%201/bundle)",
                        [&](const httplib::Request&, httplib::Response& res) {
                          res.set_content(bundle, "application/zip");
                        });
  f.server.routes().Get(R"(/api/v1/agents/e1/diagnostics/act 1/bundle)",
                        [&](const httplib::Request&, httplib::Response& res) {
                          res.set_content(bundle, "application/zip");
                        });
  f.server.start();
  auto run = run_cli({"agent", "diagnostics", "download", "web1", "act 1"}, f.options());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto file = f.dir.path() / "diag.zip";
  // The reported size is the full 70010 bytes.
  EXPECT_EQ(run.out, "wrote " + file.string() + " (" + std::to_string(bundle.size()) + " bytes)\n");
  const auto expected = f.dir.path() / "expected.bin";
  std::ofstream(expected, std::ios::binary) << bundle;
  // cmp -s exits with 0 only when the two files are identical byte for byte.
  EXPECT_EQ(std::system(("cmp -s '" + expected.string() + "' '" + file.string() + "'").c_str()), 0);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The bundle is owner-only (0600).
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  bool encoded = false;
  for (const auto& s : f.server.seen())
    if (s.target == "/api/v1/agents/e1/diagnostics/act%201/bundle") encoded = true;
  EXPECT_TRUE(encoded);
}

}  // namespace agent_e2e_test
}  // namespace cv::corvctl
