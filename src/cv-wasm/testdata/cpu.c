/* A CPU-bound stand-in for benchmarks: the same code runs natively. The
 * number of rounds comes at run time (the request's config_toml as a plug-in,
 * the first argument natively), so that a run of 0 rounds measures what a run
 * costs besides the work. Its output is a Telegraf parser reply whose version
 * is the result, so that telegraf-parse can run it as a plug-in. */
#ifdef NATIVE
#include <stdio.h>
#include <stdlib.h>
#else
#include "standin.h"
#endif

static unsigned long long work(unsigned rounds) {
  unsigned long long h = 1469598103934665603ull;
  for (unsigned i = 0; i < rounds; ++i) h = (h ^ (i & 0xff)) * 1099511628211ull;
  return h;
}

#ifdef NATIVE
int main(int argc, char** argv) {
  unsigned rounds = argc > 1 ? (unsigned)strtoul(argv[1], 0, 10) : 0;
  printf("{\"abi\":1,\"telegraf_version\":\"%llu\",\"results\":[]}", work(rounds));
  return 0;
}
#else
/* The digits that follow "config_toml":" in the request. */
static unsigned rounds_of_request(void) {
  const char* key = "\"config_toml\":\"";
  u32 n = length(key);
  for (u32 at = 0; at + n <= input_len; ++at) {
    u32 i = 0;
    while (i < n && input[at + i] == (u8)key[i]) ++i;
    if (i < n) continue;
    unsigned rounds = 0;
    for (at += n; at < input_len && input[at] >= '0' && input[at] <= '9'; ++at) rounds = rounds * 10 + (input[at] - '0');
    return rounds;
  }
  return 0;
}

void _start(void) {
  read_stdin();
  unsigned long long h = work(rounds_of_request());
  char digits[24];
  int n = 0;
  do {
    digits[n++] = (char)('0' + h % 10);
    h /= 10;
  } while (h);
  char text[64] = "{\"abi\":1,\"telegraf_version\":\"";
  unsigned len = length(text);
  while (n) text[len++] = digits[--n];
  const char* tail = "\",\"results\":[]}";
  for (unsigned i = 0; tail[i]; ++i) text[len++] = tail[i];
  write_fd(1, text, len);
}
#endif
