/*
 * Runs the call on a new thread inside the multithreaded COM apartment and joins it, so the
 * reference to the call stays valid throughout.
 */
#include "platform/windows_include.h"

#include <objbase.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "apartment.h"

void callInMultithreadedApartment(const std::function<void()>& call) {
  std::thread([&call] {
    const HRESULT status = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // S_FALSE, an apartment already entered, also ends the driver here.
    if (status != S_OK) {
      std::fprintf(stderr, "driver: CoInitializeEx failed with 0x%08lX\n", static_cast<unsigned long>(status));
      std::exit(121);
    }
    call();
    CoUninitialize();
  }).join();
}
