// Lines per second of VKT_LogString against the physical limit: a raw write(2) loop that sends
// the very bytes the library writes, one call per line. Both run in the same process, in
// randomly interleaved repetitions, and only their ratio is reported: absolute rates on a
// shared machine say nothing from one run to the next.
//
//   vkt_bench_lines [--translated] [Google Benchmark flags]
//
// --translated switches translated output on first (a message file in a temporary folder,
// -debug=true) and measures only the translated line to a pipe; translated output cannot be
// switched off again, so it needs a process of its own.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "message_file_bytes.h"
#include "vkt/vkt.h"

namespace {

const char* const kText = "Checking sector 1024 of drive 0";

// Where standard output goes while a benchmark runs; restored after each repetition so that
// the reports reach the terminal.
struct Redirection {
  int savedStdout = -1;
  std::thread reader;
};
Redirection redirection;

void fail(const char* what) {
  std::perror(what);
  std::exit(2);
}

void pointStdoutAt(int fd) {
  std::fflush(stdout);
  redirection.savedStdout = dup(1);
  if (redirection.savedStdout < 0 || dup2(fd, 1) < 0) fail("dup2");
  close(fd);
}

// The reader and a lone writer each keep a core of their own. Left to the scheduler, the two
// sometimes share one and the reader runs only while the writer waits: the pipe then costs
// no wake-ups at all, and from one repetition to the next rates differ by half.
struct Cores {
  cpu_set_t allowed;
  int writer = -1;
  int reader = -1;
};
Cores cores;

void chooseCores() {
  CPU_ZERO(&cores.allowed);
  if (sched_getaffinity(0, sizeof cores.allowed, &cores.allowed) != 0) return;
  std::vector<int> usable;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &cores.allowed)) usable.push_back(cpu);
  }
  // The last two: the first cores of a machine take more of its interrupts.
  if (usable.size() < 2) return;
  cores.writer = usable[usable.size() - 2];
  cores.reader = usable.back();
}

void pinTo(int cpu) {
  if (cpu < 0) return;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  pthread_setaffinity_np(pthread_self(), sizeof one, &one);
}

// A pipe drained by a reader thread on a core of its own: the harness's side of the
// protocol, doing nothing with the bytes.
void toPipe(const benchmark::State& state) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) fail("pipe2");
  const int readEnd = ends[0];
  if (state.threads() == 1) pinTo(cores.writer);
  redirection.reader = std::thread([readEnd] {
    pinTo(cores.reader);
    std::vector<char> buffer(1 << 16);
    while (read(readEnd, buffer.data(), buffer.size()) > 0) {
    }
    close(readEnd);
  });
  pointStdoutAt(ends[1]);
}

void toDevNull(const benchmark::State&) {
  const int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (fd < 0) fail("/dev/null");
  pointStdoutAt(fd);
}

void restoreStdout(const benchmark::State&) {
  std::fflush(stdout);
  // The pipe's last write end goes with this dup2, so the reader sees its end of file.
  if (dup2(redirection.savedStdout, 1) < 0) fail("dup2");
  close(redirection.savedStdout);
  if (redirection.reader.joinable()) redirection.reader.join();
  std::clearerr(stdout);
  if (cores.writer >= 0) pthread_setaffinity_np(pthread_self(), sizeof cores.allowed, &cores.allowed);
}

// The bytes one VKT_LogString call writes, taken from the library itself so that the raw loop
// writes exactly the same line in both modes.
std::string capturedLine() {
  int ends[2];
  if (pipe(ends) != 0) fail("pipe");
  std::fflush(stdout);
  const int saved = dup(1);
  dup2(ends[1], 1);
  close(ends[1]);
  VKT_LogString(kText);
  dup2(saved, 1);
  close(saved);
  std::string line(4096, '\0');
  const ssize_t got = read(ends[0], line.data(), line.size());
  close(ends[0]);
  line.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return line;
}

std::string line;

void rawWrite(benchmark::State& state) {
  for (auto _ : state) {
    if (write(1, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
      state.SkipWithError("short write");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

void logString(benchmark::State& state) {
  for (auto _ : state) VKT_LogString(kText);
  state.SetItemsProcessed(state.iterations());
}

// One repetition alternates batches of the raw loop and of the library, the first of each pair
// taking turns, so that both meet the same machine: where the scheduler put the reader, how
// busy the other tenants are. Their ratio is taken per repetition.
void paired(benchmark::State& state) {
  constexpr int kBatch = 1000;
  using Clock = std::chrono::steady_clock;
  Clock::duration raw{}, ours{};
  bool rawFirst = true;
  for (auto _ : state) {
    for (int half = 0; half < 2; ++half) {
      const bool doRaw = rawFirst == (half == 0);
      const auto start = Clock::now();
      if (doRaw) {
        for (int i = 0; i < kBatch; ++i) {
          if (write(1, line.data(), line.size()) != static_cast<ssize_t>(line.size())) std::abort();
        }
      } else {
        for (int i = 0; i < kBatch; ++i) VKT_LogString(kText);
      }
      (doRaw ? raw : ours) += Clock::now() - start;
    }
    rawFirst = !rawFirst;
  }
  const double lines = static_cast<double>(state.iterations()) * kBatch;
  state.counters["raw"] = lines / std::chrono::duration<double>(raw).count();
  state.counters["vkt"] = lines / std::chrono::duration<double>(ours).count();
  state.counters["ratio"] = std::chrono::duration<double>(raw) / std::chrono::duration<double>(ours);
}

// Debug mode on a message file with a translation for VKT_LogString's message number.
bool switchTranslatedOutputOn() {
  char pattern[] = "/tmp/vkt-bench-XXXXXX";
  if (!mkdtemp(pattern)) fail("mkdtemp");
  const std::filesystem::path folder(pattern);
  std::ofstream(folder / "probe.msg", std::ios::binary)
      << vkt::test::messageFileBytes(u"[en_US]\r\n1=Debug\r\n256=Checking %s\r\n");
  std::string program = (folder / "probe").string();
  std::string arguments[] = {program, "-debug=true", "-locale=en_US", "-dev=d",
                             "-quick=true", "-percent=10", "-subtest=s"};
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  VKT_HandleCommandLineOptions(static_cast<int>(argv.size() - 1), argv.data());
  std::filesystem::remove_all(folder);
  return capturedLine().rfind("LogMessage Subtests Checking ", 0) == 0;
}

// Collects every repetition's counters by benchmark, printing nothing meanwhile: lines per
// second ("items_per_second"), or for a paired benchmark "raw", "vkt" and "ratio".
class Collector : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      for (const auto& [counter, value] : run.counters) {
        values[run.run_name.function_name + ":" + counter].push_back(value.value);
      }
    }
  }
  double median(const std::string& key) const {
    auto found = values.find(key);
    if (found == values.end() || found->second.empty()) return 0;
    std::vector<double> sorted = found->second;
    std::sort(sorted.begin(), sorted.end());
    const size_t n = sorted.size();
    return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  }
  std::map<std::string, std::vector<double>> values;
};

// A figure judged against its goal, or, with no goal, information. A pipe's ratio depends on
// which of its two regimes the run met (docs/performance.md), so a pipe figure names it by
// the raw loop's rate.
void printFigure(const std::string& name, double ratio, double goal, double ours, double raw, bool pipe) {
  const char* against = pipe ? "lines/s against the regime's raw loop at" : "vs";
  if (goal > 0) {
    std::printf("%s ratio=%.3f goal=>=%.2f %s  (%.0f %s %.0f lines/s)\n", name.c_str(), ratio, goal,
                ratio >= goal ? "ok" : "miss", ours, against, raw);
  } else {
    std::printf("%s ratio=%.3f goal=- info  (%.0f %s %.0f lines/s)\n", name.c_str(), ratio, ours, against, raw);
  }
}

// A paired figure: the median of the per-repetition ratios.
bool reportPaired(const Collector& collected, const std::string& name, const std::string& benchmark,
                  double goal, bool pipe) {
  const double ratio = collected.median(benchmark + ":ratio");
  printFigure(name, ratio, goal, collected.median(benchmark + ":vkt"), collected.median(benchmark + ":raw"), pipe);
  return ratio >= goal;
}

// A figure from two benchmarks run in interleaved repetitions: the ratio of their medians.
bool reportSeparate(const Collector& collected, const std::string& name, const std::string& ours,
                    const std::string& raw, double goal) {
  const double oursRate = collected.median(ours + ":items_per_second");
  const double rawRate = collected.median(raw + ":items_per_second");
  const double ratio = rawRate > 0 ? oursRate / rawRate : 0;
  printFigure(name, ratio, goal, oursRate, rawRate, true);
  return ratio >= goal;
}

void registerPaired(const std::string& name, void (*setup)(const benchmark::State&), int repetitions,
                    double minTime) {
  benchmark::RegisterBenchmark(name.c_str(), paired)
      ->Setup(setup)
      ->Teardown(restoreStdout)
      ->UseRealTime()
      ->MinTime(minTime)
      ->Repetitions(repetitions);
}

void registerSeparate(const std::string& suffix, void (*setup)(const benchmark::State&), int threads,
                      int repetitions, double minTime) {
  for (auto [name, body] : {std::pair{"raw" + suffix, rawWrite}, std::pair{"vkt" + suffix, logString}}) {
    benchmark::RegisterBenchmark(name.c_str(), body)
        ->Setup(setup)
        ->Teardown(restoreStdout)
        ->Threads(threads)
        ->UseRealTime()
        ->MinTime(minTime)
        ->Repetitions(repetitions);
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool translated = false;
  std::vector<char*> arguments{argv[0], const_cast<char*>("--benchmark_enable_random_interleaving=true")};
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--translated") == 0) translated = true;
    else arguments.push_back(argv[i]);
  }
  const bool quick = std::getenv("VKT_BENCH_QUICK") != nullptr;
  const int repetitions = quick ? 3 : 15;
  const double minTime = quick ? 0.02 : 0.1;

  if (translated && !switchTranslatedOutputOn()) {
    std::printf("lines-pipe-translated ratio=0 goal=- miss  (translated output could not be switched on)\n");
    return 1;
  }
  line = capturedLine();
  chooseCores();

  if (translated) {
    registerPaired("pipe-translated", toPipe, repetitions, minTime);
  } else {
    registerPaired("pipe", toPipe, repetitions, minTime);
    registerPaired("null", toDevNull, repetitions, minTime);
    for (int threads : {1, 4, 16}) {
      registerSeparate("-pipe-" + std::to_string(threads), toPipe, threads, repetitions, minTime);
    }
  }

  int count = static_cast<int>(arguments.size());
  benchmark::Initialize(&count, arguments.data());
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();
  if (collector.values.empty()) return 0;  // listing, or filtered to nothing

  if (std::getenv("VKT_BENCH_VERBOSE")) {
    for (auto& [key, values] : collector.values) {
      std::sort(values.begin(), values.end());
      std::printf("# %s:", key.c_str());
      for (double value : values) std::printf(" %.3g", value);
      std::printf("\n");
    }
  }
  bool allOk = true;
  if (translated) {
    // The pipe's ratios are information: the regime decides them more than the library's work
    // does, which the instruction counts measure instead.
    reportPaired(collector, "lines-pipe-translated", "pipe-translated", 0, true);
  } else {
    reportPaired(collector, "lines-pipe", "pipe", 0, true);
    allOk = reportPaired(collector, "lines-devnull", "null", 0.85, false);
    // One thread is measured paired above; from 4 and 16 the library keeps pace with raw
    // writes from as many threads.
    for (const auto& [threads, goal] : {std::pair{"1", 0.0}, std::pair{"4", 0.85}, std::pair{"16", 0.85}}) {
      allOk = reportSeparate(collector, std::string("lines-pipe-") + threads + "-threads",
                             std::string("vkt-pipe-") + threads, std::string("raw-pipe-") + threads, goal) &&
              allOk;
    }
    std::printf("# lines/s to a pipe by threads: vkt 1=%.0f 4=%.0f 16=%.0f, raw write 1=%.0f 4=%.0f 16=%.0f\n",
                collector.median("vkt-pipe-1:items_per_second"), collector.median("vkt-pipe-4:items_per_second"),
                collector.median("vkt-pipe-16:items_per_second"), collector.median("raw-pipe-1:items_per_second"),
                collector.median("raw-pipe-4:items_per_second"), collector.median("raw-pipe-16:items_per_second"));
  }
  return allOk ? 0 : 1;
}
