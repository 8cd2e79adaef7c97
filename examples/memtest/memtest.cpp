// memtest: a small memory diagnostic written against vkt, the way a diagnostic test
// executable uses it. It fills a buffer with patterns and reads them back; its tests and
// their arguments are described in memtest.catalog.xml beside it.
//
//   memtest -dev=mem0 -quick=false -percent=0 -subtest=walking-ones -size=4096
//
// Exit codes: 0 passed, 1 mismatches found, 2 an argument is not valid, 3 not enough memory.
#include <vkt/vkt.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// Result codes; each is also the number of its message in memtest.msg.
enum Result { kPassed = 0, kMismatch = 2, kInvalidArgument = 3, kNoMemory = 4 };
enum ExitCode { kExitPassed = 0, kExitFailed = 1, kExitInvalidArgument = 2, kExitNoMemory = 3 };

constexpr long long kQuickSizeKiB = 64;     // -quick=true caps the buffer at this size
constexpr int kReportedMismatches = 8;  // more are counted, not each logged

// The harness's own parameters are no test's arguments in the catalog: the test reads them
// from its command line, where start-up has found them. The last occurrence wins, as in the
// library.
const char* harnessParameter(int argc, char** argv, const char* name) {
  const size_t length = std::strlen(name);
  const char* value = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], name, length) == 0 && argv[i][length] == '=') value = argv[i] + length + 1;
  }
  return value ? value : "";
}

bool isTrue(const char* text) {
  std::string lowered(text);
  for (char& c : lowered) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return lowered == "true";
}

[[noreturn]] void invalidArgument(const char* name, const std::string& value) {
  const std::string text = std::string("invalid value for ") + name + ": " + value;
  VKT_LogError(text.c_str(), name);
  VKT_LogResult(kInvalidArgument);
  VKT_EndTest(kExitInvalidArgument);
}

// The test's own arguments, and their defaults, come from the library, which reads both the
// command line and the catalog: the code holds no copy of either.
bool found(VKT_ArgumentStatus status) { return status == VKT_ARGUMENT_GIVEN || status == VKT_ARGUMENT_DEFAULT; }

[[noreturn]] void noValue(const char* name, VKT_ArgumentStatus status) {
  invalidArgument(name, status == VKT_ARGUMENT_NO_CATALOG ? std::string("(the catalog cannot be read)")
                                                          : "(no value: status " + std::to_string(status) + ")");
}

std::string textArgument(const char* name) {
  char text[256];
  const VKT_ArgumentStatus status = VKT_GetTextArgument(name, text, sizeof text, nullptr);
  if (status == VKT_ARGUMENT_TOO_LONG) invalidArgument(name, "longer than " + std::to_string(sizeof text - 1) + " bytes");
  if (!found(status)) noValue(name, status);
  return text;
}

// A value not of the getter's type is refused with its text.
void requireFound(VKT_ArgumentStatus status, const char* name) {
  if (status == VKT_ARGUMENT_WRONG_TYPE) invalidArgument(name, textArgument(name));
  if (!found(status)) noValue(name, status);
}

long long integerArgument(const char* name, long long low, long long high) {
  VKT_Int64 value = 0;
  requireFound(VKT_GetIntegerArgument(name, &value), name);
  if (value < low || value > high) invalidArgument(name, textArgument(name));
  return value;
}

std::uint64_t unsignedArgument(const char* name, std::uint64_t low, std::uint64_t high) {
  VKT_UInt64 value = 0;
  requireFound(VKT_GetUnsignedArgument(name, &value), name);
  if (value < low || value > high) invalidArgument(name, textArgument(name));
  return value;
}

bool booleanArgument(const char* name) {
  int value = 0;
  requireFound(VKT_GetBooleanArgument(name, &value), name);
  return value != 0;
}

// A whole-percent progress report, written only when the percentage moves.
class Progress {
 public:
  explicit Progress(std::uint64_t totalSteps) : total_(totalSteps ? totalSteps : 1) { VKT_UpdatePercentage(0); }
  void advance(std::uint64_t steps) {
    done_ += steps;
    const auto percent = static_cast<unsigned>(done_ * 100 / total_);
    if (percent != last_ && percent <= 100) {
      last_ = percent;
      VKT_UpdatePercentage(static_cast<unsigned char>(percent));
    }
  }

 private:
  std::uint64_t total_;
  std::uint64_t done_ = 0;
  unsigned last_ = 0;
};

struct Buffer {
  volatile std::uint32_t* words;
  size_t count;
};

// Compares every word with what the pattern says it should hold and logs the differences.
class Verifier {
 public:
  template <typename Expected>
  void verify(const Buffer& buffer, const char* pass, Expected expected, Progress& progress) {
    const size_t chunk = buffer.count / 16 + 1;
    for (size_t i = 0; i < buffer.count; ++i) {
      const std::uint32_t want = expected(i);
      const std::uint32_t got = buffer.words[i];
      if (got != want) report(i, want, got, pass);
      if ((i + 1) % chunk == 0) progress.advance(chunk);
    }
    progress.advance(buffer.count % chunk);
  }
  long mismatches() const { return mismatches_; }

 private:
  void report(size_t index, std::uint32_t want, std::uint32_t got, const char* pass) {
    if (++mismatches_ > kReportedMismatches) return;
    char text[128];
    std::snprintf(text, sizeof text, "mismatch at word %zu: wrote 0x%08" PRIx32 ", read 0x%08" PRIx32, index, want,
                  got);
    VKT_LogError(text, pass);
  }
  long mismatches_ = 0;
};

template <typename Pattern>
void fill(const Buffer& buffer, Pattern pattern, Progress& progress) {
  const size_t chunk = buffer.count / 16 + 1;
  for (size_t i = 0; i < buffer.count; ++i) {
    buffer.words[i] = pattern(i);
    if ((i + 1) % chunk == 0) progress.advance(chunk);
  }
  progress.advance(buffer.count % chunk);
}

// -inject=true: a stuck bit in the middle of the buffer, to see what a failing run reports.
void injectFault(const Buffer& buffer, bool inject) {
  if (inject) buffer.words[buffer.count / 2] ^= 0x10u;
}

void walkingOnes(const Buffer& buffer, bool inject, Verifier& verifier) {
  Progress progress(std::uint64_t{32} * 2 * buffer.count);
  for (unsigned bit = 0; bit < 32; ++bit) {
    const std::uint32_t pattern = 1u << bit;
    char pass[32];
    std::snprintf(pass, sizeof pass, "bit %u", bit);
    if (bit % 8 == 0) VKT_LogString((std::string("walking ones: ") + pass + " to " + std::to_string(bit + 7)).c_str());
    fill(buffer, [pattern](size_t) { return pattern; }, progress);
    if (bit == 0) injectFault(buffer, inject);
    verifier.verify(buffer, pass, [pattern](size_t) { return pattern; }, progress);
  }
}

void addressInAddress(const Buffer& buffer, bool inject, bool downwards, Verifier& verifier) {
  Progress progress(std::uint64_t{2} * 2 * buffer.count);
  for (int complement = 0; complement < 2; ++complement) {
    const std::uint32_t mask = complement ? 0xFFFFFFFFu : 0u;
    const size_t last = buffer.count - 1;
    VKT_LogString(complement ? "address in address: complemented" : "address in address");
    // Written in the chosen order; each word holds its own index, so the order is visible.
    const size_t chunk = buffer.count / 16 + 1;
    for (size_t k = 0; k < buffer.count; ++k) {
      const size_t i = downwards ? last - k : k;
      buffer.words[i] = static_cast<std::uint32_t>(i) ^ mask;
      if ((k + 1) % chunk == 0) progress.advance(chunk);
    }
    progress.advance(buffer.count % chunk);
    if (complement == 0) injectFault(buffer, inject);
    verifier.verify(buffer, complement ? "complemented" : "plain",
                    [&](size_t i) { return static_cast<std::uint32_t>(i) ^ mask; }, progress);
  }
}

// xorshift32: the same seed gives the same sequence, so a failure can be repeated.
struct Xorshift {
  std::uint32_t state;
  std::uint32_t next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
};

void randomPatterns(const Buffer& buffer, bool inject, std::uint32_t seed, long passes, Verifier& verifier) {
  Progress progress(static_cast<std::uint64_t>(passes) * 2 * buffer.count);
  for (long pass = 0; pass < passes; ++pass) {
    const std::uint32_t passSeed = seed + static_cast<std::uint32_t>(pass) * 0x9E3779B9u;
    char label[48];
    std::snprintf(label, sizeof label, "pass %ld seed %" PRIu32, pass + 1, passSeed ? passSeed : 1u);
    VKT_LogString((std::string("random: ") + label).c_str());
    Xorshift writer{passSeed ? passSeed : 1u};
    fill(buffer, [&](size_t) { return writer.next(); }, progress);
    if (pass == 0) injectFault(buffer, inject);
    Xorshift reader{passSeed ? passSeed : 1u};
    verifier.verify(buffer, label, [&](size_t) { return reader.next(); }, progress);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // First: answers -help, -description, -version and the like from the catalog and ends the
  // process, or ends it when -dev, -quick, -percent or -subtest is missing.
  VKT_HandleCommandLineOptions(argc, argv);

  const std::string subtest = harnessParameter(argc, argv, "-subtest");
  const char* device = harnessParameter(argc, argv, "-dev");
  const bool quick = isTrue(harnessParameter(argc, argv, "-quick"));
  // Each test's arguments are those of its catalog entry.
  if (subtest != "walking-ones" && subtest != "address" && subtest != "random") invalidArgument("-subtest", subtest);
  long long sizeKiB = integerArgument("-size", 4, 1048576);
  if (quick && sizeKiB > kQuickSizeKiB) sizeKiB = kQuickSizeKiB;
  const bool inject = booleanArgument("-inject");

  const size_t count = static_cast<size_t>(sizeKiB) * 1024 / sizeof(std::uint32_t);
  std::vector<std::uint32_t> storage;
  try {
    storage.resize(count);
  } catch (const std::bad_alloc&) {
    VKT_LogError("cannot allocate the test buffer", std::to_string(sizeKiB).append(" KiB").c_str());
    VKT_LogResult(kNoMemory);
    VKT_EndTest(kExitNoMemory);
  }
  const Buffer buffer{storage.data(), count};
  VKT_LogString(("memtest " + subtest + ": " + std::to_string(sizeKiB) + " KiB on " + device +
                 (quick ? " (quick)" : ""))
                    .c_str());

  Verifier verifier;
  if (subtest == "walking-ones") {
    walkingOnes(buffer, inject, verifier);
  } else if (subtest == "address") {
    const std::string direction = textArgument("-order");
    if (direction != "up" && direction != "down") invalidArgument("-order", direction);
    addressInAddress(buffer, inject, direction == "down", verifier);
  } else {
    const std::uint64_t seed = unsignedArgument("-seed", 1, 4294967295u);
    const long passes = quick ? 1 : static_cast<long>(integerArgument("-passes", 1, 16));
    randomPatterns(buffer, inject, static_cast<std::uint32_t>(seed), passes, verifier);
  }

  if (verifier.mismatches() > 0) {
    VKT_LogString((std::to_string(verifier.mismatches()) + " word(s) differed").c_str());
    VKT_LogResult(kMismatch);
    VKT_EndTest(kExitFailed);
  }
  VKT_LogResult(kPassed);
  // Last: writes EndOfTest and ends the process with the exit code.
  VKT_EndTest(kExitPassed);
}
