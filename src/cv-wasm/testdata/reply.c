/* Answers with the text of the request's "config_toml" (Telegraf) or
 * "program" (VRL) member: each test row carries its reply in the request.
 * A text beginning "exit3:" or "trap:" is written to standard error instead,
 * and the module exits with code 3 or traps. */
#include "standin.h"

static u8 out[1 << 20];

static int find(const char* key, u32* at) {
  u32 n = length(key);
  for (u32 i = 0; i + n <= input_len; ++i) {
    u32 k = 0;
    while (k < n && input[i + k] == (u8)key[k]) ++k;
    if (k == n) {
      *at = i + n;
      return 1;
    }
  }
  return 0;
}

static u32 hex(u8 c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

void _start(void) {
  read_stdin();
  u32 i;
  if (!find("\"config_toml\":\"", &i) && !find("\"program\":\"", &i)) proc_exit(2);
  u32 o = 0;
  while (i < input_len && input[i] != '"') {
    u8 c = input[i++];
    if (c == '\\') {
      c = input[i++];
      switch (c) {
        case 'n': c = '\n'; break;
        case 't': c = '\t'; break;
        case 'r': c = '\r'; break;
        case 'b': c = '\b'; break;
        case 'f': c = '\f'; break;
        case 'u': {
          u32 v = hex(input[i]) << 12 | hex(input[i + 1]) << 8 | hex(input[i + 2]) << 4 | hex(input[i + 3]);
          i += 4;
          if (v < 0x80) {
            c = (u8)v;
          } else if (v < 0x800) {
            out[o++] = (u8)(0xc0 | v >> 6);
            c = (u8)(0x80 | (v & 0x3f));
          } else {
            out[o++] = (u8)(0xe0 | v >> 12);
            out[o++] = (u8)(0x80 | ((v >> 6) & 0x3f));
            c = (u8)(0x80 | (v & 0x3f));
          }
          break;
        }
        default: break; /* \" \\ \/ */
      }
    }
    out[o++] = c;
  }
  if (o >= 6 && out[0] == 'e' && out[1] == 'x' && out[2] == 'i' && out[3] == 't' && out[4] == '3' && out[5] == ':') {
    write_fd(2, out + 6, o - 6);
    proc_exit(3);
  }
  if (o >= 5 && out[0] == 't' && out[1] == 'r' && out[2] == 'a' && out[3] == 'p' && out[4] == ':') {
    write_fd(2, out + 5, o - 5);
    __builtin_trap();
  }
  write_fd(1, out, o);
}
