/* A test written in C, as its users write them: its own lines through stdio between the
   library's (left in the stream's buffer: the library writes them out first), an argument read
   through a getter, which loads the catalog beside it, and the end through the library. */
#include <stdio.h>

#include "vkt/vkt.h"

int main(int argc, char** argv) {
  VKT_UInt64 passes = 0;
  VKT_ArgumentStatus status;
  VKT_HandleCommandLineOptions(argc, argv);
  printf("own line before\n");
  VKT_LogString("after the own line");
  status = VKT_GetUnsignedArgument("-passes", &passes);
  printf("passes: status %d, value %lu\n", (int)status, (unsigned long)passes);
  VKT_UpdatePercentage(50);
  VKT_LogError("pattern mismatch", "0x1000");
  VKT_LogResult(0);
  printf("own line after\n");
  VKT_EndTest(3);
  return 1;
}
