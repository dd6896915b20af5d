/*
 * Runs plug-in modules in an engine reached through a loaded library's function table. It keeps
 * compiled modules in a bounded in-memory cache keyed by digest and, when a directory is
 * configured, in the disk cache. A module's bytes are checked, then compiled or loaded from disk,
 * and stored as a PreparedModule. Runs take a shared pointer to it, so evicting an entry does not
 * free a module another thread is running. A background thread counts 10 ms epochs and terminates
 * the engine once the deadline epoch passes; run_sandbox arms and disarms that single deadline and
 * timed_out flag, which all runs of the host share. run_telegraf_parser and run_vrl_program wrap
 * run_plugin_module with the envelope checks and the parsing of the reply.
 */
#include "cv-wasm/host.hpp"

#include <pthread.h>
#include <unistd.h>

#include <fmt/format.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include "cv-core/file_write.hpp"
#include "cv-core/io.hpp"
#include "cv-core/json_text.hpp"
#include "cv-wasm/compiled_cache.hpp"
#include "cv-core/engine_library.hpp"
#include "cv-wasm/module_check.hpp"
#include "cv-wasm/wasi.hpp"

#if defined(__SANITIZE_ADDRESS__)
// V8's streaming decoder and the client given to it stay in a reference
// cycle after a load of compiled code (engine.cpp, streaming_callback).
extern "C" const char* __lsan_default_suppressions() {
  // Suppresses the address sanitizer's leak reports for the two named frames; the sanitizer reads
  // this text itself.
  return "leak:streaming_callback\n"
         "leak:v8::internal::wasm::AsyncCompileJob::CreateStreamingDecoder\n";
}
#endif

namespace cv::wasm {

namespace {

using Steady = std::chrono::steady_clock;
// One epoch; timeouts are counted in whole epochs, rounded down (see run_sandbox).
constexpr auto kEpochPeriod = std::chrono::milliseconds(10);

// The imports table handed to the engine: the 46 WASI functions.
struct ImportTable {
  // Pointers into the static WASI table, valid for as long as that table, which the engine reads
  // by index.
  std::vector<const char*> names, params;
  std::vector<std::uint8_t> returns;
  ImportTable() {
    for (const auto& f : wasi_functions()) {
      // The table's texts are literals: their data is NUL-terminated.
      names.push_back(f.name.data());
      params.push_back(f.params.data());
      returns.push_back(f.returns_errno ? 1 : 0);
    }
  }
};
// Built once on first use; initialising a function-local static is thread-safe in C++.
const ImportTable& import_table() {
  static const ImportTable table;
  return table;
}

// Copies the engine's message before releasing it with the engine's own free function; a null
// message becomes "unknown failure".
std::string take_error(const cv_engine_api* api, char* error) {
  std::string text = error ? error : "unknown failure";
  if (error) api->free_error(error);
  return text;
}

}  // namespace

// Owns one compiled module and frees it through the api that made it; copying is deleted so
// module_free runs once.
struct PreparedModule {
  const cv_engine_api* api = nullptr;
  cv_wasm_module* module = nullptr;
  CheckedModule checked;
  PreparedModule() = default;
  PreparedModule(const PreparedModule&) = delete;
  PreparedModule& operator=(const PreparedModule&) = delete;
  ~PreparedModule() {
    if (module) api->module_free(module);
  }
};

PluginResult<const cv_engine_api*> load_engine(const std::optional<std::filesystem::path>& path) {
  auto api = core::engine_library(path);
  // A library that fails to load is reported as a compile error with the full error text.
  if (!api) return std::unexpected(PluginError::compile(api.error().full()));
  return *api;
}

struct PluginHost::Impl {
  HostConfig config;
  const cv_engine_api* api = nullptr;
  cv_wasm_engine* engine = nullptr;

  // cache_lock guards order and entries; compile_lock, taken before it, lets only one compilation
  // run at a time.
  mutable std::shared_mutex cache_lock;
  // Digests in insertion order; lookups do not reorder it, so eviction drops the oldest insertion,
  // not the least used.
  std::deque<ModuleId> order;
  std::map<std::array<std::uint8_t, 32>, std::shared_ptr<PreparedModule>> entries;
  std::mutex compile_lock;
  std::uint64_t fingerprint = 0;
  // Counts engine compilations, including those the engine does itself when it refuses cached
  // code.
  std::atomic<std::size_t> compilations{0};

  // The epoch thread and the deadline of the run in progress.
  std::atomic<bool> stop{false};
  std::atomic<std::uint64_t> epoch{0};
  // UINT64_MAX means no run is armed: the epoch count never reaches it.
  std::atomic<std::uint64_t> deadline{UINT64_MAX};
  // Set by exchange, so each armed deadline calls terminate at most once.
  std::atomic<bool> timed_out{false};
  std::mutex wait_mutex;
  std::condition_variable wait_cv;
  std::thread epoch_thread;

  // The epoch thread is joined first, so it cannot call terminate on a freed engine; modules held
  // here are freed before the engine they came from.
  ~Impl() {
    stop = true;
    wait_cv.notify_all();
    if (epoch_thread.joinable()) epoch_thread.join();
    entries.clear();
    if (engine) api->engine_free(engine);
  }

  void tick() {
    while (!stop.load()) {
      std::this_thread::sleep_for(kEpochPeriod);
      std::uint64_t now = ++epoch;
      // With deadline 105 armed at epoch 100, the fifth tick reaches 105, terminates the engine
      // and wakes any waiting poll_oneoff.
      if (now >= deadline.load() && !timed_out.exchange(true)) {
        api->terminate(engine);
        wait_cv.notify_all();
      }
    }
  }
};

namespace {

PluginResult<cv_wasm_module*> compile_module(PluginHost::Impl& h, std::string_view code) {
  ++h.compilations;
  char* error = nullptr;
  cv_wasm_module* module =
      h.api->compile(h.engine, reinterpret_cast<const std::uint8_t*>(code.data()), code.size(), &error);
  if (!module) return std::unexpected(PluginError::compile(take_error(h.api, error)));
  return module;
}

// The engine's serialised form of the module's code; empty when it has none
// to give.
std::string serialized_code(PluginHost::Impl& h, cv_wasm_module* module) {
  std::uint8_t* bytes = nullptr;
  std::size_t size = 0;
  // A zero return means the engine has no serialised form; the empty string tells the caller to
  // store nothing.
  if (!h.api->serialize(h.engine, module, &bytes, &size)) return {};
  std::string out(reinterpret_cast<const char*>(bytes), size);
  h.api->free_bytes(bytes);
  return out;
}

// Writes the module's code to its file of the disk cache; a failed write
// releases the module.
PluginResult<cv_wasm_module*> store_compiled(PluginHost::Impl& h, const std::filesystem::path& path,
                                             const ModuleId& id, cv_wasm_module* module) {
  std::string payload = serialized_code(h, module);
  // The module is used without a disk copy when there is nothing to store.
  if (payload.empty()) return module;
  // A failed write fails the whole call, so the module is freed here: the caller gets only the
  // error.
  if (auto written = write_compiled_file(path, compiled_file_content(id, payload)); !written) {
    h.api->module_free(module);
    return std::unexpected(written.error());
  }
  return module;
}

// The module's compiled code: loaded from the disk cache, or compiled and
// written to it. Code just compiled is used as it is, not loaded back from
// its serialised form: the same code, without a pass through the engine's
// deserialiser.
PluginResult<cv_wasm_module*> compiled_module(PluginHost::Impl& h, const ModuleId& id, std::string_view code) {
  // Without a directory every call compiles.
  if (!h.config.compiled_dir) return compile_module(h, code);

  // The file name includes the engine fingerprint, so code from another engine version, setting or
  // memory limit is never looked up.
  const auto path = *h.config.compiled_dir / compiled_file_name(id, h.fingerprint);
  // A file that is missing, foreign or damaged is a miss: compiled below
  // and replaced.
  if (auto content = read_compiled_file(path)) {
    if (auto payload = compiled_file_payload(*content, id)) {
      int from_cache = 0;
      char* error = nullptr;
      // Passes the module bytes too, so the engine can compile them when it refuses the serialised
      // code.
      cv_wasm_module* module =
          h.api->load(h.engine, reinterpret_cast<const std::uint8_t*>(code.data()), code.size(),
                      reinterpret_cast<const std::uint8_t*>(payload->data()), payload->size(), &from_cache, &error);
      if (!module) return std::unexpected(PluginError::compile(take_error(h.api, error)));
      if (from_cache) return module;
      // The freshly compiled code is stored, replacing the refused file.
      ++h.compilations;  // the engine refused the code and compiled the bytes
      return store_compiled(h, path, id, module);
    }
  }
  cv_wasm_module* module = CV_TRY(compile_module(h, code));
  return store_compiled(h, path, id, module);
}

}  // namespace

PluginHost::PluginHost(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PluginHost::~PluginHost() = default;
const HostConfig& PluginHost::config() const { return impl_->config; }

PluginResult<std::unique_ptr<PluginHost>> PluginHost::create(HostConfig config) {
  // The engine has no instruction metering: a budget cannot be honoured.
  if (config.fuel) return std::unexpected(PluginError::compile("fuel metering is not supported by this engine"));
  // The engine library is loaded before anything else; a failure here leaves nothing to release.
  const cv_engine_api* api = CV_TRY(load_engine());
  auto impl = std::make_unique<Impl>();
  impl->config = std::move(config);
  impl->api = api;
  char* error = nullptr;
  impl->engine = api->engine_new(&error);
  if (!impl->engine) return std::unexpected(PluginError::compile(take_error(api, error)));
  // Fixed for the host's lifetime, as are the engine's version, its settings and the memory limit.
  impl->fingerprint = engine_fingerprint(api->version(), api->settings(), impl->config.memory_limit);
  if (impl->config.compiled_dir) {
    // Compiled code that will run: only its owner may write there.
    auto made = core::make_dirs_fixed_mode(*impl->config.compiled_dir, 0700, std::nullopt, 0700);
    if (!made) return std::unexpected(PluginError::cache(*impl->config.compiled_dir, made.error().message()));
  }
  try {
    Impl* raw = impl.get();
    // The raw pointer stays valid because Impl's destructor joins this thread before Impl goes
    // away.
    impl->epoch_thread = std::thread([raw] { raw->tick(); });
    ::pthread_setname_np(impl->epoch_thread.native_handle(), "cv-wasm-epoch");
  } catch (const std::system_error& e) {
    // Returning here destroys impl: no thread is joinable, and the engine created above is freed
    // by the destructor.
    return std::unexpected(PluginError::compile(fmt::format("starting the epoch thread: {}", e.code().message())));
  }
  return std::unique_ptr<PluginHost>(new PluginHost(std::move(impl)));
}

bool PluginHost::lookup_cached_module(const ModuleId& id) const {
  std::shared_lock lock(impl_->cache_lock);
  return impl_->entries.contains(id.digest);
}

PluginResult<ModuleId> PluginHost::compile_and_cache_module(std::string_view bytes) {
  ModuleId id = module_digest(bytes);
  // Checked once without compile_lock for the fast path, and again under it in case another thread
  // compiled the same bytes while this one waited.
  if (lookup_cached_module(id)) return id;
  std::lock_guard compile(impl_->compile_lock);
  if (lookup_cached_module(id)) return id;
  // Checks the bytes against the memory limit before compiling; the bytes compiled are those
  // check_module returns.
  auto checked = check_module(bytes, impl_->config.memory_limit);
  if (!checked) return std::unexpected(PluginError::compile(checked.error().full()));
  if (checked->import_error) return std::unexpected(PluginError::instantiate(*checked->import_error));
  auto prepared = std::make_shared<PreparedModule>();
  prepared->api = impl_->api;
  prepared->module = CV_TRY(compiled_module(*impl_, id, checked->bytes));
  prepared->checked = std::move(*checked);
  // The exclusive lock is taken only after compiling, so readers are not blocked during a
  // compilation.
  std::unique_lock lock(impl_->cache_lock);
  impl_->entries[id.digest] = std::move(prepared);
  impl_->order.push_back(id);
  // A capacity of 0 is treated as 1; with capacity 2, inserting A, B, C evicts A. Runs holding A's
  // shared pointer keep its module alive.
  while (impl_->order.size() > std::max<std::size_t>(1, impl_->config.module_cache_capacity)) {
    impl_->entries.erase(impl_->order.front().digest);
    impl_->order.pop_front();
  }
  return id;
}

PluginResult<std::shared_ptr<const PreparedModule>> PluginHost::get_or_compile_module(const ModuleSource& source) {
  ModuleId id;
  // An id alone is not compiled: it must already be cached, otherwise not_loaded is returned.
  if (const auto* given = std::get_if<ModuleId>(&source)) {
    id = *given;
  } else {
    id = CV_TRY(compile_and_cache_module(std::get<std::string_view>(source)));
  }
  std::shared_lock lock(impl_->cache_lock);
  auto it = impl_->entries.find(id.digest);
  if (it == impl_->entries.end()) return std::unexpected(PluginError::not_loaded(id));
  return it->second;
}

std::size_t PluginHost::compilations() const { return impl_->compilations.load(); }

PluginResult<std::string> PluginHost::run_plugin_module(const ModuleSource& source, std::string_view request,
                                                        const core::DateTime& run_time) {
  // Checked before any compilation, so an oversized request costs nothing.
  if (request.size() > impl_->config.request_limit)
    return std::unexpected(
        PluginError::invalid_request(fmt::format("request larger than {} bytes", impl_->config.request_limit)));
  SandboxInputs inputs;
  inputs.stdin_bytes = std::string(request);
  inputs.run_time = run_time;
  return run_sandbox(source, std::move(inputs), nullptr);
}

PluginResult<std::string> PluginHost::run_sandbox(const ModuleSource& source, SandboxInputs inputs,
                                                  std::string* output) {
  Impl& h = *impl_;
  const core::DateTime& run_time = inputs.run_time;
  std::shared_ptr<const PreparedModule> prepared = CV_TRY(get_or_compile_module(source));

  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(h.config.timeout).count();
  // 2500 ms gives 250 epochs; 5 ms rounds down to 0 and is raised to 1; a negative timeout counts
  // as 0.
  std::uint64_t ticks = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(ms < 0 ? 0 : ms) / 10);
  WasiSetup setup;
  setup.stdin_bytes = std::move(inputs.stdin_bytes);
  setup.args = std::move(inputs.args);
  setup.env = std::move(inputs.env);
  setup.stdout_capacity = h.config.stdout_capacity;
  setup.wall_seconds = run_time.unix_seconds;
  setup.wall_nanos = run_time.nanos;
  setup.monotonic_ns = [] {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(Steady::now().time_since_epoch()).count());
  };
  // poll_oneoff waits end at the run's deadline at the latest.
  setup.sleep = [&h](std::uint64_t ns) {
    std::unique_lock lock(h.wait_mutex);
    // The clamp keeps the duration from overflowing when wait_for adds it to the current time; the
    // wait ends early once the run times out or the host stops.
    h.wait_cv.wait_for(lock, std::chrono::nanoseconds(std::min<std::uint64_t>(ns, INT64_MAX / 2)),
                       [&h] { return h.timed_out.load() || h.stop.load(); });
  };
  WasiContext ctx(std::move(setup));
  // The bytes as the module wrote them: shown with \x escapes where they
  // are not UTF-8.
  auto stderr_text = [&] { return std::string(ctx.stderr_bytes()); };
  auto trap = [&](std::string message) {
    PluginError e{PluginError::Kind::Trap, std::move(message)};
    e.stderr_text = stderr_text();
    return std::unexpected(e);
  };
  // A module that breaks a limit is reported as a trap without being run.
  if (prepared->checked.limit_error) return trap(*prepared->checked.limit_error);

  const ImportTable& table = import_table();
  cv_wasm_imports imports{};
  imports.count = table.names.size();
  imports.names = table.names.data();
  imports.params = table.params.data();
  imports.returns = table.returns.data();
  struct Hooks {
    WasiContext* ctx;
    std::atomic<bool>* timed_out;
  } hooks{&ctx, &h.timed_out};
  imports.host = &hooks;
  imports.call = [](void* host, std::size_t index, const std::uint64_t* args, std::uint8_t* memory, std::size_t size) {
    auto& c = *static_cast<Hooks*>(host)->ctx;
    // The engine ends a stopped module at its next check, not at once: no
    // call it makes until then has any effect.
    if (c.stop()) return wasi_errno::kIo;
    return wasi_functions()[index].call(c, MemoryView{memory, size}, args);
  };
  // A call that ends past the deadline (a wait cut short) ends the run.
  imports.stopped = [](void* host) {
    auto* hk = static_cast<Hooks*>(host);
    return hk->ctx->stop() || hk->timed_out->load() ? 1 : 0;
  };

  // The flag is cleared before the deadline is armed, so a timeout left over from the last run
  // cannot end this one.
  h.timed_out = false;
  // Counted from the current epoch, so the run gets between ticks - 1 and ticks epochs before
  // termination.
  h.deadline = h.epoch.load() + ticks;
  char* error = nullptr;
  int end = CV_WASM_FAILED;
  // The start error becomes the message below unless the engine left one of its own.
  if (prepared->checked.start_error) {
    // Instantiation still runs the module's start function, but no "_start"
    // is called: a mistyped one would be called with made-up arguments.
    end = CV_WASM_FAILED;
  } else {
    const auto& start = prepared->checked.start_export;
    end = h.api->run(h.engine, prepared->module, &imports, start ? start->c_str() : nullptr, &error);
  }
  // Disarmed right after the run, so the epoch thread cannot terminate a later run for this one.
  h.deadline = UINT64_MAX;
  std::string message = end == CV_WASM_FAILED ? (prepared->checked.start_error && !error ? *prepared->checked.start_error
                                                                                          : take_error(h.api, error))
                                              : std::string();
  // Read and reset together, so the next run starts clear.
  bool timed_out = h.timed_out.exchange(false);
  if (output) *output = ctx.stdout_bytes();

  // The recorded cause first: an exit or a refused write ended the run.
  if (const auto& stop = ctx.stop()) {
    // A recorded stop outranks a timeout or an engine failure: exit code 0 falls through to return
    // stdout, any other code is an Exit error, and a refused write is a trap.
    if (stop->kind == WasiStop::Kind::Exit) {
      if (stop->code != 0) {
        PluginError e{PluginError::Kind::Exit};
        e.code = stop->code;
        e.stderr_text = stderr_text();
        return std::unexpected(e);
      }
    } else {
      return trap(stop->message);
    }
  } else if (timed_out) {
    PluginError e{PluginError::Kind::Timeout};
    e.timeout = h.config.timeout;
    return std::unexpected(e);
  } else if (end == CV_WASM_FAILED) {
    return trap(message);
  } else if (end == CV_WASM_TERMINATED) {
    return trap("the run was terminated");
  }
  // Reached on a normal return or on exit 0.
  return ctx.stdout_bytes();
}

PluginResult<core::DateTime> parse_default_time(std::string_view text) {
  auto t = core::parse_rfc3339(text);
  if (!t) return std::unexpected(PluginError::invalid_request(fmt::format("default_time {}: {}", text, t.error().full())));
  return *t;
}

namespace {

// The envelope checks and the default time of both plug-ins.
PluginResult<core::DateTime> prepare(std::uint32_t abi, std::optional<std::string>& default_time, const Clock& now) {
  // The envelope's abi must match the host's exactly before anything runs.
  if (abi != kHostAbi)
    return std::unexpected(
        PluginError::invalid_request(fmt::format("abi {} is not supported, this host speaks {}", abi, kHostAbi)));
  // A given default_time must parse; its error names the text.
  if (default_time) return parse_default_time(*default_time);
  auto t = now ? now() : std::chrono::system_clock::now();
  // Writes the chosen time back into the request, so the module receives the same time the run
  // uses.
  default_time = core::format_rfc3339_utc(t);
  // Parsed back from the formatted text, so the run time has exactly the precision the module
  // sees.
  return *core::parse_rfc3339(*default_time);
}

}  // namespace

PluginResult<TelegrafParseResponse> run_telegraf_parser(PluginHost& host, std::string_view module,
                                                        TelegrafParseRequest request, const Clock& now) {
  auto run_time = CV_TRY(prepare(request.abi, request.default_time, now));
  std::string out = CV_TRY(host.run_plugin_module(module, serialize_telegraf_request(request), run_time));
  // Order: an unparseable reply, then a module rejection, then a wrong abi, then missing results.
  auto raw = parse_raw_response(out);
  if (!raw) return std::unexpected(PluginError::response(raw.error()));
  if (raw->error) return std::unexpected(PluginError::rejected(*raw->error));
  if (raw->abi != kHostAbi)
    return std::unexpected(PluginError::response(fmt::format("module answered with abi {}", raw->abi)));
  if (!raw->results) return std::unexpected(PluginError::response("no results"));
  return TelegrafParseResponse{raw->abi, std::move(raw->telegraf_version), std::move(*raw->results)};
}

PluginResult<VrlResponse> run_vrl_program(PluginHost& host, std::string_view module, VrlRequest request,
                                          const Clock& now) {
  auto run_time = CV_TRY(prepare(request.abi, request.default_time, now));
  std::string out = CV_TRY(host.run_plugin_module(module, serialize_vrl_request(request), run_time));
  // The reply is checked for a rejection first and only then parsed as a response.
  auto rejection = parse_vrl_rejection(out);
  if (!rejection) return std::unexpected(PluginError::response(rejection.error()));
  if (*rejection) return std::unexpected(PluginError::rejected(**rejection));
  auto reply = parse_vrl_response(out);
  if (!reply) return std::unexpected(PluginError::response(reply.error()));
  return std::move(*reply);
}

}  // namespace cv::wasm
