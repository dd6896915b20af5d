/* The C interface between corvctl and the plug-in engine library
 * (libcv-wasm-v8.so), loaded with dlopen from beside the executable so that
 * corvctl itself never links V8. Bump CV_WASM_ENGINE_ABI on any change. */
#ifndef CV_WASM_ENGINE_ABI_H
#define CV_WASM_ENGINE_ABI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define CV_WASM_ENGINE_ABI 2

typedef struct cv_wasm_engine cv_wasm_engine;
typedef struct cv_wasm_module cv_wasm_module;

/* The host's imports of one run. `call` runs import `index` (an index into
 * `names`/`params`) on the memory as it is now; after it the engine ends the
 * run when `stopped` says so. */
typedef struct cv_wasm_imports {
  size_t count;
  const char* const* names;   /* "fd_write", ... of "wasi_snapshot_preview1" */
  const char* const* params;  /* "iiii": 'i' i32, 'I' i64 */
  const uint8_t* returns;     /* 1: returns an i32 */
  uint32_t (*call)(void* host, size_t index, const uint64_t* args, uint8_t* memory, size_t memory_size);
  int (*stopped)(void* host);
  void* host;
} cv_wasm_imports;

enum cv_wasm_run_end {
  CV_WASM_RETURNED = 0,   /* _start returned */
  CV_WASM_TERMINATED = 1, /* ended by cv_wasm_api.terminate or by `stopped` */
  CV_WASM_FAILED = 2      /* a trap, an instantiation failure or an exhausted heap: *error says which */
};

typedef struct cv_wasm_api {
  uint32_t abi;
  /* NULL and *error (free with free_error) on failure. */
  cv_wasm_engine* (*engine_new)(char** error);
  void (*engine_free)(cv_wasm_engine* engine);
  cv_wasm_module* (*compile)(cv_wasm_engine* engine, const uint8_t* bytes, size_t size, char** error);
  /* The module's compiled code in the engine's own serialised form (free
   * with free_bytes); 0 when the engine has none to give. */
  int (*serialize)(cv_wasm_engine* engine, cv_wasm_module* module, uint8_t** out, size_t* out_size);
  /* The module from its serialised form, checked by the engine against its
   * version and settings; when the engine refuses it, the module is compiled
   * from `bytes` instead and *from_cache is 0. */
  cv_wasm_module* (*load)(cv_wasm_engine* engine, const uint8_t* bytes, size_t size, const uint8_t* compiled,
                          size_t compiled_size, int* from_cache, char** error);
  void (*module_free)(cv_wasm_module* module);
  /* Instantiates the module with the imports and calls "_start". */
  int (*run)(cv_wasm_engine* engine, cv_wasm_module* module, const cv_wasm_imports* imports, char** error);
  /* From any thread: ends the running code of the engine as soon as possible. */
  void (*terminate)(cv_wasm_engine* engine);
  const char* (*version)(void);
  /* What else decides whether serialised code fits this engine: its flags
   * and how it checks memory bounds. */
  const char* (*settings)(void);
  void (*free_error)(char* error);
  void (*free_bytes)(uint8_t* bytes);
} cv_wasm_api;

typedef const cv_wasm_api* (*cv_wasm_engine_api_fn)(void);
const cv_wasm_api* cv_wasm_engine_api(void);

#ifdef __cplusplus
}
#endif

#endif
