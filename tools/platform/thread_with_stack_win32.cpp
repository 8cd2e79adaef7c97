#include "tools/platform/thread_with_stack.h"

#include <process.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <system_error>

#include "platform/windows_include.h"

namespace vkt::tools {
namespace {

unsigned __stdcall runWork(void* work) {
  (*static_cast<const std::function<void()>*>(work))();
  return 0;
}

}  // namespace

// _beginthreadex, not CreateThread, so the C runtime's per-thread state is set up for the
// work. STACK_SIZE_PARAM_IS_A_RESERVATION: without it the size is committed at once.
void runOnThreadWithStack(std::size_t stackBytes, const std::function<void()>& work) {
  const std::uintptr_t thread =
      _beginthreadex(nullptr, static_cast<unsigned>(stackBytes), runWork, const_cast<std::function<void()>*>(&work),
                     STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == 0)
    throw std::system_error(errno, std::generic_category(),
                            "cannot start a thread with a stack of " + std::to_string(stackBytes) + " bytes");
  const HANDLE handle = reinterpret_cast<HANDLE>(thread);
  WaitForSingleObject(handle, INFINITE);
  CloseHandle(handle);
}

}  // namespace vkt::tools
