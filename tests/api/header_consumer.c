/* The public header as a C or a C++ test compiles it, warnings as errors: VKT_EndTest is declared not
   to return, so whatever calls it last needs no return and nothing after the call. */
#include <vkt/vkt.h>

/* Would warn that a noreturn function returns. */
VKT_NORETURN void endWith(int code) { VKT_EndTest(code); }

/* Would warn that control reaches the end of a function returning a value. */
int resultOrEnd(int code) {
  if (code == 0) return 1;
  VKT_EndTest(code);
}
