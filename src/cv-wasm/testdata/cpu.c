/* A CPU-bound stand-in for benchmarks: the same code runs natively. */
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
  printf("%llu\n", work());
  return 0;
}
#else
void _start(void) {
  unsigned long long h = work();
  char text[24];
  int n = 0;
  do {
    text[n++] = (char)('0' + h % 10);
    h /= 10;
  } while (h);
  write_fd(1, text, (unsigned)n);
}
#endif
