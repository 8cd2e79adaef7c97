#ifndef VKT_VKT_H
#define VKT_VKT_H

/*
 * vkt-sdk: the support library of a diagnostic test executable.
 *
 * Every logging call writes exactly one line on standard output, which the parent harness
 * reads; the argument getters write nothing.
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

#include <stddef.h> /* size_t */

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

/* A 64-bit integer of the header's own, so that C89 and C++98 consumers compiled with
   -pedantic take it: __int64 for Microsoft's compilers, long long marked __extension__ for
   GCC and Clang (g++ in C++98 still warns through __extension__, so the warning is also
   turned off around the two lines), long long elsewhere. */
#if defined(_MSC_VER)
typedef __int64 VKT_Int64;
typedef unsigned __int64 VKT_UInt64;
#elif defined(__GNUC__) || defined(__clang__)
#  pragma GCC diagnostic push
#  pragma GCC diagnostic ignored "-Wlong-long"
__extension__ typedef long long VKT_Int64;
__extension__ typedef unsigned long long VKT_UInt64;
#  pragma GCC diagnostic pop
#else
typedef long long VKT_Int64;
typedef unsigned long long VKT_UInt64;
#endif

/* Reading the current test's arguments.

   An argument is one of the ARGUMENT entries of the test named by -subtest in
   "<program>.catalog.xml", named as the catalog writes it ("-iterations"). Its value is the
   command line's (-iterations=5, as handed to VKT_HandleCommandLineOptions), or else the
   entry's Value, its default. The catalog is read once, by the first getter called; a test
   that calls none never reads it. The getters never end the process and write nothing; on
   any status but VKT_ARGUMENT_GIVEN and VKT_ARGUMENT_DEFAULT they leave the value as it was.
   A null value pointer asks for the status alone. They may be called from any thread.

   What a value must be for each getter is what the catalog's Type words say (in any letter
   case): int, integer, long, short: a signed 64-bit integer; uint, unsigned, ulong: an
   unsigned one; float, double, real, number: a finite number; bool, boolean: true or false;
   string, text: any text. Numbers are decimal, the whole text, without blanks or a plus
   sign, with a point as the decimal mark whatever C locale the test has set; true and false
   are read in any letter case, as the library's own switches are. A getter reads the value
   as it is asked to, whatever the catalog's Type says. */
typedef enum VKT_ArgumentStatus {
  VKT_ARGUMENT_GIVEN = 0,        /* the command line's value */
  VKT_ARGUMENT_DEFAULT = 1,      /* the catalog's Value for the -subtest given */
  VKT_ARGUMENT_ABSENT = 2,       /* not given, and the catalog has no default */
  VKT_ARGUMENT_UNKNOWN = 3,      /* not an argument of this test in the catalog */
  VKT_ARGUMENT_WRONG_TYPE = 4,   /* the value is not of the asked type (a number out of range included) */
  VKT_ARGUMENT_TOO_LONG = 5,     /* text only: the buffer is too small; *length tells the size needed */
  VKT_ARGUMENT_NO_STARTUP = 6,   /* VKT_HandleCommandLineOptions was not called */
  VKT_ARGUMENT_NO_CATALOG = 7    /* the catalog could not be read */
} VKT_ArgumentStatus;

/* The argument as true (1) or false (0) in *value. Ordinal 9. */
VKT_API VKT_ArgumentStatus VKT_CALL VKT_GetBooleanArgument(const char* name, int* value);

/* The argument as a signed 64-bit integer in *value, -9223372036854775808 to
   9223372036854775807. Ordinal 10. */
VKT_API VKT_ArgumentStatus VKT_CALL VKT_GetIntegerArgument(const char* name, VKT_Int64* value);

/* The argument as a finite double in *value ("2.5", "-1e3"). Ordinal 11. */
VKT_API VKT_ArgumentStatus VKT_CALL VKT_GetNumberArgument(const char* name, double* value);

/* The argument as text: copied with its terminating NUL into buffer, which holds size bytes,
   and its length without the NUL in *length. When the text does not fit (size bytes must be
   more than its length), the status is VKT_ARGUMENT_TOO_LONG, *length still tells the text's
   length, and a buffer of *length + 1 bytes takes it: size 0 (with a null buffer) asks the
   length alone. On every status but VKT_ARGUMENT_GIVEN and VKT_ARGUMENT_DEFAULT the buffer
   holds the empty text when size is not 0. length may be null. Ordinal 12. */
VKT_API VKT_ArgumentStatus VKT_CALL VKT_GetTextArgument(const char* name, char* buffer, size_t size,
                                                        size_t* length);

/* The argument as an unsigned 64-bit integer in *value, 0 to 18446744073709551615 (no minus
   sign). Ordinal 13. */
VKT_API VKT_ArgumentStatus VKT_CALL VKT_GetUnsignedArgument(const char* name, VKT_UInt64* value);

#ifdef __cplusplus
}
#endif

#endif /* VKT_VKT_H */
