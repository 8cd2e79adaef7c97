#pragma once

#include <string>
#include <vector>

namespace vkt::tools {

// Sets the process up as a tool and returns its arguments, the program first, as UTF-8.
// POSIX: argv as given; SIGXFSZ is ignored, so a file-size limit fails a write with EFBIG
// instead of ending the process. Windows: the arguments are read from the wide command line;
// std::cout and std::cerr write their UTF-8 bytes unchanged (line feeds stay line feeds, the
// same bytes as on POSIX) to a pipe or file, and the characters themselves to a console.
std::vector<std::string> startTool(int argc, char** argv);

}  // namespace vkt::tools
