// Pipeline and Attachment documents through the spec-file check.
#include <gtest/gtest.h>

#include "cv-spec/lint/lint_rows_test.hpp"

namespace cv::spec {
namespace pipeline_checks_test {

using lint_rows_test::Finding;
using lint_rows_test::findings_of;
using lint_rows_test::spec_document;

// One published input of the pipeline "metrics" under [spec.inputs.NAME].
std::string pipeline(std::string_view name, std::string_view source, std::string_view url, std::string_view username) {
  // The input name is quoted in the table header, so names the reader might not take bare, such as
  // "Prom", still reach the checks. Profile, password and senders are fixed valid values, so only
  // the four parameters can cause findings.
  return spec_document("Pipeline", "metrics", "layer = \"remote-write\"\n[spec.inputs.\"") + std::string(name) +
         "\"]\nsource = \"" + std::string(source) + "\"\nprofile = \"prometheus-remote-write\"\nurl = \"" +
         std::string(url) + "\"\nusername = \"" + std::string(username) +
         "\"\npassword = { secretRef = \"rw_password\" }\nsenders = { matchLabels = { role = \"prometheus\" } }\n";
}

// Wraps spec lines in an Attachment named "web-metrics" that already has a selector, so each case
// adds only its input and measurement lines.
std::string attachment(std::string_view spec) {
  return spec_document("Attachment", "web-metrics",
                       "selector = { matchLabels = { tier = \"web\" } }\n" + std::string(spec));
}

// One input of the pipeline and the findings expected for it.
struct Input {
  std::string name, source, url, username;
  std::vector<Finding> want;
};

TEST(PipelineChecks, Inputs) {
  // The source prefix that passes, extended per case to test the piece count.
  const std::string rw = "sources.prometheus_remote_write";
  // The source cases change one piece at a time: a hyphen in the second piece, a wrong first
  // piece, too few or too many pieces. The URL cases cover an empty value, ftp, and masking of the
  // password.
  const std::vector<Input> inputs = {
      {"prom", rw, "https://rw.example.com", "prom", {}},
      {"prom", rw + ".main", "http://rw", "prom", {}},
      {"prom", rw + ".", "https://rw", "prom", {}},  // an empty third piece is not examined
      {"prom",
       "sources.prometheus-remote-write",
       "https://rw",
       "prom",
       {{"pipeline.source",
         "source \"sources.prometheus-remote-write\" is not a sources.prometheus_remote_write[.<name>] instance key",
         "spec.inputs.prom.source"}}},
      {"prom",
       "inputs.prometheus_remote_write",
       "https://rw",
       "prom",
       {{"pipeline.source",
         "source \"inputs.prometheus_remote_write\" is not a sources.prometheus_remote_write[.<name>] instance key",
         "spec.inputs.prom.source"}}},
      {"prom",
       "sources",
       "https://rw",
       "prom",
       {{"pipeline.source", "source \"sources\" is not a sources.prometheus_remote_write[.<name>] instance key",
         "spec.inputs.prom.source"}}},
      {"prom",
       rw + ".a.b",
       "https://rw",
       "prom",
       {{"pipeline.source",
         "source \"sources.prometheus_remote_write.a.b\" is not a sources.prometheus_remote_write[.<name>] instance "
         "key",
         "spec.inputs.prom.source"}}},
      // A bad name does not stop the input's other checks.
      {"Prom",
       rw,
       "",
       "",
       {{"pipeline.input_name", "input name \"Prom\" must match [a-z0-9_-]+", "spec.inputs.Prom"},
        {"pipeline.url", "url \"\" is not an HTTP(S) URL", "spec.inputs.Prom.url"},
        {"pipeline.username", "username is empty", "spec.inputs.Prom.username"}}},
      {"prom",
       rw,
       "ftp://rw",
       "prom",
       {{"pipeline.url", "url \"ftp://rw\" is not an HTTP(S) URL", "spec.inputs.prom.url"}}},
      // A password in the URL is not repeated in the finding.
      {"prom",
       rw,
       "ftp://rw:s3cret@rw",
       "prom",
       {{"pipeline.url", "url \"ftp://rw:***@rw\" is not an HTTP(S) URL", "spec.inputs.prom.url"}}},
  };
  // Each input is checked as a separate Pipeline file holding only that input.
  for (const auto& i : inputs) {
    EXPECT_EQ(findings_of("pipelines/metrics.toml", pipeline(i.name, i.source, i.url, i.username)), i.want)
        << i.name << " " << i.source << " " << i.url;
  }
  // An inline empty table, so the document reads but publishes no inputs and gives only the inputs
  // finding.
  const auto empty = spec_document("Pipeline", "metrics", "layer = \"remote-write\"\ninputs = {}\n");
  EXPECT_EQ(findings_of("pipelines/metrics.toml", empty),
            (std::vector<Finding>{{"pipeline.inputs", "a pipeline publishes at least one input", "spec.inputs"}}));
}

TEST(AttachmentChecks, InputAndMeasurements) {
  // Two lists pass, one of them empty; empty pipeline and input together give a single finding;
  // two empty measurements give a single finding.
  const std::vector<std::pair<std::string, std::vector<Finding>>> cases = {
      {"pipeline = \"metrics\"\ninput = \"prom\"\nmeasurements = [\"cpu\", \"mem_*\"]\n", {}},
      {"pipeline = \"metrics\"\ninput = \"prom\"\nmeasurements = []\n", {}},
      {"pipeline = \"\"\ninput = \"\"\n",
       {{"attachment.input", "an attachment names a pipeline and its input", "spec.input"}}},
      {"pipeline = \"metrics\"\ninput = \"prom\"\nmeasurements = [\"cpu\", \"\", \"\"]\n",
       {{"attachment.measurements", "measurements are non-empty names or patterns", "spec.measurements"}}},
  };
  // Each case is checked as an attachment file, and the spec is streamed on failure to identify
  // it.
  for (const auto& [spec, want] : cases) EXPECT_EQ(findings_of("attachments/web.toml", attachment(spec)), want) << spec;
}

}  // namespace pipeline_checks_test
}  // namespace cv::spec
