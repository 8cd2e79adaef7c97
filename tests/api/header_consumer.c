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

/* Every getter called with the header's own types; the 64-bit ones must be 64 bits wide
   (a negative array size fails to compile). */
typedef char IntegerIs64Bits[sizeof(VKT_Int64) == 8 && sizeof(VKT_UInt64) == 8 ? 1 : -1];

int argumentsAreRead(void) {
  int flag = 0;
  VKT_Int64 count = 0;
  VKT_UInt64 size = 0;
  double ratio = 0;
  char text[16];
  size_t length = 0;
  VKT_ArgumentStatus status = VKT_GetBooleanArgument("-verbose", &flag);
  if (status == VKT_ARGUMENT_GIVEN) status = VKT_GetIntegerArgument("-count", &count);
  if (status == VKT_ARGUMENT_DEFAULT) status = VKT_GetUnsignedArgument("-size", &size);
  if (status != VKT_ARGUMENT_NO_CATALOG) status = VKT_GetNumberArgument("-ratio", &ratio);
  if (status != VKT_ARGUMENT_NO_STARTUP) status = VKT_GetTextArgument("-name", text, sizeof text, &length);
  return status == VKT_ARGUMENT_TOO_LONG ? (int)length : flag;
}
