// `trust-anchor` and `zone` against a scripted server.
#include <gtest/gtest.h>

#include "cv-commands/cmds/trust.hpp"
#include "support/command_cases.hpp"

namespace cv::commands {
namespace cmds_trust_test {

using cv::testing::check_command_cases;
using cv::testing::run_command_case;

// A UUID-shaped argument makes delete send its DELETE at once, with no list request first.
constexpr const char* kUuid = "3f2504e0-4f89-11d3-9a0c-0305e82c3301";
// JSON output of a delete does not depend on the reply body: a 200 with {"x":1} and a 204 with no
// body both print this.
const std::string kOk = "{\n  \"ok\": true\n}\n";
// Two certificates, the first with CRLF line ends; the create test checks that the body carries
// these bytes unchanged.
const std::string kPem = "-----BEGIN CERTIFICATE-----\r\nAAA\r\n-----END CERTIFICATE-----\n"
                         "-----BEGIN CERTIFICATE-----\nBBB\n-----END CERTIFICATE-----\n";

// Wraps items in a single-page list answer with a null cursor, the shape the name lookup of delete
// reads.
std::string one_page(const std::string& items) { return R"({"items":)" + items + R"(,"next_cursor":null})"; }

TEST(TrustAnchorCommands, ListCreateDelete) {
  // Only the name and the file are given, so both optional fields are expected as null.
  core::Json pem_body = {{"ca_pem", kPem}, {"crl_url", nullptr}, {"host_mapping", nullptr}, {"name", "corp"}};
  // Each case lists the arguments, the scripted replies in order, the requests expected, and the
  // output or error with its exit code; .files are created before the run. The list case shows
  // that columns missing from an item print as -.
  check_command_cases({
      {.name = "list",
       .args = {"trust-anchor", "list"},
       .replies = {{200, R"({"items":[{"id":"a1","name":"corp","subject":"CN=Corp"}]})"}},
       .sent = {{"GET /api/v1/trust-anchors"}},
       .out = "ID  NAME  SUBJECT  NOT AFTER  CRL  HOST MAPPING\n"
              "a1  corp  CN=Corp  -          -    -\n"},
      {.name = "create sends the whole file as stored",
       .args = {"trust-anchor", "create", "corp", "--ca-cert", "certs/ca.pem"},
       .replies = {{201, R"({"id":"a1"})"}},
       .sent = {{"POST /api/v1/trust-anchors", core::json_compact(pem_body)}},
       .out = "created trust anchor corp (a1)\n",
       .files = {{"certs/ca.pem", kPem}}},
      {.name = "create with options, JSON output",
       .args = {"-o", "json", "trust-anchor", "create", "corp", "--ca-cert", "ca.pem", "--crl-url",
                "http://crl.test/x.crl", "--host-mapping", "cn"},
       .replies = {{201, R"({"id":"a1"})"}},
       .sent = {{"POST /api/v1/trust-anchors",
                 R"({"ca_pem":"not a certificate","crl_url":"http://crl.test/x.crl","host_mapping":"cn","name":"corp"})"}},
       .out = "{\n  \"id\": \"a1\"\n}\n",
       .files = {{"ca.pem", "not a certificate"}}},
      {.name = "delete by name names the resolved id",
       .args = {"trust-anchor", "delete", "corp"},
       .replies = {{200, one_page(R"([{"name":"corp","id":"a1"}])")}, {204, ""}},
       .sent = {{"GET /api/v1/trust-anchors?limit=1000"}, {"DELETE /api/v1/trust-anchors/a1"}},
       .out = "deleted trust anchor a1\n"},
      {.name = "delete by UUID, JSON output",
       .args = {"-o", "json", "trust-anchor", "delete", kUuid},
       .replies = {{200, R"({"x":1})"}},
       .sent = {{std::string("DELETE /api/v1/trust-anchors/") + kUuid}},
       .out = kOk},
      {.name = "delete of an unknown name",
       .args = {"trust-anchor", "delete", "corp"},
       .replies = {{200, one_page("[]")}},
       .sent = {{"GET /api/v1/trust-anchors?limit=1000"}},
       .err = "error: no corp in /api/v1/trust-anchors\n",
       .exit_code = 1},
  });
}

// Every unreadable certificate file must end the command with exit code 1 before any request is
// made.
TEST(TrustAnchorCommands, UnreadableCertificateFileSendsNothing) {
  // A file of only white space counts as empty, just like a zero-byte one; bytes that are not
  // UTF-8 and a directory each fail with their own reason.
  for (const auto& [file, reason] : std::vector<std::pair<std::string, std::string>>{
           {"missing.pem", "No such file or directory (os error 2)"},
           {"bad.pem", "stream did not contain valid UTF-8"},
           {"empty.pem", "the file is empty"},
           {"blank.pem", "the file is empty"},
           {"certs", "Is a directory (os error 21)"}}) {
    // Every run gets the same set of files; only the --ca-cert argument changes, so each reason
    // comes from the file named and not from a missing setup.
    auto [run, transport, sleeper] = run_command_case(
        {.name = file,
         .args = {"trust-anchor", "create", "corp", "--ca-cert", file},
         .files = {{"bad.pem", "\xff\xfe"}, {"empty.pem", ""}, {"blank.pem", " \r\n\n"}, {"certs/ca.pem", kPem}}});
    EXPECT_EQ(run.exit_code, 1) << file;
    // Nothing was sent, so the failure came while the file was read, before the POST was built.
    EXPECT_TRUE(transport->requests.empty()) << file;
    // The path is the one resolved against the working directory.
    EXPECT_TRUE(run.err.starts_with("error: /")) << run.err;
    // The message ends with the path as typed, after a slash, then a colon and the reason.
    EXPECT_TRUE(run.err.ends_with("/" + file + ": " + reason + "\n")) << run.err;
  }
}

// The zone cases cover the exit codes: 2 when the command line is refused (a missing or bad label)
// and 3 when the server refuses the body.
TEST(ZoneCommands, ListCreateDelete) {
  check_command_cases({
      {.name = "list",
       .args = {"-o", "json", "zone", "list"},
       .replies = {{200, R"({"items":[]})"}},
       .sent = {{"GET /api/v1/network-zones"}},
       .out = "{\n  \"items\": []\n}\n"},
      {.name = "create: the line shows the server's CIDR, not the text typed",
       .args = {"zone", "create", "10.0.0.1/8", "env="},
       .replies = {{201, R"({"cidr":"10.0.0.0/8","id":"z1"})"}},
       .sent = {{"POST /api/v1/network-zones", R"({"cidr":"10.0.0.1/8","labels":{"env":""}})"}},
       .out = "created zone 10.0.0.0/8 (z1)\n"},
      {.name = "create without a label is refused by the command line",
       .args = {"zone", "create", "10.0.0.0/8"},
       .exit_code = 2,
       .check_out = false},
      {.name = "create with labels; fields the answer lacks show as -",
       .args = {"zone", "create", "10.1.0.0/16", "site=ber", "tier=a=b", "site=muc"},
       .replies = {{201, "{}"}},
       .sent = {{"POST /api/v1/network-zones", R"({"cidr":"10.1.0.0/16","labels":{"site":"muc","tier":"a=b"}})"}},
       .out = "created zone - (-)\n"},
      {.name = "a bad label sends nothing",
       .args = {"zone", "create", "10.1.0.0/16", "site"},
       .err = "error: expected KEY=VALUE, got \"site\"\n",
       .exit_code = 2},
      {.name = "a CIDR the server refuses",
       .args = {"zone", "create", "nonsense", "a=b"},
       .replies = {{422, R"({"title":"invalid","detail":"not a CIDR","code":"invalid_cidr"})"}},
       .sent = {{"POST /api/v1/network-zones"}},
       .err = "error: 422 not a CIDR (invalid_cidr)\n",
       .exit_code = 3},
      {.name = "delete by CIDR matches the very same text",
       .args = {"zone", "delete", "10.0.0.0/8"},
       .replies = {{200, one_page(R"([{"cidr":"10.0.0.0/08","id":"z0"},{"cidr":"10.0.0.0/8","id":"z1"}])")}, {204, ""}},
       .sent = {{"GET /api/v1/network-zones?limit=1000"}, {"DELETE /api/v1/network-zones/z1"}},
       .out = "deleted zone z1\n"},
      {.name = "delete by UUID",
       .args = {"-o", "json", "zone", "delete", kUuid},
       .replies = {{204, ""}},
       .sent = {{std::string("DELETE /api/v1/network-zones/") + kUuid}},
       .out = kOk},
  });
}

}  // namespace cmds_trust_test
}  // namespace cv::commands
