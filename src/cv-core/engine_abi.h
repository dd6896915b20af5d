/* The C interface between corvctl and its engine library (libcv-v8.so, V8),
 * loaded with dlopen from beside the executable so that corvctl itself never
 * links V8. The engine runs plug-in modules (WebAssembly) and compile-checks
 * journey scripts (JavaScript, never run). Bump CV_ENGINE_ABI on any change;
 * cv-core/engine_library checks it. */
#ifndef CV_ENGINE_ABI_H
#define CV_ENGINE_ABI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define CV_ENGINE_ABI 3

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
  CV_WASM_TERMINATED = 1, /* ended by terminate or by `stopped` */
  CV_WASM_FAILED = 2      /* a trap, an instantiation failure or an exhausted heap: *error says which */
};

/* A text the engine allocated (free with free_text); data NULL: absent. */
typedef struct cv_engine_text {
  char* data;
  size_t size;
} cv_engine_text;

/* What the engine tells of the exception a script's compilation raised. */
typedef struct cv_script_exception {
  int is_error;           /* an Error object */
  cv_engine_text name;    /* its "name", when that is a string */
  cv_engine_text message; /* its "message" as text, unless absent, undefined or null */
  cv_engine_text stack;   /* its "stack" as text, likewise */
  int has_line;           /* the engine's message names a line: */
  double line;            /* counted from 1 */
  cv_engine_text text;    /* the value itself, when it is a string */
  const char* type_name;  /* "undefined", "null", "bool", "int", "float", "string", "symbol", "big_int",
                             "array", "constructor", "function", "promise", "exception", "proxy",
                             "module", "object" or "Unknown type"; static */
} cv_script_exception;

enum cv_script_check_end {
  CV_SCRIPT_COMPILED = 0, /* the script compiles */
  CV_SCRIPT_THREW = 1,    /* its compilation raised *exception (free with free_exception) */
  CV_SCRIPT_FAILED = 2    /* no verdict: *error says why (no engine, heap exhausted) */
};

typedef struct cv_engine_api {
  uint32_t abi;
  /* ---- plug-in modules ---- */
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
  /* Instantiates the module with the imports, calls its export
   * `start_export` when not NULL (the module's start function, taken out of
   * its start section) and then "_start". */
  int (*run)(cv_wasm_engine* engine, cv_wasm_module* module, const cv_wasm_imports* imports,
             const char* start_export, char** error);
  /* From any thread: ends the running code of the engine as soon as possible. */
  void (*terminate)(cv_wasm_engine* engine);
  const char* (*version)(void);
  /* What else decides whether serialised code fits this engine: its flags
   * and how it checks memory bounds. */
  const char* (*settings)(void);
  void (*free_error)(char* error);
  void (*free_bytes)(uint8_t* bytes);
  /* ---- journey scripts ---- */
  /* Compiles the UTF-8 script (no NUL inside) as the classic script
   * "journey.js" from line 1 in a fresh engine with a `heap_limit` byte heap,
   * never running it. A cv_script_check_end. */
  int (*check_script)(const char* script, size_t size, size_t heap_limit, cv_script_exception* exception,
                      char** error);
  void (*free_exception)(cv_script_exception* exception);
} cv_engine_api;

/* The library's one exported symbol. */
typedef const cv_engine_api* (*cv_engine_entry_fn)(void);
const cv_engine_api* cv_engine_entry(void);

#ifdef __cplusplus
}
#endif

#endif
