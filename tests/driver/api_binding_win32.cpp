/*
 * Binds the table to the entry points imported by name, then, when VKT_DRIVER_BY_ORDINAL is
 * exactly "1", overwrites each slot with the address exported under its ordinal. A missing ordinal
 * ends the driver with 120, so a half-bound table is never returned.
 */
#include "platform/windows_include.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "api_binding.h"
#include "vkt/vkt.h"

namespace {

template <typename Function>
void byOrdinal(HMODULE library, WORD ordinal, Function& slot) {
  FARPROC address = GetProcAddress(library, MAKEINTRESOURCEA(ordinal));
  if (!address) {
    std::fprintf(stderr, "driver: ordinal %u not exported\n", ordinal);
    std::exit(120);
  }
  // Function is deduced from the slot and the cast is unchecked: an ordinal paired with the wrong
  // field still compiles, then calls through the wrong signature.
  slot = reinterpret_cast<Function>(reinterpret_cast<void*>(address));
}

}  // namespace

ApiBinding bindApi() {
  ApiBinding api{VKT_EndTest,  VKT_HandleCommandLineOptions, VKT_LogError,        VKT_LogResult,
                 VKT_LogString, VKT_LogStringDebug,          VKT_UpdatePercentage,
                 VKT_GetBooleanArgument, VKT_GetIntegerArgument, VKT_GetNumberArgument, VKT_GetTextArgument,
                 VKT_GetUnsignedArgument};
  const char* mode = std::getenv("VKT_DRIVER_BY_ORDINAL");
  if (mode && std::strcmp(mode, "1") == 0) {
    // Finds only a module already in the process, which the by-name imports above ensure, and adds
    // no reference to release.
    HMODULE library = GetModuleHandleA("vkt.dll");
    byOrdinal(library, 1, api.endTest);
    byOrdinal(library, 2, api.handleCommandLineOptions);
    byOrdinal(library, 3, api.logError);
    byOrdinal(library, 4, api.logResult);
    byOrdinal(library, 5, api.logString);
    byOrdinal(library, 6, api.logStringDebug);
    byOrdinal(library, 7, api.updatePercentage);
    byOrdinal(library, 9, api.getBooleanArgument);
    byOrdinal(library, 10, api.getIntegerArgument);
    byOrdinal(library, 11, api.getNumberArgument);
    byOrdinal(library, 12, api.getTextArgument);
    byOrdinal(library, 13, api.getUnsignedArgument);
  }
  return api;
}

void switchStandardOutputToBinary() { _setmode(_fileno(stdout), _O_BINARY); }
