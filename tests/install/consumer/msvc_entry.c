/* The consumer as Microsoft's tools build it, linked with vkt.lib alone: no Microsoft C runtime
   is at hand, so this entry point hands main a fixed command line instead. */
#include "main.c"

void entry(void) {
  static char* argv[] = {"consumer.exe", "-dev=1", "-quick=1", "-percent=1", "-subtest=a", 0};
  main(5, argv);
}
