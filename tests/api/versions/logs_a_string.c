/* A program of the seven entry points. */
#include <stdio.h>
#include <vkt/vkt.h>

int main(void) {
  puts("started");
  fflush(stdout);
  VKT_LogString("a string");
  return 0;
}
