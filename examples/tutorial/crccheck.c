/* crccheck: the diagnostic of docs/tutorial.md. Its tests and their arguments are described in
   crccheck.catalog.xml beside it; the library reads the arguments, with the catalog's defaults.

     crccheck -dev=crc0 -quick=false -percent=0 -subtest=buffer -size=4096

   Exit codes: 0 passed, 1 the checksums differ, 2 an argument is not valid. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vkt/vkt.h>

/* Result codes; each is also the number of its message in crccheck.msg. */
enum { RESULT_PASSED = 0, RESULT_MISMATCH = 2, RESULT_INVALID_ARGUMENT = 3 };
enum { EXIT_PASSED = 0, EXIT_MISMATCH = 1, EXIT_INVALID_ARGUMENT = 2 };

static unsigned long crc32(const unsigned char* bytes, size_t count) {
  unsigned long crc = 0xFFFFFFFFul;
  size_t i;
  int bit;
  for (i = 0; i < count; ++i) {
    crc ^= bytes[i];
    for (bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320ul & (0ul - (crc & 1ul)));
  }
  return crc ^ 0xFFFFFFFFul;
}

/* The library gives the command line's value or the catalog's default; anything else (a value
   that is not of the type, an argument the catalog does not list) ends the test here. */
static void need(VKT_ArgumentStatus status, const char* name) {
  if (status == VKT_ARGUMENT_GIVEN || status == VKT_ARGUMENT_DEFAULT) return;
  VKT_LogError("argument not readable", name);
  VKT_LogResult(RESULT_INVALID_ARGUMENT);
  VKT_EndTest(EXIT_INVALID_ARGUMENT);
}

static int knownAnswer(void) {
  static const char digits[] = "123456789";
  VKT_Int64 rounds = 0;
  VKT_Int64 round;
  int failed = 0;
  need(VKT_GetIntegerArgument("-rounds", &rounds), "-rounds");
  for (round = 0; round < rounds; ++round) {
    const unsigned long crc = crc32((const unsigned char*)digits, strlen(digits));
    if (crc != 0xCBF43926ul) {
      char text[64];
      sprintf(text, "round %d gave %08lX", (int)round + 1, crc);
      VKT_LogError(text, "known-answer");
      failed = 1;
    }
    VKT_UpdatePercentage((unsigned char)((round + 1) * 100 / rounds));
  }
  return failed;
}

static int buffer(void) {
  VKT_UInt64 size = 0;
  char pattern[16];
  size_t length = 0;
  double share = 0;
  int verbose = 0;
  unsigned char* original;
  unsigned char* copy;
  size_t compared;
  size_t i;
  int failed;
  need(VKT_GetUnsignedArgument("-size", &size), "-size");
  need(VKT_GetTextArgument("-pattern", pattern, sizeof pattern, &length), "-pattern");
  need(VKT_GetNumberArgument("-share", &share), "-share");
  need(VKT_GetBooleanArgument("-verbose", &verbose), "-verbose");

  original = (unsigned char*)malloc((size_t)size);
  copy = (unsigned char*)malloc((size_t)size);
  if (!original || !copy) {
    VKT_LogError("cannot allocate the buffers", "-size");
    VKT_LogResult(RESULT_INVALID_ARGUMENT);
    VKT_EndTest(EXIT_INVALID_ARGUMENT);
  }
  for (i = 0; i < (size_t)size; ++i) {
    original[i] = (unsigned char)(strcmp(pattern, "zeros") == 0 ? 0x00 : strcmp(pattern, "ones") == 0 ? 0xFF : i);
  }
  if (verbose) VKT_LogString("buffer filled");
  VKT_UpdatePercentage(33);
  memcpy(copy, original, (size_t)size);
  if (verbose) VKT_LogString("buffer copied");
  VKT_UpdatePercentage(66);
  compared = (size_t)((double)size * share);
  if (compared == 0) compared = 1;
  failed = crc32(original, compared) != crc32(copy, compared);
  if (verbose) VKT_LogString("checksums compared");
  VKT_UpdatePercentage(100);
  free(copy);
  free(original);
  return failed;
}

/* The -subtest the harness gave: a parameter of the harness, not an argument of a test, so read
   from the command line, where the last one wins as in the library. */
static const char* subtestOf(int argc, char** argv) {
  const char* name = "";
  int i;
  for (i = 1; i < argc; ++i) {
    if (strncmp(argv[i], "-subtest=", 9) == 0) name = argv[i] + 9;
  }
  return name;
}

int main(int argc, char** argv) {
  const char* subtest;
  int failed;
  /* First: answers -help and the other informational options from the catalog and ends the
     process, or ends it when -dev, -quick, -percent or -subtest is missing. */
  VKT_HandleCommandLineOptions(argc, argv);
  /* Every -name=value given against the catalog: a violation ends the test with its reason. */
  VKT_CheckArguments();

  subtest = subtestOf(argc, argv);
  if (strcmp(subtest, "known-answer") == 0) {
    failed = knownAnswer();
  } else if (strcmp(subtest, "buffer") == 0) {
    failed = buffer();
  } else {
    VKT_LogError("no such test", subtest);
    VKT_LogResult(RESULT_INVALID_ARGUMENT);
    VKT_EndTest(EXIT_INVALID_ARGUMENT);
    return EXIT_INVALID_ARGUMENT;
  }
  VKT_LogResult(failed ? RESULT_MISMATCH : RESULT_PASSED);
  /* Last: writes EndOfTest and ends the process with the exit code. */
  VKT_EndTest(failed ? EXIT_MISMATCH : EXIT_PASSED);
  return EXIT_PASSED;
}
