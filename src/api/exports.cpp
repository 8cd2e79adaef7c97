#include <cstdlib>
#include <exception>
#include <string>

#include "arguments/argument_getters.h"
#include "cmdline/exit_codes.h"
#include "cmdline/startup.h"
#include "output/result_lines.h"
#include "platform/standard_streams.h"
#include "vkt/vkt.h"

namespace {

// An exception that reached an exported function, on standard error.
[[gnu::noinline]] void reportUnexpected(const char* entryPoint, const char* what) noexcept {
  try {
    vkt::platform::writeStandardError(std::string("Unexpected exception in ") + entryPoint + (what ? ": " : "") +
                                      (what ? what : "") + "\n");
  } catch (...) {
  }
}

// No failure may cross an exported function. The only ones left here are out of memory and
// its kin; they are reported on standard error and the test goes on (after start-up, the
// process ends instead). Inlined into each exported function: a line costs no extra call.
template <typename Body>
[[gnu::always_inline]] inline void guarded(const char* entryPoint, Body body) noexcept {
  try {
    body();
  } catch (const std::exception& failure) {
    reportUnexpected(entryPoint, failure.what());
  } catch (...) {
    reportUnexpected(entryPoint, nullptr);
  }
}

// A null text is written as an empty one.
std::string_view textOrEmpty(const char* text) { return text ? std::string_view(text) : std::string_view(); }

// The functions that write a LogMessage or UpdatePercentage line are flattened: with
// link-time optimisation (the optimised builds) the whole way to the write call is then inside
// them. Each call between the test and the write costs a mispredicted return after the system
// call (the kernel refills the return stack buffer on its way out), about 6 ns a level on this
// machine.
constexpr std::int32_t kSubtests = static_cast<std::int32_t>(vkt::MessageCategory::Subtests);
constexpr vkt::MessageKey kErrorKey(static_cast<std::int32_t>(vkt::MessageCategory::DeviceErrors),
                                    vkt::kTextMessageNumber);
constexpr vkt::MessageKey kStringKey(kSubtests, vkt::kTextMessageNumber);
constexpr vkt::MessageKey kDebugKey(kSubtests, vkt::kDebugMessageNumber);

// A getter's failure (out of memory) is reported like any other; the argument then counts as
// one the catalog could not give.
template <typename Getter>
VKT_ArgumentStatus guardedGetter(const char* entryPoint, Getter getter) noexcept {
  VKT_ArgumentStatus status = VKT_ARGUMENT_NO_CATALOG;
  guarded(entryPoint, [&] { status = getter(); });
  return status;
}

}  // namespace

extern "C" {

VKT_API void VKT_CALL VKT_EndTest(int exitCode) {
  guarded("VKT_EndTest", [&] { vkt::endTest(exitCode); });
  // Only a failure, reported above, gets here: the test still ends as it asked.
  std::exit(exitCode);
}

VKT_API void VKT_CALL VKT_HandleCommandLineOptions(int argc, char** argv) {
  bool done = false;
  guarded("VKT_HandleCommandLineOptions", [&] {
    vkt::handleCommandLineOptions(argc, argv);
    done = true;
  });
  // A test must not run after a start-up that did not finish: its parameters went unchecked.
  if (!done) std::exit(vkt::kUnexpectedExit.code);
}

[[gnu::flatten]] VKT_API void VKT_CALL VKT_LogError(const char* errorText, const char* additionalText) {
  guarded("VKT_LogError", [&] {
    vkt::writeLogMessage(kErrorKey, textOrEmpty(errorText), {}, textOrEmpty(additionalText));
  });
}

[[gnu::flatten]] VKT_API void VKT_CALL VKT_LogResult(int resultCode) {
  guarded("VKT_LogResult", [&] {
    vkt::writeLogMessage(vkt::MessageKey(kSubtests, static_cast<std::uint32_t>(resultCode)), {}, {}, {});
  });
}

[[gnu::flatten]] VKT_API void VKT_CALL VKT_LogString(const char* text) {
  guarded("VKT_LogString", [&] {
    vkt::writeLogMessage(kStringKey, textOrEmpty(text), {}, {});
  });
}

[[gnu::flatten]] VKT_API void VKT_CALL VKT_LogStringDebug(void) {
  guarded("VKT_LogStringDebug", [&] {
    vkt::writeLogMessage(kDebugKey, {}, {}, {});
  });
}

[[gnu::flatten]] VKT_API void VKT_CALL VKT_UpdatePercentage(unsigned char percent) {
  guarded("VKT_UpdatePercentage", [&] { vkt::writeUpdatePercentage(percent); });
}

VKT_API VKT_ArgumentStatus VKT_CALL VKT_GetBooleanArgument(const char* name, int* value) {
  return guardedGetter("VKT_GetBooleanArgument", [&] { return vkt::arguments::getBooleanArgument(name, value); });
}

VKT_API VKT_ArgumentStatus VKT_CALL VKT_GetIntegerArgument(const char* name, VKT_Int64* value) {
  return guardedGetter("VKT_GetIntegerArgument", [&] { return vkt::arguments::getIntegerArgument(name, value); });
}

VKT_API VKT_ArgumentStatus VKT_CALL VKT_GetNumberArgument(const char* name, double* value) {
  return guardedGetter("VKT_GetNumberArgument", [&] { return vkt::arguments::getNumberArgument(name, value); });
}

VKT_API VKT_ArgumentStatus VKT_CALL VKT_GetTextArgument(const char* name, char* buffer, size_t size, size_t* length) {
  return guardedGetter("VKT_GetTextArgument",
                       [&] { return vkt::arguments::getTextArgument(name, buffer, size, length); });
}

VKT_API VKT_ArgumentStatus VKT_CALL VKT_GetUnsignedArgument(const char* name, VKT_UInt64* value) {
  return guardedGetter("VKT_GetUnsignedArgument", [&] { return vkt::arguments::getUnsignedArgument(name, value); });
}

}  // extern "C"
