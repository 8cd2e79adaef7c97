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

/* Signal handlers (POSIX). A handler may call VKT_LogError, VKT_LogResult, VKT_LogString,
   VKT_LogStringDebug and VKT_UpdatePercentage with plain lines (no -debug=true) of up to
   about 500 bytes: these use no lock of their own thread and allocate nothing. A longer or a
   translated line allocates, which a handler must not. Such a call never waits for its own
   thread: if the handler interrupted that thread inside one of the library's calls, its line
   is dropped; otherwise it is written whole, after any line in flight. It never puts its
   bytes inside another line. The handler must not interrupt the test's own use of stdout
   (printf and the like), whose buffer the library flushes before its line.
   VKT_EndTest from a handler does not call exit(), which is not safe there: it writes
   "EndOfTest" only when no line is in flight and standard output takes it at once, then
   ends the process with _Exit(exitCode); the test's exit handlers and static destructors do
   not run, and what the test left in its C streams is lost. Otherwise the harness receives
   no EndOfTest, and the last line, the one in flight, may be cut. The library tells that it
   runs in a handler when the thread is inside one of its calls already, or when the
   thread's signal mask blocks a signal whose handler was installed without SA_NODEFER; a
   thread that blocks a handled signal on purpose counts as in a handler too, and a handler
   installed with SA_NODEFER is not seen. On Windows a console control handler runs on a
   thread of its own, and the calls behave as on any thread. */

#ifdef __cplusplus
extern "C" {
#endif

/* Writes "EndOfTest", then ends the process through the C runtime's exit() with exitCode,
   so the executable's own exit handlers and static destructors run. Never returns.
   Called again by one of those handlers, it ends at once: _Exit with the first call's code
   after fflush(NULL), so the handlers not yet run and static destructors are skipped.
   The process ends once: while one thread ends it (here or in start-up's own ending), a
   call on another thread waits for that end and changes nothing. From a signal handler it
   ends at once with _Exit (see "Signal handlers" below). Ordinal 1. */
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
