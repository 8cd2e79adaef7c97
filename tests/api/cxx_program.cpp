// A test written in C++ with a C++ runtime of its own beside the library's: it throws and
// catches its own exceptions (before and after the library loads the catalog, which brings the
// XML parser and what it links), writes through std::cout between the library's lines, and runs
// threads that log in turn.
#include <future>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "vkt/vkt.h"

namespace {

struct OwnFailure {
  std::string what;
};

[[noreturn]] void failDeep(int depth) {
  if (depth == 0) throw std::runtime_error("thrown three frames down");
  failDeep(depth - 1);
}

void throwAndCatch(const std::string& where) {
  try {
    throw OwnFailure{where};
  } catch (const OwnFailure& failure) {
    std::cout << "caught " << failure.what << "\n";
  }
  try {
    failDeep(3);
  } catch (const std::exception& failure) {
    std::cout << "caught " << failure.what() << " (" << where << ")\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  VKT_HandleCommandLineOptions(argc, argv);
  std::cout << "own line before\n";
  VKT_LogString("after the own line");
  throwAndCatch("before the catalog");

  VKT_UInt64 passes = 0;
  const VKT_ArgumentStatus status = VKT_GetUnsignedArgument("-passes", &passes);
  std::cout << "passes: status " << status << ", value " << passes << "\n";
  throwAndCatch("after the catalog");
  try {
    std::cout << std::stoi("not a number");
  } catch (const std::invalid_argument&) {
    std::cout << "caught std::invalid_argument from std::stoi\n";
  }

  // Each thread waits for the one before it, so the lines keep their order.
  constexpr int kThreads = 3;
  std::vector<std::promise<void>> turns(kThreads + 1);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([i, &turns] {
      turns[i].get_future().wait();
      VKT_LogString(("thread " + std::to_string(i)).c_str());
      throwAndCatch("in thread " + std::to_string(i));
      turns[i + 1].set_value();
    });
  }
  turns[0].set_value();
  turns[kThreads].get_future().wait();
  for (auto& thread : threads) thread.join();
  auto failed = std::async(std::launch::async, [] {
    throw std::runtime_error("thrown on a thread, caught on the main one");
    return 0;
  });
  try {
    failed.get();
  } catch (const std::runtime_error& failure) {
    std::cout << "caught " << failure.what() << "\n";
  }

  VKT_UpdatePercentage(100);
  VKT_LogResult(0);
  std::cout << "own line after\n";
  VKT_EndTest(3);
}
