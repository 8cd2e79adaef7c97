/* The start-up baselines' one shared library: a function, and nothing the loader has to run. */
int vkt_bench_empty(int value) { return value + 1; }
