/* The C start-up probe, a test written in C as its users write them: it hands its command line
   to the library and returns. Built with VKT_BENCH_ARGUMENT="NAME" it then reads that unsigned
   argument of its test through the getter, which reads the catalog beside it. */
#include "vkt/vkt.h"

int main(int argc, char** argv) {
  VKT_HandleCommandLineOptions(argc, argv);
#ifdef VKT_BENCH_ARGUMENT
  {
    VKT_UInt64 value = 0;
    if (VKT_GetUnsignedArgument(VKT_BENCH_ARGUMENT, &value) > VKT_ARGUMENT_DEFAULT) return 1;
  }
#endif
  return 0;
}
