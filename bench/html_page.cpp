// Writes vkt-run's HTML report of a suite of N runs, for the browser's load time:
//
//   vkt_bench_html_page N FILE
//
// Each run counts to 100% in ten steps and writes a few strings and a result; every twentieth
// fails with an error and a TestFailed line, as a large suite on a bad day might. N = 0 gives
// the page of no run, whose load is subtracted.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "tools/run/html_report.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: vkt_bench_html_page N FILE\n");
    return 2;
  }
  using namespace vkt::tools;
  const unsigned long runs = std::strtoul(argv[1], nullptr, 10);
  const std::string path = argv[2];
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const TextDecoder decoder = *TextDecoder::named("UTF-8");
  HtmlReport page(&out, path + ".spool", decoder, "vkt-run --all: memtest");
  if (std::string problem; !page.open(problem)) {
    std::cerr << problem << "\n";
    return 1;
  }
  for (unsigned long i = 0; i < runs; ++i) {
    RunRecord record;
    record.name = "test-" + std::to_string(i);
    record.host = "node1";
    record.program = "./memtest";
    record.command = {"./memtest", "-dev=0", "-subtest=" + record.name};
    record.startTime = "2027-01-02T10:00:00.000Z";
    const bool fails = i % 20 == 7;
    double seconds = 0;
    const auto line = [&](const std::string& text) { record.noteLine({text, text.size()}, seconds += 0.1); };
    for (unsigned percent = 0; percent <= (fails ? 60u : 100u); percent += 10) {
      line("UpdatePercentage " + std::to_string(percent));
      if (percent % 40 == 0) line("LogMessage 3 256 \"checked block " + std::to_string(percent) + " of test " + record.name + "\" \"\" \"\"");
    }
    if (fails) {
      line("LogMessage 7 256 \"pattern mismatch at 0x" + std::to_string(4096 + i) + "\" \"\" \"0x7\"");
      line("TestFailed 7 \"memory error\"");
    } else {
      line("LogMessage 3 0 \"\" \"\" \"\"");
    }
    line("EndOfTest");
    record.exit = ExitStatus{true, fails ? 7 : 0};
    record.runSeconds = seconds + 0.05;
    record.finishProtocol();
    page.add(record);
  }
  return page.finish() && out.flush() ? 0 : 1;
}
