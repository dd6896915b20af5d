/*
 * Runs the program in-process through corvctl::main_async with in-memory standard streams, and
 * returns its exit code with the text it wrote. Standard output and error go to string writers
 * that this function keeps through shared pointers. The setup owns only forwarding wrappers, so
 * the text can still be read after the setup has been moved into the run.
 */
#include "support/run_cli.hpp"

namespace cv::testing {
namespace {

// Forwards to a writer the test keeps, so the text outlives the run.
class SharedWriter final : public core::Writer {
 public:
  explicit SharedWriter(std::shared_ptr<core::StringWriter> target) : target_(std::move(target)) {}
  core::Status write_all(std::string_view bytes) override { return target_->write_all(bytes); }
  core::Status flush() override { return target_->flush(); }

 private:
  std::shared_ptr<core::StringWriter> target_;
};

}  // namespace

CliRun run_cli(const std::vector<std::string>& args, CliOptions options) {
  auto out = std::make_shared<core::StringWriter>();
  auto err = std::make_shared<core::StringWriter>();
  // The requested failures are armed before the run starts, and each failure reports
  // options.stdout_failure.
  out->fail_writes(options.fail_stdout, options.stdout_failure);
  out->fail_flush(options.fail_stdout_flush, options.stdout_failure);

  corvctl::ProcessSetup setup;
  // A fixed program name takes argv[0], and the caller's args follow it.
  setup.args.push_back("corvctl-under-test");
  setup.args.insert(setup.args.end(), args.begin(), args.end());
  setup.env = std::move(options.env);
  // Without a cwd, the run uses the system temporary directory rather than the test process's
  // working directory.
  setup.cwd = options.cwd ? options.cwd : std::optional(std::filesystem::temp_directory_path());
  setup.stdin_reader = std::make_unique<core::StringReader>(std::move(options.stdin_text));
  setup.stdout_writer = std::make_unique<SharedWriter>(out);
  setup.stderr_writer = std::make_unique<SharedWriter>(err);
  setup.stdin_is_terminal = options.stdin_is_terminal;
  setup.stdout_is_terminal = options.stdout_is_terminal;
  // A fresh FakeSleeper stands in when the test supplies none.
  setup.sleeper = options.sleeper ? options.sleeper : std::make_shared<FakeSleeper>();
  setup.make_transport = std::move(options.make_transport);

  CliRun run;
  run.exit_code = corvctl::main_async(std::move(setup));
  run.out = out->text();
  run.err = err->text();
  return run;
}

}  // namespace cv::testing
