// The plug-in engine on V8: the only code that includes v8.h. One platform
// per process, one isolate per engine, entered under a v8::Locker; no C++
// exception crosses a V8 callback (the callbacks below throw none).
#include <libplatform/libplatform.h>
#include <v8.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cv-wasm/engine_abi.h"

// The engine owns its isolate and the allocator passed to it; engine_free deletes the allocator
// only after disposing of the isolate. The context is a Global so it outlives the handle scope
// that engine_new opens to create it.
struct cv_wasm_engine {
  v8::Isolate* isolate = nullptr;
  v8::ArrayBuffer::Allocator* allocator = nullptr;
  v8::Global<v8::Context> context;
};

// The module is kept as a Global so it stays valid between entries into the engine; run reads it
// with Get inside its own handle scope.
struct cv_wasm_module {
  v8::Global<v8::WasmModuleObject> module;
};

namespace {

// Returns a NUL-terminated copy allocated with malloc, so free_error releases it with std::free;
// if allocation fails it returns null.
char* copy_error(const std::string& text) {
  char* out = static_cast<char*>(std::malloc(text.size() + 1));
  if (out) std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}

// std::call_once lets engines be created from several threads while V8 is initialized only once.
// The platform lives in a static, so it is never released while the process runs.
void start_platform() {
  static std::once_flag once;
  static std::unique_ptr<v8::Platform> platform;
  std::call_once(once, [] {
#ifndef CV_WASM_NO_TRAP_HANDLER
    // Bounds checks by guard pages: fewer checks in memory-bound code.
    v8::V8::EnableWebAssemblyTrapHandler(true);
#endif
    platform = v8::platform::NewDefaultPlatform();
    v8::V8::InitializePlatform(platform.get());
    v8::V8::Initialize();
  });
}

// Falls back to "unknown failure" in three cases: nothing was caught, the exception has no string
// form, or the UTF-8 conversion yields null.
std::string exception_text(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::TryCatch& tc) {
  if (!tc.HasCaught()) return "unknown failure";
  v8::Local<v8::String> text;
  if (!tc.Exception()->ToString(context).ToLocal(&text)) return "unknown failure";
  v8::String::Utf8Value utf8(isolate, text);
  return *utf8 ? std::string(*utf8, utf8.length()) : std::string("unknown failure");
}

// What an entry into the engine holds while it uses the isolate.
struct Entry {
  // Members are constructed in the order they are declared: lock, enter the isolate, open the
  // handle scope, fetch the context, then enter it. Destruction runs in reverse, so the lock is
  // released last.
  v8::Locker locker;
  v8::Isolate::Scope isolate_scope;
  v8::HandleScope handles;
  // The context must follow the handle scope, because its Local lives in that scope, and it must
  // precede context_scope, which enters it.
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
  // Borrowed from the caller of run for one run; it is read on every import call.
  const cv_wasm_imports* imports = nullptr;
  // Stays empty when the module exports no memory.
  v8::Global<v8::WasmMemoryObject> memory;
  // Set when the host asks to stop, so run reports termination rather than failure.
  bool stopped = false;
};
// Each import's data pointer is stored in a V8 External. Run sizes the vector before filling it
// and never resizes it, so these pointers stay valid for the whole run.
struct ImportData {
  RunState* run;
  std::size_t index;
};

// The params string has one letter per argument. 'I' is read as a BigInt and its 64 bits are kept;
// any other letter is read as uint32. For example, with params "iI" args[0] gets a 32-bit value
// and args[1] a 64-bit one. Only 16 arguments are read; unread slots stay zero.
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
  // The base and size are read on every call, because growing a Wasm memory replaces its buffer.
  // Without a memory the host sees a null base and a size of 0.
  if (!run.memory.IsEmpty()) {
    auto buffer = run.memory.Get(isolate)->Buffer();
    auto store = buffer->GetBackingStore();
    base = static_cast<uint8_t*>(store->Data());
    size = store->ByteLength();
  }
  uint32_t result = imports.call(imports.host, data->index, args, base, size);
  if (imports.stopped(imports.host)) {
    run.stopped = true;
    // Ends the module now: a thrown exception could be caught by the
    // module's own exception handling.
    isolate->TerminateExecution();
    return;
  }
  // An import whose returns entry is zero gives the module undefined.
  if (imports.returns[data->index]) info.GetReturnValue().Set(v8::Integer::NewFromUnsigned(isolate, result));
}

// If the isolate cannot be created, the allocator and engine are freed and an error is returned.
// Otherwise the context is created under a locker.
cv_wasm_engine* engine_new(char** error) {
  start_platform();
  auto* engine = new cv_wasm_engine;
  v8::Isolate::CreateParams params;
  engine->allocator = v8::ArrayBuffer::Allocator::NewDefaultAllocator();
  params.array_buffer_allocator = engine->allocator;
  engine->isolate = v8::Isolate::New(params);
  if (!engine->isolate) {
    delete engine->allocator;
    delete engine;
    *error = copy_error("the engine could not be created");
    return nullptr;
  }
  v8::Locker locker(engine->isolate);
  v8::Isolate::Scope isolate_scope(engine->isolate);
  v8::HandleScope handles(engine->isolate);
  engine->context.Reset(engine->isolate, v8::Context::New(engine->isolate));
  return engine;
}

// The context handle is reset while the isolate is locked, and before Dispose.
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

// Imports become functions on a "wasi_snapshot_preview1" object. The module is instantiated
// through the script-level WebAssembly.Instance constructor, then _start is called.
int run(cv_wasm_engine* engine, cv_wasm_module* module, const cv_wasm_imports* imports, char** error) {
  v8::Isolate* isolate = engine->isolate;
  Entry entry(engine);
  v8::Local<v8::Context> context = entry.context;
  RunState state;
  state.imports = imports;
  std::vector<ImportData> data(imports->count);
  v8::TryCatch tc(isolate);
  // A termination, whether from terminate or from a stopping host, is cancelled so later runs can
  // execute. Any other failure returns the caught exception's text.
  auto failed = [&]() -> int {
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
  if (!instance_ctor.As<v8::Function>()->NewInstance(context, 2, args).ToLocal(&instance)) return failed();
  v8::Local<v8::Value> exports, memory, start;
  if (!instance->Get(context, v8::String::NewFromUtf8Literal(isolate, "exports")).ToLocal(&exports)) return failed();
  auto exports_object = exports.As<v8::Object>();
  if (exports_object->Get(context, v8::String::NewFromUtf8Literal(isolate, "memory")).ToLocal(&memory) &&
      memory->IsWasmMemoryObject())
    state.memory.Reset(isolate, memory.As<v8::WasmMemoryObject>());
  if (!exports_object->Get(context, v8::String::NewFromUtf8Literal(isolate, "_start")).ToLocal(&start)) return failed();
  // A missing _start reads as undefined, so it fails this check instead of going through failed.
  if (!start->IsFunction()) {
    *error = copy_error("failed to find function export `_start`");
    return CV_WASM_FAILED;
  }
  v8::Local<v8::Value> result;
  if (!start.As<v8::Function>()->Call(context, v8::Undefined(isolate), 0, nullptr).ToLocal(&result)) return failed();
  return CV_WASM_RETURNED;
}

// This takes no locker, so it can end a run that another thread holds inside the isolate; that run
// then returns CV_WASM_TERMINATED.
void terminate(cv_wasm_engine* engine) { engine->isolate->TerminateExecution(); }

const char* version() { return v8::V8::GetVersion(); }

void free_error(char* error) { std::free(error); }

// Aggregate initialization assigns these in order, so they must follow the field order of
// cv_wasm_api, with the ABI number first.
const cv_wasm_api kApi = {CV_WASM_ENGINE_ABI, engine_new, engine_free, compile, module_free,
                          run,                terminate,  version,     free_error};

}  // namespace

// This is the only symbol given default visibility; every other entry point is reached through the
// table it returns.
extern "C" __attribute__((visibility("default"))) const cv_wasm_api* cv_wasm_engine_api(void) { return &kApi; }
