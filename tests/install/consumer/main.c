/* A test executable as its author writes it, in plain C, against the installed package. */
#include <vkt/vkt.h>

int main(int argc, char** argv) {
  VKT_Int64 passes = 0;
  VKT_HandleCommandLineOptions(argc, argv);
  VKT_UpdatePercentage(50);
  VKT_LogString("installed");
  VKT_LogStringDebug();
  /* No catalog lies beside it: the status is VKT_ARGUMENT_NO_CATALOG, 7. */
  VKT_LogResult((int)VKT_GetIntegerArgument("-passes", &passes));
  VKT_EndTest(3);
  return 0; /* not reached */
}
