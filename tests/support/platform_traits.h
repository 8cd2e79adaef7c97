#pragma once

namespace vkt::test {

// What the tests know of the platform they were built for, so that a case picks its
// expectation with an ordinary `if` instead of the preprocessor; one definition per platform.
struct PlatformTraits {
  bool windowsLayer;          // the Win32 layer (registry, MSXML, COM) rather than the POSIX one
  bool exportsByOrdinal;      // the library's functions are also found by their ordinals
  bool narrowTextIsAnsi;      // narrow text is the ANSI code page (1252 in the tests), not UTF-8
  bool fileNamesTakeAnyByte;  // a file name may hold '?' and the like
};

extern const PlatformTraits kPlatform;

}  // namespace vkt::test
