#include "tools/platform/thread_with_stack.h"

#include <pthread.h>

#include <string>
#include <system_error>

namespace vkt::tools {
namespace {

void* runWork(void* work) {
  (*static_cast<const std::function<void()>*>(work))();
  return nullptr;
}

}  // namespace

// The new thread starts with the caller's signal mask, so the signals vkt-run keeps blocked
// stay blocked there too.
void runOnThreadWithStack(std::size_t stackBytes, const std::function<void()>& work) {
  pthread_attr_t attributes;
  int error = pthread_attr_init(&attributes);
  if (error != 0) throw std::system_error(error, std::generic_category(), "pthread_attr_init");
  pthread_t thread;
  error = pthread_attr_setstacksize(&attributes, stackBytes);
  if (error == 0)
    error = pthread_create(&thread, &attributes, runWork, const_cast<std::function<void()>*>(&work));
  pthread_attr_destroy(&attributes);
  if (error != 0)
    throw std::system_error(error, std::generic_category(),
                            "cannot start a thread with a stack of " + std::to_string(stackBytes) + " bytes");
  pthread_join(thread, nullptr);
}

}  // namespace vkt::tools
