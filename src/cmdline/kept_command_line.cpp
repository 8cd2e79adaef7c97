#include "cmdline/kept_command_line.h"

#include <atomic>

namespace vkt {
namespace {

// Never released: an exit handler may still read it.
std::atomic<const std::vector<std::string>*> kept{nullptr};

}  // namespace

const std::vector<std::string>* keptCommandLine() { return kept.load(std::memory_order_acquire); }

void keepCommandLine(int argc, char** argv) {
  if (kept.load(std::memory_order_relaxed)) return;
  auto* words = new std::vector<std::string>;
  // As the parameter set reads argv: an empty program path when there is none, null
  // elements left out.
  words->emplace_back(argc > 0 && argv[0] ? argv[0] : "");
  for (int i = 1; i < argc; ++i)
    if (argv[i]) words->emplace_back(argv[i]);
  kept.store(words, std::memory_order_release);
}

}  // namespace vkt
