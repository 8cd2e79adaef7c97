#ifndef VKT_VKT_H
#define VKT_VKT_H

/*
 * vkt-sdk: the support library of a diagnostic test executable.
 *
 * Every call writes exactly one line on standard output, which the parent harness reads.
 * Call VKT_HandleCommandLineOptions first and VKT_EndTest last; VKT_EndTest never returns.
 * Texts are NUL-terminated narrow strings written byte for byte, unescaped; a null pointer
 * is written as an empty text.
 */

#if defined(_WIN32)
#  if defined(VKT_BUILDING_LIBRARY)
#    define VKT_API __declspec(dllexport)
#  else
#    define VKT_API __declspec(dllimport)
#  endif
#  define VKT_CALL __cdecl
#else
#  if defined(VKT_BUILDING_LIBRARY)
#    define VKT_API __attribute__((visibility("default")))
#  else
#    define VKT_API
#  endif
#  define VKT_CALL
#endif

/* A function that never returns, in the form each compiler takes: C++11 and later, MSVC
   (whose __cplusplus stays 199711L unless asked otherwise), GCC and Clang in any C (C89
   -pedantic included), other C11 compilers; nothing elsewhere. */
#if defined(__cplusplus) && __cplusplus >= 201103L
#  define VKT_NORETURN [[noreturn]]
#elif defined(_MSC_VER)
#  define VKT_NORETURN __declspec(noreturn)
#elif defined(__GNUC__) || defined(__clang__)
#  define VKT_NORETURN __attribute__((__noreturn__))
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#  define VKT_NORETURN _Noreturn
#else
#  define VKT_NORETURN
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Writes "EndOfTest", then ends the process through the C runtime's exit() with exitCode,
   so the executable's own exit handlers and static destructors run. Never returns.
   Called again by one of those handlers, it ends at once: _Exit with the first call's code
   after fflush(NULL), so the handlers not yet run and static destructors are skipped.
   Ordinal 1. */
VKT_NORETURN VKT_API void VKT_CALL VKT_EndTest(int exitCode);

/* Reads the command line once at start-up. Answers -help, -description, -version,
   -dictionary and -catalog from "<program>.catalog.xml" and exits 0; reports a missing
   -dev, -quick, -percent or -subtest and exits 1; with -debug=true switches LogMessage
   lines to the -locale language of "<program>.msg". Otherwise returns silently. Ordinal 2. */
VKT_API void VKT_CALL VKT_HandleCommandLineOptions(int argc, char** argv);

/* Writes: LogMessage 7 256 "<errorText>" "" "<additionalText>". Ordinal 3. */
VKT_API void VKT_CALL VKT_LogError(const char* errorText, const char* additionalText);

/* Writes: LogMessage 3 <resultCode as unsigned> "" "" "". Ordinal 4. */
VKT_API void VKT_CALL VKT_LogResult(int resultCode);

/* Writes: LogMessage 3 256 "<text>" "" "". Ordinal 5. */
VKT_API void VKT_CALL VKT_LogString(const char* text);

/* Writes: LogMessage 3 1 "" "" "". Takes no argument; since the caller removes the
   arguments (cdecl), an older caller that still passes a text is served alike. Ordinal 6. */
VKT_API void VKT_CALL VKT_LogStringDebug(void);

/* Writes: UpdatePercentage <percent> (0 to 255, not clamped). Ordinal 7. */
VKT_API void VKT_CALL VKT_UpdatePercentage(unsigned char percent);

/* Checks every -name=value given at start-up against the current test's arguments in
   "<program>.catalog.xml": names no test of the catalog takes (with the nearest known one),
   words not written -name=value, values not of their type or outside a constraint, Required
   arguments absent without a default. Call it after VKT_HandleCommandLineOptions. Returns
   silently when all hold; otherwise writes TestFailed 4101, one LogMessage 8 per violation
   and EndOfTest, and exits 1. A catalog that cannot be read ends the test with 4098, as
   start-up does. Ordinal 8. */
VKT_API void VKT_CALL VKT_CheckArguments(void);

#ifdef __cplusplus
}
#endif

#endif /* VKT_VKT_H */
