/* The C start-up baseline: the smallest C program, and with VKT_BENCH_EMPTY_LIBRARY the same
   program linked with one empty shared library (empty_library.c), which a program that links
   any library pays for. */
#ifdef VKT_BENCH_EMPTY_LIBRARY
int vkt_bench_empty(int value);
#else
static int vkt_bench_empty(int value) { return value + 1; }
#endif

int main(int argc, char** argv) {
  (void)argv;
  return vkt_bench_empty(argc) > 0 ? 0 : 1;
}
