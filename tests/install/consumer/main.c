/* A test executable as its author writes it, in plain C, against the installed package. */
#include <vkt/vkt.h>

int main(int argc, char** argv) {
  VKT_HandleCommandLineOptions(argc, argv);
  VKT_UpdatePercentage(50);
  VKT_LogString("installed");
  VKT_LogStringDebug();
  VKT_EndTest(3);
  return 0; /* not reached */
}
