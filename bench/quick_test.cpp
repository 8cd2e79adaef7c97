// A quick test, as a suite of many short tests has them: it hands its command line to the
// library (which answers -catalog=true from the catalog beside it) and ends at once.
#include "vkt/vkt.h"

int main(int argc, char** argv) {
  VKT_HandleCommandLineOptions(argc, argv);
  VKT_EndTest(0);
}
