// A stand-in for a test executable, for what the library never writes and every platform can
// run: stand_in ACTION [ARGS...].
//   args ARG...     each argument on a line of its own, then EndOfTest
//   exit N          EndOfTest, then exit code N
//   crash           a page fault: SIGSEGV, or STATUS_ACCESS_VIOLATION
//   crlf            two lines ended by CR LF
//   hang MARKER     a helper "sleep MARKER-helper" started, then UpdatePercentage 1, then it waits
//                   forever; exit code 3 when the helper cannot be started
//   sleep MARKER    waits forever
//   holds NAME      EndOfTest, then as exit code how many handles besides the standard three
//                   it holds on a file whose path ends with NAME
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "stand_in.h"

namespace {

void say(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

[[noreturn]] void waitForever() {
  for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

}  // namespace

int main(int argc, char** argv) {
  vkt::test::binaryStandardOutput();
  const std::string action = argc > 1 ? argv[1] : "";
  if (action == "args") {
    for (int i = 2; i < argc; ++i) say(std::string(argv[i]) + "\n");
    say("EndOfTest\n");
  } else if (action == "exit" && argc > 2) {
    say("EndOfTest\n");
    return std::atoi(argv[2]);
  } else if (action == "crash") {
    vkt::test::crash();
  } else if (action == "crlf") {
    say("UpdatePercentage 5\r\nEndOfTest\r\n");
  } else if (action == "hang" && argc > 2) {
    // The line tells the reader that the helper runs: a test that ends both means it.
    if (!vkt::test::startHelper({"sleep", std::string(argv[2]) + "-helper"})) return 3;
    say("UpdatePercentage 1\n");
    waitForever();
  } else if (action == "holds" && argc > 2) {
    say("EndOfTest\n");
    return vkt::test::handlesOnFile(argv[2]);
  } else if (action == "sleep") {
    waitForever();
  } else {
    std::fprintf(stderr, "stand_in: unknown action %s\n", action.c_str());
    return 2;
  }
  return 0;
}
