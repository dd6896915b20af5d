/* One behaviour per request text: the host's limits and WASI as a module
 * sees them. */
#include "standin.h"

WASI(random_get) u32 random_get(void* buf, u32 len);
WASI(clock_time_get) u32 clock_time_get(u32 id, u64 precision, u64* out);
WASI(args_sizes_get) u32 args_sizes_get(u32* count, u32* size);
WASI(environ_sizes_get) u32 environ_sizes_get(u32* count, u32* size);
WASI(path_open)
u32 path_open(u32 fd, u32 dirflags, const char* path, u32 len, u32 oflags, u64 base, u64 inheriting, u32 fdflags, u32* out);
WASI(poll_oneoff) u32 poll_oneoff(const void* in, void* out, u32 n, u32* nevents);

static u8 block[1 << 20];

static void write_u64(u64 v) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = (char)('0' + v % 10);
    v /= 10;
  } while (v);
  char text[24];
  for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
  write_fd(1, text, (u32)n);
}

void _start(void) {
  read_stdin();
  if (starts_with("loop")) {
    for (volatile int i = 0;; ++i) {
    }
  } else if (starts_with("trap")) {
    __builtin_trap();
  } else if (starts_with("exit3-bytes")) {
    /* Standard error that is not UTF-8 throughout. */
    write_text(2, "bad \xff\xfe input");
    proc_exit(3);
  } else if (starts_with("exit3")) {
    write_text(2, "bad input");
    proc_exit(3);
  } else if (starts_with("exit0")) {
    write_text(1, "{}");
    proc_exit(0);
  } else if (starts_with("flood-exit0")) {
    /* Past the capacity, then an exit that must not hide the refused write. */
    write_text(1, "{}");
    for (int i = 0; i < 32; ++i) write_fd(1, block, sizeof block);
    proc_exit(0);
  } else if (starts_with("stderr-flood-exit3")) {
    write_text(2, "before ");
    write_fd(2, block, 65536);
    proc_exit(3);
  } else if (starts_with("flood")) {
    /* 32 MiB fill standard output exactly; one byte more is refused. */
    for (int i = 0; i < 32; ++i) write_fd(1, block, sizeof block);
    write_fd(1, block, 1);
  } else if (starts_with("stderr-flood")) {
    write_fd(2, block, 65537);
  } else if (starts_with("grow")) {
    /* Beyond the memory limit: the growth fails inside the module. */
    int before = __builtin_wasm_memory_grow(0, 8192);
    write_text(1, before < 0 ? "refused" : "grown");
  } else if (starts_with("random")) {
    u8 bytes[48];
    random_get(bytes, 16);
    random_get(bytes + 16, 16);
    random_get(bytes + 32, 16);
    static const char digits[] = "0123456789abcdef";
    char text[96];
    for (int i = 0; i < 48; ++i) {
      text[2 * i] = digits[bytes[i] >> 4];
      text[2 * i + 1] = digits[bytes[i] & 15];
    }
    write_fd(1, text, 96);
  } else if (starts_with("clock")) {
    u64 now = 0;
    clock_time_get(0, 1, &now);
    write_u64(now);
  } else if (starts_with("args")) {
    u32 count = 0, size = 0, env_count = 9, env_size = 9, fd = 0;
    args_sizes_get(&count, &size);
    environ_sizes_get(&env_count, &env_size);
    u32 err = path_open(3, 0, "data.json", 9, 0, ~0ull, ~0ull, 0, &fd);
    write_u64(count);
    write_text(1, " ");
    write_u64(size);
    write_text(1, " ");
    write_u64(env_count);
    write_text(1, " ");
    write_u64(err);
  } else if (starts_with("sleep")) {
    /* One clock subscription of an hour: ends at the run's deadline. */
    u64 sub[6] = {7, 0, 1, 3600000000000ull, 0, 0};
    u64 event[4];
    u32 n = 0;
    poll_oneoff(sub, event, 1, &n);
    write_text(1, "woke");
  }
}
