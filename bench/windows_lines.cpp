// Lines per second of VKT_LogString on Windows (run under wine by bench/run) against a raw
// WriteFile loop that sends the very bytes the library writes (the text-mode line, CR LF) to
// the same handle, in the same process: to a pipe drained by a reader thread, to a regular
// file and to NUL. Batches of the two alternate, the first of each pair taking turns; the
// ratio is taken per repetition and the median printed:
//
//   windows-lines-KIND ratio=R goal=>=0.90 ok|miss  (vkt vs raw lines/s)
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/windows_include.h"
#include "vkt/vkt.h"

namespace {

const char* const kText = "Checking sector 1024 of drive 0";
const std::string kLine = std::string("LogMessage 3 256 \"") + kText + "\" \"\" \"\"\r\n";
constexpr double kGoal = 0.90;

struct Result {
  double ratio = 0;
  double vkt = 0;  // lines per second
  double raw = 0;
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Standard output is pointed at the handle (the C runtime's descriptor 1, in text mode, as a
// test's stdout is) while the batches run.
Result measure(HANDLE target, int repetitions, int batch) {
  std::fflush(stdout);
  const int saved = _dup(1);
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(target), _O_WRONLY | _O_TEXT);
  _dup2(fd, 1);
  _close(fd);
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(1));
  using Clock = std::chrono::steady_clock;
  std::vector<double> ratios, vktRates, rawRates;
  for (int repetition = 0; repetition < repetitions; ++repetition) {
    Clock::duration raw{}, ours{};
    for (int half = 0; half < 2; ++half) {
      const bool doRaw = (repetition % 2 == 0) == (half == 0);
      const auto start = Clock::now();
      if (doRaw) {
        for (int i = 0; i < batch; ++i) {
          DWORD written = 0;
          WriteFile(handle, kLine.data(), static_cast<DWORD>(kLine.size()), &written, nullptr);
        }
      } else {
        for (int i = 0; i < batch; ++i) VKT_LogString(kText);
      }
      (doRaw ? raw : ours) += Clock::now() - start;
    }
    const double rawSeconds = std::chrono::duration<double>(raw).count();
    const double oursSeconds = std::chrono::duration<double>(ours).count();
    ratios.push_back(rawSeconds / oursSeconds);
    vktRates.push_back(batch / oursSeconds);
    rawRates.push_back(batch / rawSeconds);
  }
  _dup2(saved, 1);
  _close(saved);
  return {median(ratios), median(vktRates), median(rawRates)};
}

bool report(const char* name, const Result& result, const std::string& problem = {}) {
  const bool ok = problem.empty() && result.ratio >= kGoal;
  std::printf("windows-lines-%s ratio=%.3f goal=>=%.2f %s  (%.0f vs %.0f lines/s%s%s)\n", name, result.ratio, kGoal,
              ok ? "ok" : "miss", result.vkt, result.raw, problem.empty() ? "" : "; ", problem.c_str());
  std::fflush(stdout);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = std::getenv("VKT_BENCH_QUICK") != nullptr;
  const int repetitions = quick ? 5 : 15;
  const int batch = quick ? 2000 : 10000;
  const std::string folder = argc > 1 ? argv[1] : ".";
  bool allOk = true;

  // A pipe, drained by a reader that keeps the first bytes to check what the library wrote.
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, nullptr, 1 << 16)) return 2;
  std::string first;
  std::thread reader([readEnd, &first] {
    std::vector<char> buffer(1 << 16);
    DWORD got = 0;
    while (ReadFile(readEnd, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) && got > 0) {
      if (first.size() < kLine.size()) first.append(buffer.data(), std::min<size_t>(got, kLine.size() - first.size()));
    }
    CloseHandle(readEnd);
  });
  const Result pipe = measure(writeEnd, repetitions, batch);
  reader.join();
  allOk = report("pipe", pipe, first == kLine ? "" : "the library's line differs from the raw loop's") && allOk;

  const std::string path = folder + "\\windows-lines.txt";
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 2;
  allOk = report("file", measure(file, repetitions, batch)) && allOk;
  DeleteFileA(path.c_str());

  const HANDLE nul = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  if (nul == INVALID_HANDLE_VALUE) return 2;
  allOk = report("nul", measure(nul, repetitions, batch)) && allOk;
  return allOk ? 0 : 1;
}
