#pragma once

namespace vkt {

// The parameters every test run is given, in the order start-up checks them.
inline constexpr const char* kTestParameters[] = {"-dev", "-quick", "-percent", "-subtest"};

// The other names start-up reads: the locale, debug mode and the informational options.
inline constexpr const char* kStartupOptions[] = {"-locale",  "-debug",      "-help",   "-description",
                                                  "-version", "-dictionary", "-catalog"};

}  // namespace vkt
