/* A program that uses a getter: "started" shows that it got past loading. */
#include <stdio.h>
#include <vkt/vkt.h>

int main(void) {
  VKT_Int64 value = 0;
  puts("started");
  fflush(stdout);
  return (int)VKT_GetIntegerArgument("-count", &value);
}
