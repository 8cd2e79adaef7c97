// The C++ start-up baseline: the smallest C++ program that links libstdc++ and uses it, and
// with VKT_BENCH_EMPTY_LIBRARY the same program linked with one empty shared library.
#include <string>

#ifdef VKT_BENCH_EMPTY_LIBRARY
extern "C" int vkt_bench_empty(int value);
#else
static int vkt_bench_empty(int value) { return value + 1; }
#endif

int main(int argc, char** argv) {
  const std::string program(argc > 0 ? argv[0] : "");
  return program.empty() || vkt_bench_empty(argc) < 1 ? 1 : 0;
}
