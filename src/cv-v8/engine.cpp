// The program's engine on V8: the only code that includes v8.h. One platform
// per process; one isolate per plug-in engine, entered under a v8::Locker,
// and one per journey script check; no C++ exception crosses a V8 callback
// (the callbacks below throw none).
#include <libplatform/libplatform.h>
#include <v8.h>

#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cv-core/engine_abi.h"

// What a load hands to the streaming compilation it starts.
struct PendingLoad {
  // The module's wire bytes, always streamed to the compiler; compiled and compiled_size hold a
  // serialised form that is offered first, and none is offered when compiled_size is zero.
  const uint8_t* bytes;
  std::size_t size;
  const uint8_t* compiled;
  std::size_t compiled_size;
  // Set only by streaming_callback: true when the engine took the serialised bytes.
  bool accepted = false;
  // Set when the engine compiled the bytes (it refused the serialised form).
  std::shared_ptr<std::atomic<bool>> compiled_fresh;
};

// One isolate with its allocator and one context made in engine_new. Every entry goes through
// Entry, whose Locker serialises calls on one engine from several threads. The isolate's data slot
// 0 points back here, so the streaming callback can reach pending.
struct cv_wasm_engine {
  v8::Isolate* isolate = nullptr;
  v8::ArrayBuffer::Allocator* allocator = nullptr;
  // Reset under the lock in engine_free, before the isolate is disposed.
  v8::Global<v8::Context> context;
  // The load in progress, for the streaming callback.
  PendingLoad* pending = nullptr;
  // Set when the heap reached its limit during a run.
  bool heap_exhausted = false;
};

struct cv_wasm_module {
  // A global handle that keeps the module alive across entries until module_free deletes this.
  v8::Global<v8::WasmModuleObject> module;
};

namespace {

// Copies the text with its terminator into malloc'd memory, which the caller releases with
// free_error; the result is null when allocation fails.
char* copy_error(const std::string& text) {
  char* out = static_cast<char*>(std::malloc(text.size() + 1));
  if (out) std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}

// Without the baseline compiler every function is compiled by the
// optimising one at once, so a compiled module always has code to serialise.
constexpr char kFlags[] = "--no-liftoff";
#ifndef CV_WASM_NO_TRAP_HANDLER
constexpr char kSettings[] = "--no-liftoff; bounds checks by trap handler";
#else
constexpr char kSettings[] = "--no-liftoff; explicit bounds checks";
#endif

// The engine's heap holds little of a plug-in (its tables, the module and
// instance objects: under a megabyte for the stand-ins); linear memory lives
// outside it.
constexpr std::size_t kHeapLimit = std::size_t{64} << 20;

// The limit is shown in whole MiB by shifting right 20 bits: 64 MiB shows as "64", and anything
// under 1 MiB shows as "0".
std::string heap_exhausted_text(std::size_t limit) {
  return "out of memory: compiling the script needs more than " + std::to_string(limit >> 20) + " MiB of engine heap";
}

// Sets the trap handler and flags and creates the platform once per process, under call_once; V8
// needs these before it is initialised. Later calls only return the same platform, which load
// needs in order to pump the message loop.
v8::Platform* start_platform() {
  static std::once_flag once;
  static std::unique_ptr<v8::Platform> platform;
  std::call_once(once, [] {
#ifndef CV_WASM_NO_TRAP_HANDLER
    // Bounds checks by guard pages: fewer checks in memory-bound code.
    v8::V8::EnableWebAssemblyTrapHandler(true);
#endif
    v8::V8::SetFlagsFromString(kFlags);
    platform = v8::platform::NewDefaultPlatform();
    v8::V8::InitializePlatform(platform.get());
    v8::V8::Initialize();
  });
  return platform.get();
}

// Returns "unknown failure" when nothing was caught, when the exception cannot be turned into a
// string, or when the UTF-8 conversion gives no data. length() keeps any embedded NULs.
std::string exception_text(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::TryCatch& tc) {
  if (!tc.HasCaught()) return "unknown failure";
  v8::Local<v8::String> text;
  if (!tc.Exception()->ToString(context).ToLocal(&text)) return "unknown failure";
  v8::String::Utf8Value utf8(isolate, text);
  return *utf8 ? std::string(*utf8, utf8.length()) : std::string("unknown failure");
}

// What an entry into the engine holds while it uses the isolate.
struct Entry {
  // Members are built in declaration order and destroyed in reverse: lock, enter the isolate, open
  // a handle scope, fetch the context into it, enter the context. The lock is released last.
  v8::Locker locker;
  v8::Isolate::Scope isolate_scope;
  v8::HandleScope handles;
  v8::Local<v8::Context> context;
  v8::Context::Scope context_scope;
  explicit Entry(cv_wasm_engine* engine)
      : locker(engine->isolate),
        isolate_scope(engine->isolate),
        handles(engine->isolate),
        context(engine->context.Get(engine->isolate)),
        context_scope(context) {}
};

// What an import's callback needs: the run's imports, its index and the
// instance's memory once there is one.
struct RunState {
  // Indexed by ImportData::index for params, returns and names, and handed to call and stopped.
  const cv_wasm_imports* imports = nullptr;
  // Filled after instantiation, and only when the exports hold a memory object. Imports called
  // before that get a null base and size 0.
  v8::Global<v8::WasmMemoryObject> memory;
  // Set when the host's stopped hook says so; failed() then reports CV_WASM_TERMINATED.
  bool stopped = false;
};
// The External given to each import function points at one of these; run keeps them in a vector
// sized before any function is made, so the pointers stay valid.
struct ImportData {
  RunState* run;
  std::size_t index;
};

// Converts each argument according to its params letter: 'I' as a 64-bit BigInt, anything else as
// an unsigned 32-bit value. Only the first 16 are read, and the rest stay zero. For example,
// params "iI" with arguments (-1, 5n) gives args[0] = 4294967295 and args[1] = 5.
void import_callback(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  auto* data = static_cast<ImportData*>(info.Data().As<v8::External>()->Value());
  RunState& run = *data->run;
  const cv_wasm_imports& imports = *run.imports;
  const char* params = imports.params[data->index];
  std::size_t n = std::strlen(params);
  uint64_t args[16] = {};
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  for (std::size_t i = 0; i < n && i < 16; ++i) {
    v8::Local<v8::Value> v = info[static_cast<int>(i)];
    if (params[i] == 'I') {
      v8::Local<v8::BigInt> big;
      if (v->ToBigInt(context).ToLocal(&big)) args[i] = big->Uint64Value();
    } else {
      args[i] = v->Uint32Value(context).FromMaybe(0);
    }
  }
  uint8_t* base = nullptr;
  std::size_t size = 0;
  if (!run.memory.IsEmpty()) {
    // The buffer is fetched on each call because memory.grow replaces it; base and size always
    // describe the current linear memory.
    auto buffer = run.memory.Get(isolate)->Buffer();
    auto store = buffer->GetBackingStore();
    base = static_cast<uint8_t*>(store->Data());
    size = store->ByteLength();
  }
  uint32_t result = imports.call(imports.host, data->index, args, base, size);
  // The host is asked after every call. Termination, not a thrown value, makes sure the module
  // cannot catch its own stop.
  if (imports.stopped(imports.host)) {
    run.stopped = true;
    // Ends the module now: a thrown exception could be caught by the
    // module's own exception handling.
    isolate->TerminateExecution();
    return;
  }
  // Only imports flagged in returns hand back the result, as an unsigned integer; others return
  // undefined.
  if (imports.returns[data->index]) info.GetReturnValue().Set(v8::Integer::NewFromUnsigned(isolate, result));
}

// A module that fills the heap ends its run instead of the process: the
// limit grows by enough for the allocation in progress, and the run stops
// at its next check.
std::size_t near_heap_limit(void* data, std::size_t current, std::size_t initial) {
  auto* engine = static_cast<cv_wasm_engine*>(data);
  engine->heap_exhausted = true;
  engine->isolate->TerminateExecution();
  // Returns the raised limit. When the 64 MiB limit is first reached, current and initial are both
  // near 64 MiB, so the new limit is near 128 MiB.
  return current + initial;
}

// OnModuleCompiled runs when the engine compiled the wire bytes itself. The flag is shared, so it
// stays valid however long the engine keeps the client.
class FreshCompile final : public v8::WasmStreaming::Client {
 public:
  explicit FreshCompile(std::shared_ptr<std::atomic<bool>> flag) : flag_(std::move(flag)) {}
  void OnModuleCompiled(v8::CompiledWasmModule) override { *flag_ = true; }

 private:
  std::shared_ptr<std::atomic<bool>> flag_;
};

// Runs for each WebAssembly.compileStreaming call. It finds the engine through data slot 0 and the
// bytes through engine->pending, which load sets only while it runs; otherwise the compile is
// aborted and its promise rejects.
void streaming_callback(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  auto* engine = static_cast<cv_wasm_engine*>(isolate->GetData(0));
  std::shared_ptr<v8::WasmStreaming> streaming = v8::WasmStreaming::Unpack(isolate, info.Data());
  PendingLoad* load = engine->pending;
  if (!load) {
    streaming->Abort(v8::Exception::Error(v8::String::NewFromUtf8Literal(isolate, "no module to load")));
    return;
  }
  // V8 keeps the decoder alive through the client's callback when the
  // compiled bytes are used (a reference cycle of its own, a few kilobytes
  // a load, once a process): the sanitizer build suppresses it by this
  // function's name (cv-wasm/host.cpp).
  load->compiled_fresh = std::make_shared<std::atomic<bool>>(false);
  streaming->SetClient(std::make_shared<FreshCompile>(load->compiled_fresh));
  // The serialised form is offered before any wire bytes. If it is refused, the wire bytes are
  // compiled and FreshCompile sets the flag.
  if (load->compiled_size) load->accepted = streaming->SetCompiledModuleBytes(load->compiled, load->compiled_size);
  // All wire bytes go in one chunk, followed by Finish; load waits for the promise to settle
  // before its caller's bytes can go.
  streaming->OnBytesReceived(load->bytes, load->size);
  streaming->Finish();
}

// Creates an isolate capped at kHeapLimit. On failure it frees the allocator and engine, sets
// error and returns null.
cv_wasm_engine* engine_new(char** error) {
  start_platform();
  auto* engine = new cv_wasm_engine;
  v8::Isolate::CreateParams params;
  engine->allocator = v8::ArrayBuffer::Allocator::NewDefaultAllocator();
  params.array_buffer_allocator = engine->allocator;
  params.constraints.ConfigureDefaultsFromHeapSize(0, kHeapLimit);
  engine->isolate = v8::Isolate::New(params);
  if (!engine->isolate) {
    delete engine->allocator;
    delete engine;
    *error = copy_error("the engine could not be created");
    return nullptr;
  }
  // Slot 0 is set before anything can trigger streaming_callback, which reads it.
  engine->isolate->SetData(0, engine);
  engine->isolate->AddNearHeapLimitCallback(near_heap_limit, engine);
  v8::Locker locker(engine->isolate);
  v8::Isolate::Scope isolate_scope(engine->isolate);
  // Before the context: WebAssembly.compileStreaming exists only with it.
  engine->isolate->SetWasmStreamingCallback(streaming_callback);
  v8::HandleScope handles(engine->isolate);
  // The Locker is released on return; every later use relocks through Entry.
  engine->context.Reset(engine->isolate, v8::Context::New(engine->isolate));
  return engine;
}

// Accepts null. The context handle is reset under the lock, then the isolate is disposed, and the
// allocator is deleted last because the isolate uses it.
void engine_free(cv_wasm_engine* engine) {
  if (!engine) return;
  {
    v8::Locker locker(engine->isolate);
    engine->context.Reset();
  }
  engine->isolate->Dispose();
  delete engine->allocator;
  delete engine;
}

// Compiles the wire bytes synchronously; the caller owns the result until module_free.
cv_wasm_module* compile(cv_wasm_engine* engine, const uint8_t* bytes, std::size_t size, char** error) {
  v8::Isolate* isolate = engine->isolate;
  Entry entry(engine);
  v8::Local<v8::Context> context = entry.context;
  v8::TryCatch tc(isolate);
  v8::Local<v8::WasmModuleObject> module;
  if (!v8::WasmModuleObject::Compile(isolate, v8::MemorySpan<const uint8_t>(bytes, size)).ToLocal(&module)) {
    *error = copy_error(exception_text(isolate, context, tc));
    return nullptr;
  }
  auto* out = new cv_wasm_module;
  out->module.Reset(isolate, module);
  return out;
}

void module_free(cv_wasm_module* module) { delete module; }

// Clears the outputs first, so every failure leaves null and 0. Returns 1 with a malloc'd copy for
// free_bytes, or 0 when the serialised form is empty or allocation fails.
int serialize(cv_wasm_engine* engine, cv_wasm_module* module, uint8_t** out, std::size_t* out_size) {
  *out = nullptr;
  *out_size = 0;
  v8::OwnedBuffer buffer;
  {
    Entry entry(engine);
    // OwnedBuffer owns its memory, so the copy below happens after the isolate is left.
    buffer = module->module.Get(engine->isolate)->GetCompiledModule().Serialize();
  }
  if (!buffer.size) return 0;
  *out = static_cast<uint8_t*>(std::malloc(buffer.size));
  if (!*out) return 0;
  std::memcpy(*out, buffer.buffer.get(), buffer.size);
  *out_size = buffer.size;
  return 1;
}

// Starts WebAssembly.compileStreaming and pumps the platform until its promise settles; the bytes
// come from pending through streaming_callback.
cv_wasm_module* load(cv_wasm_engine* engine, const uint8_t* bytes, std::size_t size, const uint8_t* compiled,
                     std::size_t compiled_size, int* from_cache, char** error) {
  v8::Isolate* isolate = engine->isolate;
  Entry entry(engine);
  v8::Local<v8::Context> context = entry.context;
  v8::TryCatch tc(isolate);
  PendingLoad pending{bytes, size, compiled, compiled_size};
  engine->pending = &pending;
  // Clears pending on every return path, so a later compileStreaming from elsewhere aborts instead
  // of reading this frame.
  struct Clear {
    cv_wasm_engine* engine;
    ~Clear() { engine->pending = nullptr; }
  } clear{engine};
  *from_cache = 0;
  v8::Local<v8::Value> webassembly, compile_streaming, promise_value;
  if (!context->Global()->Get(context, v8::String::NewFromUtf8Literal(isolate, "WebAssembly")).ToLocal(&webassembly) ||
      !webassembly.As<v8::Object>()
           ->Get(context, v8::String::NewFromUtf8Literal(isolate, "compileStreaming"))
           .ToLocal(&compile_streaming) ||
      !compile_streaming->IsFunction()) {
    *error = copy_error("the engine cannot load compiled modules");
    return nullptr;
  }
  // streaming_callback never reads this argument.
  v8::Local<v8::Value> args[] = {v8::Undefined(isolate)};
  if (!compile_streaming.As<v8::Function>()->Call(context, webassembly, 1, args).ToLocal(&promise_value) ||
      !promise_value->IsPromise()) {
    *error = copy_error(exception_text(isolate, context, tc));
    return nullptr;
  }
  auto promise = promise_value.As<v8::Promise>();
  // Compilation finishes in tasks of the platform's message loop.
  v8::Platform* platform = start_platform();
  // Microtasks run first so that a finished compile can settle the promise. While it is still
  // pending, the loop blocks until a platform task arrives.
  while (true) {
    isolate->PerformMicrotaskCheckpoint();
    if (promise->State() != v8::Promise::kPending) break;
    v8::platform::PumpMessageLoop(platform, isolate, v8::platform::MessageLoopBehavior::kWaitForWork);
  }
  if (promise->State() == v8::Promise::kRejected) {
    v8::Local<v8::String> text;
    *error = copy_error(promise->Result()->ToString(context).ToLocal(&text)
                            ? std::string(*v8::String::Utf8Value(isolate, text))
                            : std::string("unknown failure"));
    return nullptr;
  }
  v8::Local<v8::Value> result = promise->Result();
  if (!result->IsWasmModuleObject()) {
    *error = copy_error("the engine gave no module");
    return nullptr;
  }
  *from_cache = pending.accepted && pending.compiled_fresh && !pending.compiled_fresh->load() ? 1 : 0;
  auto* out = new cv_wasm_module;
  out->module.Reset(isolate, result.As<v8::WasmModuleObject>());
  return out;
}

// Builds an import object with one function per import under "wasi_snapshot_preview1",
// instantiates the module, calls start_export if given and then _start. It returns
// CV_WASM_RETURNED, CV_WASM_TERMINATED or CV_WASM_FAILED.
int run(cv_wasm_engine* engine, cv_wasm_module* module, const cv_wasm_imports* imports, const char* start_export,
        char** error) {
  v8::Isolate* isolate = engine->isolate;
  Entry entry(engine);
  v8::Local<v8::Context> context = entry.context;
  RunState state;
  state.imports = imports;
  std::vector<ImportData> data(imports->count);
  v8::TryCatch tc(isolate);
  // Clears a flag left from an earlier run, so it cannot fail this one.
  engine->heap_exhausted = false;
  // Heap exhaustion is tested first because it also terminates execution; then termination or a
  // host stop; otherwise the caught exception. Termination is cancelled so the isolate can run
  // again.
  auto failed = [&]() -> int {
    if (engine->heap_exhausted) {
      engine->heap_exhausted = false;
      isolate->CancelTerminateExecution();
      *error = copy_error("out of memory: the engine's heap limit was reached");
      return CV_WASM_FAILED;
    }
    if (tc.HasTerminated() || state.stopped) {
      isolate->CancelTerminateExecution();
      return CV_WASM_TERMINATED;
    }
    *error = copy_error(exception_text(isolate, context, tc));
    return CV_WASM_FAILED;
  };

  v8::Local<v8::Object> wasi = v8::Object::New(isolate);
  for (std::size_t i = 0; i < imports->count; ++i) {
    data[i] = ImportData{&state, i};
    v8::Local<v8::Function> f;
    if (!v8::Function::New(context, import_callback, v8::External::New(isolate, &data[i])).ToLocal(&f)) return failed();
    auto name = v8::String::NewFromUtf8(isolate, imports->names[i]).ToLocalChecked();
    if (wasi->Set(context, name, f).IsNothing()) return failed();
  }
  v8::Local<v8::Object> import_object = v8::Object::New(isolate);
  if (import_object->Set(context, v8::String::NewFromUtf8Literal(isolate, "wasi_snapshot_preview1"), wasi).IsNothing())
    return failed();

  v8::Local<v8::Value> webassembly, instance_ctor;
  if (!context->Global()->Get(context, v8::String::NewFromUtf8Literal(isolate, "WebAssembly")).ToLocal(&webassembly) ||
      !webassembly.As<v8::Object>()->Get(context, v8::String::NewFromUtf8Literal(isolate, "Instance")).ToLocal(&instance_ctor))
    return failed();
  v8::Local<v8::Value> args[] = {module->module.Get(isolate), import_object};
  v8::Local<v8::Object> instance;
  // A failed instantiation can still hand back an object: the pending
  // exception is what tells.
  if (!instance_ctor.As<v8::Function>()->NewInstance(context, 2, args).ToLocal(&instance) || tc.HasCaught())
    return failed();
  v8::Local<v8::Value> exports, memory, start;
  if (!instance->Get(context, v8::String::NewFromUtf8Literal(isolate, "exports")).ToLocal(&exports)) return failed();
  auto exports_object = exports.As<v8::Object>();
  // A module without a memory export still runs, and imports then see no memory.
  if (exports_object->Get(context, v8::String::NewFromUtf8Literal(isolate, "memory")).ToLocal(&memory) &&
      memory->IsWasmMemoryObject())
    state.memory.Reset(isolate, memory.As<v8::WasmMemoryObject>());
  if (start_export) {
    v8::Local<v8::Value> init, ignored;
    if (!exports_object->Get(context, v8::String::NewFromUtf8(isolate, start_export).ToLocalChecked()).ToLocal(&init) ||
        !init->IsFunction())
      return failed();
    // A call during which the heap limit was reached counts as failed even if it returned.
    if (!init.As<v8::Function>()->Call(context, v8::Undefined(isolate), 0, nullptr).ToLocal(&ignored) ||
        engine->heap_exhausted)
      return failed();
  }
  if (!exports_object->Get(context, v8::String::NewFromUtf8Literal(isolate, "_start")).ToLocal(&start)) return failed();
  // No exception is pending here, so the message is set explicitly.
  if (!start->IsFunction()) {
    *error = copy_error("failed to find function export `_start`");
    return CV_WASM_FAILED;
  }
  v8::Local<v8::Value> result;
  if (!start.As<v8::Function>()->Call(context, v8::Undefined(isolate), 0, nullptr).ToLocal(&result) ||
      engine->heap_exhausted)
    return failed();
  return CV_WASM_RETURNED;
}

// V8 lets TerminateExecution be called from another thread without the lock; the run then ends
// with CV_WASM_TERMINATED.
void terminate(cv_wasm_engine* engine) { engine->isolate->TerminateExecution(); }

const char* version() { return v8::V8::GetVersion(); }

const char* settings() { return kSettings; }

// Errors and bytes come from malloc, so free releases them.
void free_error(char* error) { std::free(error); }

void free_bytes(uint8_t* bytes) { std::free(bytes); }

// ---- journey scripts ------------------------------------------------------------------

cv_engine_text copy_text(v8::Isolate* isolate, v8::Local<v8::Value> value) {
  // The size excludes the terminator, which is still copied. Both a failed conversion and a failed
  // allocation give {nullptr, 0}.
  v8::String::Utf8Value utf8(isolate, value);
  if (!*utf8) return {nullptr, 0};
  auto size = static_cast<std::size_t>(utf8.length());
  char* data = static_cast<char*>(std::malloc(size + 1));
  if (!data) return {nullptr, 0};
  std::memcpy(data, *utf8, size + 1);
  return {data, size};
}

// Leaves the text as {nullptr, 0}, so a second free is a no-op.
void free_text(cv_engine_text& text) {
  std::free(text.data);
  text = {nullptr, 0};
}

// A property as text; absent when it is missing, undefined or null, or
// cannot be read or converted.
cv_engine_text property_text(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Object> object,
                             const char* name, bool strings_only) {
  // This inner TryCatch absorbs a throwing getter, so the exception already held by describe's
  // caller stays in place.
  v8::TryCatch tc(isolate);
  v8::Local<v8::Value> value;
  if (!object->Get(context, v8::String::NewFromUtf8(isolate, name).ToLocalChecked()).ToLocal(&value) ||
      value->IsNullOrUndefined() || (strings_only && !value->IsString()))
    return {nullptr, 0};
  v8::Local<v8::String> text;
  if (!value->ToString(context).ToLocal(&text)) return {nullptr, 0};
  return copy_text(isolate, text);
}

// The kinds of value a thrown exception can be, in the words of the journey
// checker's messages ("uncaught {}").
const char* type_name(v8::Local<v8::Value> v) {
  // Order matters: 3 gives "int" and 3.5 gives "float" because IsInt32 is tested before IsNumber;
  // a class gives "constructor", not "function"; an array is tested before the general object.
  if (v->IsUndefined()) return "undefined";
  if (v->IsNull()) return "null";
  if (v->IsBoolean()) return "bool";
  if (v->IsInt32()) return "int";
  if (v->IsNumber()) return "float";
  if (v->IsString()) return "string";
  if (v->IsSymbol()) return "symbol";
  if (v->IsBigInt()) return "big_int";
  if (v->IsModuleNamespaceObject()) return "module";
  if (v->IsObject()) {
    if (v->IsArray()) return "array";
    if (v->IsFunction() && v.As<v8::Object>()->IsConstructor()) return "constructor";
    if (v->IsFunction()) return "function";
    if (v->IsPromise()) return "promise";
    if (v->IsNativeError()) return "exception";
    if (v->IsProxy()) return "proxy";
    return "object";
  }
  return "Unknown type";
}

// Lives on check_script's stack for the whole life of its isolate, which the callback writes into.
struct ScriptCheck {
  v8::Isolate* isolate = nullptr;
  bool heap_exhausted = false;
};

// Compiling never runs code that could be stopped, so the check goes on
// with room to finish and then reports the exhausted heap.
std::size_t script_near_heap_limit(void* data, std::size_t current, std::size_t initial) {
  static_cast<ScriptCheck*>(data)->heap_exhausted = true;
  return current + initial;
}

// V8 sets its stack limit below the stack position where the isolate is
// first entered, assuming a full-size stack; on a thread with less left the
// parser's recursion would run past its end instead of reporting deep
// nesting.
void keep_within_thread_stack(v8::Isolate* isolate) {
  pthread_attr_t attr;
  if (::pthread_getattr_np(::pthread_self(), &attr) != 0) return;
  void* low = nullptr;
  std::size_t size = 0;
  int got = ::pthread_attr_getstack(&attr, &low, &size);
  ::pthread_attr_destroy(&attr);
  if (got != 0) return;
  constexpr std::size_t kV8Default = 984 * 1024;
  constexpr std::size_t kMargin = 192 * 1024;
  // The address of this local gives the current stack position.
  auto here = reinterpret_cast<std::uintptr_t>(&attr);
  auto bottom = reinterpret_cast<std::uintptr_t>(low) + kMargin;
  // The limit moves only when less than kV8Default is left above the margin. On a 512 KiB thread
  // stack entered near its top, the distance is about 320 KiB, so the limit becomes low + 192 KiB;
  // on an 8 MiB stack V8's own limit stands.
  if (here > bottom && here - bottom < kV8Default) isolate->SetStackLimit(bottom);
}

// Resets out, then fills text only for strings and name, message and stack only for native errors;
// a line is given only when it is positive.
void describe(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::TryCatch& tc, cv_script_exception* out) {
  *out = cv_script_exception{};
  v8::Local<v8::Value> exception = tc.Exception();
  out->type_name = type_name(exception);
  if (exception->IsString()) out->text = copy_text(isolate, exception);
  if (exception->IsNativeError()) {
    out->is_error = 1;
    auto object = exception.As<v8::Object>();
    out->name = property_text(isolate, context, object, "name", true);
    out->message = property_text(isolate, context, object, "message", false);
    out->stack = property_text(isolate, context, object, "stack", false);
  }
  v8::Local<v8::Message> message = tc.Message();
  int line = 0;
  if (!message.IsEmpty() && message->GetLineNumber(context).To(&line) && line > 0) {
    out->has_line = 1;
    out->line = line;
  }
}

// Compiles the script without running it, in a fresh isolate with the caller's heap limit that is
// disposed before return. It returns CV_SCRIPT_COMPILED, CV_SCRIPT_THREW with exception filled, or
// CV_SCRIPT_FAILED with error set.
int check_script(const char* script, std::size_t size, std::size_t heap_limit, cv_script_exception* exception,
                 char** error) {
  start_platform();
  std::unique_ptr<v8::ArrayBuffer::Allocator> allocator(v8::ArrayBuffer::Allocator::NewDefaultAllocator());
  v8::Isolate::CreateParams params;
  params.array_buffer_allocator = allocator.get();
  params.constraints.ConfigureDefaultsFromHeapSize(0, heap_limit);
  ScriptCheck check;
  check.isolate = v8::Isolate::New(params);
  if (!check.isolate) {
    *error = copy_error("the engine could not be created");
    return CV_SCRIPT_FAILED;
  }
  check.isolate->AddNearHeapLimitCallback(script_near_heap_limit, &check);
  int end = CV_SCRIPT_COMPILED;
  {
    v8::Isolate* isolate = check.isolate;
    v8::Locker locker(isolate);
    v8::Isolate::Scope isolate_scope(isolate);
    keep_within_thread_stack(isolate);
    v8::HandleScope handles(isolate);
    v8::Local<v8::Context> context = v8::Context::New(isolate);
    v8::Context::Scope context_scope(context);
    v8::TryCatch tc(isolate);
    v8::Local<v8::String> source_text;
    // The size is checked before the cast to int, so an oversized length never wraps.
    if (size > static_cast<std::size_t>(v8::String::kMaxLength) ||
        !v8::String::NewFromUtf8(isolate, script, v8::NewStringType::kNormal, static_cast<int>(size))
             .ToLocal(&source_text)) {
      *error = copy_error("the script is longer than the engine's longest text");
      end = CV_SCRIPT_FAILED;
    } else {
      v8::ScriptOrigin origin(isolate, v8::String::NewFromUtf8Literal(isolate, "journey.js"));
      v8::ScriptCompiler::Source source(source_text, origin);
      v8::Local<v8::Script> compiled;
      bool ok = v8::ScriptCompiler::Compile(context, &source).ToLocal(&compiled);
      // Heap exhaustion takes precedence whether or not the compile succeeded.
      if (check.heap_exhausted) {
        *error = copy_error(heap_exhausted_text(heap_limit).c_str());
        end = CV_SCRIPT_FAILED;
      } else if (!ok && tc.HasCaught()) {
        describe(isolate, context, tc, exception);
        end = CV_SCRIPT_THREW;
      } else if (!ok) {
        *error = copy_error("the engine gave no verdict");
        end = CV_SCRIPT_FAILED;
      }
    }
  }
  // The scopes and Locker have closed by now; the allocator, declared earlier, is destroyed after
  // this.
  check.isolate->Dispose();
  return end;
}

// type_name points at a literal and is not freed.
void free_exception(cv_script_exception* exception) {
  free_text(exception->name);
  free_text(exception->message);
  free_text(exception->stack);
  free_text(exception->text);
}

// Initialised by position, so the order must follow cv_engine_api's fields.
const cv_engine_api kApi = {CV_ENGINE_ABI, engine_new, engine_free, compile,    serialize,    load,
                            module_free,   run,        terminate,   version,    settings,     free_error,
                            free_bytes,    check_script, free_exception};

}  // namespace

// The one exported symbol; it returns the static table.
extern "C" __attribute__((visibility("default"))) const cv_engine_api* cv_engine_entry(void) { return &kApi; }
