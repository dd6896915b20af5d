/* A CPU-bound stand-in for benchmarks: the same code runs natively. Its
 * output is a Telegraf parser reply whose version is the result, so that
 * telegraf-parse can run it as a plug-in. */
#ifdef NATIVE
#include <stdio.h>
#else
#include "standin.h"
#endif

static unsigned long long work(void) {
  unsigned long long h = 1469598103934665603ull;
  for (unsigned i = 0; i < 200000000u; ++i) h = (h ^ (i & 0xff)) * 1099511628211ull;
  return h;
}

#ifdef NATIVE
int main(void) {
  printf("{\"abi\":1,\"telegraf_version\":\"%llu\",\"results\":[]}", work());
  return 0;
}
#else
void _start(void) {
  unsigned long long h = work();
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
