/*
 * Fills the table with the linked entry points; the initializer is positional, so its order must
 * match ApiBinding's fields.
 */
#include "api_binding.h"

#include "vkt/vkt.h"

ApiBinding bindApi() {
  return {VKT_EndTest,  VKT_HandleCommandLineOptions, VKT_LogError,        VKT_LogResult,
          VKT_LogString, VKT_LogStringDebug,          VKT_UpdatePercentage,
          VKT_GetBooleanArgument, VKT_GetIntegerArgument, VKT_GetNumberArgument, VKT_GetTextArgument,
          VKT_GetUnsignedArgument};
}

void switchStandardOutputToBinary() {}
