// Runs two command lines alternately, many times each, and prints for each the median wall
// time in seconds and the median peak resident set in kilobytes, then the spread of each
// one's times (the interquartile range, in seconds):
//
//   vkt_bench_compare RUNS -- OURS... -- BASELINE...
//   => ours_seconds baseline_seconds ours_kilobytes baseline_kilobytes ours_spread baseline_spread
//
// Alternating keeps the two under the same load on a shared machine, so their ratio holds
// even where their absolute times drift. Standard output and error go to /dev/null; a run
// that fails ends the comparison with its command and status on standard error.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Sample {
  double seconds;
  double kilobytes;
};

Sample runOnce(const std::vector<char*>& command) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  const int spawned = posix_spawn(&child, command[0], &actions, nullptr, command.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    std::fprintf(stderr, "vkt_bench_compare: cannot start %s: %s\n", command[0], std::strerror(spawned));
    std::exit(2);
  }
  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0) {
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "vkt_bench_compare: %s ended with status %d\n", command[0], status);
    std::exit(2);
  }
  return {seconds, static_cast<double>(usage.ru_maxrss)};
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The distance between the first and the third quartile.
double spread(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return values[(3 * (n - 1)) / 4] - values[(n - 1) / 4];
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::vector<char*>> commands;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) commands.emplace_back();
    else if (!commands.empty()) commands.back().push_back(argv[i]);
  }
  const int runs = argc > 1 ? std::atoi(argv[1]) : 0;
  if (runs < 1 || commands.size() != 2 || commands[0].empty() || commands[1].empty()) {
    std::fprintf(stderr, "usage: vkt_bench_compare RUNS -- OURS... -- BASELINE...\n");
    return 2;
  }
  for (auto& command : commands) command.push_back(nullptr);
  std::vector<double> seconds[2], kilobytes[2];
  for (int run = 0; run < runs; ++run) {
    // ABBA order, so neither side always runs first after the other.
    for (int k = 0; k < 2; ++k) {
      const int which = (run % 2) ^ k;
      const Sample sample = runOnce(commands[which]);
      seconds[which].push_back(sample.seconds);
      kilobytes[which].push_back(sample.kilobytes);
    }
  }
  std::printf("%.6f %.6f %.0f %.0f %.6f %.6f\n", median(seconds[0]), median(seconds[1]), median(kilobytes[0]),
              median(kilobytes[1]), spread(seconds[0]), spread(seconds[1]));
  return 0;
}
