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
#include <unistd.h>

#include <algorithm>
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

// A pipe drained by a reader thread, which the scheduler puts on another core: the harness's
// side of the protocol, doing nothing with the bytes.
void toPipe(const benchmark::State&) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) fail("pipe2");
  const int readEnd = ends[0];
  redirection.reader = std::thread([readEnd] {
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

// Debug mode on a message file with a translation for VKT_LogString's message number.
bool switchTranslatedOutputOn() {
  char pattern[] = "/tmp/vkt-bench-XXXXXX";
  if (!mkdtemp(pattern)) fail("mkdtemp");
  const std::filesystem::path folder(pattern);
  const std::u16string text = u"[en_US]\r\n1=Debug\r\n256=Checking %s\r\n";
  std::string bytes = "\xFF\xFE";
  for (char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  std::ofstream(folder / "probe.msg", std::ios::binary) << bytes;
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

// Collects every repetition's lines per second by benchmark, printing nothing meanwhile.
class Collector : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const auto rate = run.counters.find("items_per_second");
      if (rate != run.counters.end()) rates[run.run_name.function_name].push_back(rate->second.value);
      threads[run.run_name.function_name] = run.threads;
    }
  }
  double median(const std::string& name) const {
    auto found = rates.find(name);
    if (found == rates.end() || found->second.empty()) return 0;
    std::vector<double> values = found->second;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  }
  std::map<std::string, std::vector<double>> rates;
  std::map<std::string, int64_t> threads;
};

struct Figure {
  std::string name;
  std::string ours;
  std::string baseline;
  double goal;  // the lowest acceptable ratio; 0: reported, not judged
};

bool report(const Collector& collected, const Figure& figure) {
  const double ours = collected.median(figure.ours);
  const double baseline = collected.median(figure.baseline);
  const double ratio = baseline > 0 ? ours / baseline : 0;
  const bool ok = ratio >= figure.goal;
  if (figure.goal > 0) {
    std::printf("%s ratio=%.3f goal=>=%.2f %s  (%.0f vs %.0f lines/s)\n", figure.name.c_str(), ratio,
                figure.goal, ok ? "ok" : "miss", ours, baseline);
  } else {
    std::printf("%s ratio=%.3f goal=- info  (%.0f vs %.0f lines/s)\n", figure.name.c_str(), ratio,
                ours, baseline);
  }
  return ok;
}

void registerPair(const std::string& suffix, void (*setup)(const benchmark::State&), int threads,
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
    std::printf("lines-pipe-translated ratio=0 goal=>=0.85 miss  (translated output could not be switched on)\n");
    return 1;
  }
  line = capturedLine();

  std::vector<Figure> figures;
  if (translated) {
    registerPair("-pipe-translated", toPipe, 1, repetitions, minTime);
    figures.push_back({"lines-pipe-translated", "vkt-pipe-translated", "raw-pipe-translated", 0.85});
  } else {
    registerPair("-pipe", toPipe, 1, repetitions, minTime);
    registerPair("-null", toDevNull, 1, repetitions, minTime);
    registerPair("-pipe-4", toPipe, 4, repetitions, minTime);
    registerPair("-pipe-16", toPipe, 16, repetitions, minTime);
    figures.push_back({"lines-pipe", "vkt-pipe", "raw-pipe", 0.90});
    figures.push_back({"lines-devnull", "vkt-null", "raw-null", 0.70});
    figures.push_back({"lines-pipe-4-threads", "vkt-pipe-4", "raw-pipe-4", 0});
    figures.push_back({"lines-pipe-16-threads", "vkt-pipe-16", "raw-pipe-16", 0});
  }

  int count = static_cast<int>(arguments.size());
  benchmark::Initialize(&count, arguments.data());
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();

  bool allOk = true;
  for (const Figure& figure : figures) allOk = report(collector, figure) && allOk;
  if (!translated) {
    std::printf("# lines/s to a pipe by threads: vkt 1=%.0f 4=%.0f 16=%.0f, raw write 1=%.0f 4=%.0f 16=%.0f\n",
                collector.median("vkt-pipe"), collector.median("vkt-pipe-4"),
                collector.median("vkt-pipe-16"), collector.median("raw-pipe"),
                collector.median("raw-pipe-4"), collector.median("raw-pipe-16"));
  }
  return allOk ? 0 : 1;
}
