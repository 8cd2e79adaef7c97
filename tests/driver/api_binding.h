#pragma once

#include "vkt/vkt.h"

// The library's entry points as the driver calls them: through the import library by name,
// or (on Windows, with VKT_DRIVER_BY_ORDINAL=1) through GetProcAddress by ordinal.
struct ApiBinding {
  void (*endTest)(int);
  void (*handleCommandLineOptions)(int, char**);
  void (*logError)(const char*, const char*);
  void (*logResult)(int);
  void (*logString)(const char*);
  void (*logStringDebug)(void);
  void (*updatePercentage)(unsigned char);
  VKT_ArgumentStatus (*getBooleanArgument)(const char*, int*);
  VKT_ArgumentStatus (*getIntegerArgument)(const char*, VKT_Int64*);
  VKT_ArgumentStatus (*getNumberArgument)(const char*, double*);
  VKT_ArgumentStatus (*getTextArgument)(const char*, char*, size_t, size_t*);
  VKT_ArgumentStatus (*getUnsignedArgument)(const char*, VKT_UInt64*);
};

ApiBinding bindApi();

// Switches standard output to the platform's binary mode, where line feeds are not turned
// into CR LF; POSIX has no other mode.
void switchStandardOutputToBinary();
