// Writes the JSON Lines reports the merge benchmark joins, in the form vkt-run writes them:
//
//   vkt_bench_merge_reports DIR REPORTS TESTS BYTES
//
// REPORTS suite reports DIR/node-N.jsonl, each of TESTS runs from host node-N, about BYTES of
// events in all. Four runs go at once (-j 4), so their events interleave as a live suite's do;
// every tenth run fails. Texts vary with the numbers, as a real test's do.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Runs go out in groups of four: the group's start records, then its events, then each run's end
// and summary, with one suite record closing the file. An existing file is overwritten, and a file
// that cannot be opened or closed ends the whole program, so later reports are not written.
void writeReport(const std::string& path, long report, long tests, long eventsPerTest) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) {
    std::perror(path.c_str());
    std::exit(1);
  }
  const std::string host = "node-" + std::to_string(report);
  constexpr long kAtOnce = 4;
  for (long first = 0; first < tests; first += kAtOnce) {
    // The last group may be short: with 10 tests, the group starting at 8 ends at 10 and holds two
    // runs.
    const long last = first + kAtOnce < tests ? first + kAtOnce : tests;
    // The start time is derived from the test number, one second apart: test 75 starts at
    // 10:01:15. It wraps round after 3600 tests.
    for (long t = first; t < last; ++t)
      std::fprintf(out,
                   "{\"type\":\"start\",\"test\":\"t%04ld\",\"reportFormat\":1,\"startTime\":\"2027-01-02T10:%02ld:%02ld.000Z\","
                   "\"host\":\"%s\",\"platform\":\"posix\",\"vktRunVersion\":\"1.0.0\",\"command\":[\"./memdiag\","
                   "\"-dev=mem0\",\"-subtest=t%04ld\"],\"program\":\"./memdiag\",\"subtest\":\"t%04ld\",\"device\":\"mem0\"}\n",
                   t, t / 60 % 60, t % 60, host.c_str(), t, t);
    // Events outside, runs inside: each run of the group writes event e before any writes e + 1,
    // which is what interleaves them. Swapping the loops would write each run's events in one
    // block.
    for (long e = 0; e < eventsPerTest; ++e) {
      for (long t = first; t < last; ++t) {
        const double seconds = 0.001 * static_cast<double>(e + 1);
        if (e % 4 == 3) {
          // With 8 events per test, e = 3 gives 50 and e = 7 gives 100.
          const long percent = (e + 1) * 100 / eventsPerTest;
          std::fprintf(out,
                       "{\"type\":\"event\",\"test\":\"t%04ld\",\"line\":%ld,\"seconds\":%.3f,\"kind\":\"UpdatePercentage\","
                       "\"percent\":%ld,\"raw\":\"UpdatePercentage %ld\",\"crlf\":false}\n",
                       t, e + 1, seconds, percent, percent);
        } else {
          // The text appears twice, as the parameter and inside the raw line, so e, t and report
          // are passed twice and must stay the same in both.
          std::fprintf(out,
                       "{\"type\":\"event\",\"test\":\"t%04ld\",\"line\":%ld,\"seconds\":%.3f,\"kind\":\"LogMessage\","
                       "\"form\":\"plain\",\"role\":\"string\",\"category\":3,\"categoryName\":\"DeviceStrings\","
                       "\"messageNumber\":256,\"parameter\":\"block %ld of bank %ld on node %ld checked\",\"secondText\":\"\","
                       "\"thirdText\":\"\",\"ambiguous\":false,\"raw\":\"LogMessage 3 256 \\\"block %ld of bank %ld on node "
                       "%ld checked\\\" \\\"\\\" \\\"\\\"\",\"crlf\":false}\n",
                       t, e + 1, seconds, e, t, report, e, t, report);
        }
      }
    }
    for (long t = first; t < last; ++t) {
      const bool fails = t % 10 == 9;
      std::fprintf(out, "{\"type\":\"event\",\"test\":\"t%04ld\",\"line\":%ld,\"seconds\":%.3f,\"kind\":\"EndOfTest\","
                        "\"raw\":\"EndOfTest\",\"crlf\":false}\n",
                   t, eventsPerTest + 1, 0.001 * static_cast<double>(eventsPerTest + 1));
      // The division by 4 counts the progress events written above: of 10 events, e = 3 and e = 7
      // qualify, and 10 / 4 is 2. The line count includes EndOfTest, hence the + 1.
      std::fprintf(out,
                   "{\"type\":\"summary\",\"test\":\"t%04ld\",\"verdict\":\"%s\",\"exitCode\":%d,\"signal\":null,"
                   "\"endOfTest\":true,\"testFailed\":false,\"percentUpdates\":%ld,\"lastPercent\":100,\"endedBy\":null,"
                   "\"interruptedBy\":null,\"startError\":null,\"argumentViolations\":0,\"lines\":%ld,\"protocolErrors\":[],"
                   "\"protocolErrorCount\":0,\"runSeconds\":%.3f,\"vktRunExitCode\":%d}\n",
                   t, fails ? "failed" : "passed", fails ? 1 : 0, eventsPerTest / 4, eventsPerTest + 1,
                   0.001 * static_cast<double>(eventsPerTest + 1), fails ? 1 : 0);
    }
  }
  std::fprintf(out, "{\"type\":\"suite\",\"tests\":%ld,\"verdict\":\"failed\",\"vktRunExitCode\":1,\"reportFormat\":1}\n",
               tests);
  // Buffered output may reach the disk only at this close, so a full disk can first show here.
  if (std::fclose(out) != 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: vkt_bench_merge_reports DIR REPORTS TESTS BYTES\n");
    return 2;
  }
  const std::string dir = argv[1];
  const long reports = std::atol(argv[2]), tests = std::atol(argv[3]);
  const double bytes = std::atof(argv[4]);
  constexpr double kEventBytes = 300;  // about one event record of the mix above
  // BYTES is shared among all runs of all reports: 12,000,000 bytes over 4 reports of 100 tests is
  // 40,000 events, 100 per run, plus one. The added one leaves a run at least one event when BYTES
  // is small.
  const long eventsPerTest = static_cast<long>(bytes / kEventBytes / static_cast<double>(reports * tests)) + 1;
  // DIR must already exist, since opening a file creates no folder.
  for (long r = 0; r < reports; ++r) writeReport(dir + "/node-" + std::to_string(r) + ".jsonl", r, tests, eventsPerTest);
  return 0;
}
