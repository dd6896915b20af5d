/* Stand-in plug-in modules: freestanding C against WASI preview 1, no libc. */
typedef unsigned char u8;
typedef unsigned int u32;
typedef unsigned long long u64;

#define WASI(name) __attribute__((import_module("wasi_snapshot_preview1"), import_name(#name)))

struct iov {
  const void* buf;
  u32 len;
};
WASI(fd_read) u32 fd_read(u32 fd, struct iov* iovs, u32 n, u32* nread);
WASI(fd_write) u32 fd_write(u32 fd, const struct iov* iovs, u32 n, u32* nwritten);
WASI(proc_exit) _Noreturn void proc_exit(u32 code);

static u8 input[1 << 20];
static u32 input_len;

static void read_stdin(void) {
  for (;;) {
    /* Each read asks only for the room left after the bytes already held, so input accumulates in
       order; once the buffer is full the requested length is zero. */
    struct iov v = {input + input_len, sizeof input - input_len};
    u32 n = 0;
    /* Stops at the first error or zero-byte read, which is how end of standard input shows. */
    if (fd_read(0, &v, 1, &n) != 0 || n == 0) return;
    input_len += n;
  }
}

static void write_fd(u32 fd, const void* p, u32 len) {
  struct iov v = {p, len};
  u32 n;
  fd_write(fd, &v, 1, &n);
}

static u32 length(const char* s) {
  u32 n = 0;
  while (s[n]) ++n;
  return n;
}
static void write_text(u32 fd, const char* s) { write_fd(fd, s, length(s)); }

/* Compares against the bytes read so far, so read_stdin must run first; a prefix longer than the
   input never matches. */
static int starts_with(const char* prefix) {
  u32 n = length(prefix);
  if (input_len < n) return 0;
  for (u32 i = 0; i < n; ++i)
    if (input[i] != (u8)prefix[i]) return 0;
  return 1;
}
