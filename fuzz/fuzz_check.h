#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

// fuzz/run closes the targets' standard streams (the library's trace lines would flood the
// log); property failures still reach the log through this copy, made before that happens.
inline const int kFuzzReportFd = dup(2);

// A property that must hold for every input: when it does not, the input is a finding.
#define VKT_FUZZ_CHECK(condition, ...)                                      \
  do {                                                                      \
    if (!(condition)) {                                                     \
      dprintf(kFuzzReportFd, "property failed: %s: ", #condition);          \
      dprintf(kFuzzReportFd, __VA_ARGS__);                                  \
      dprintf(kFuzzReportFd, "\n");                                         \
      std::abort();                                                         \
    }                                                                       \
  } while (false)
