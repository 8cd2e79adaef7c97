#pragma once

#include <string_view>

namespace vkt::platform {

// Each call writes the whole text as one line on its stream: what the test itself left in the
// stream's buffer goes first, and no other line (from any thread) gets between the bytes of
// this one, on any kind of descriptor, blocking or not. Standard output and standard error
// take turns independently. Write errors (a closed pipe) are ignored: the test goes on and
// later lines are lost the same way. Once the output has ended (endStandardOutput), a call
// for standard output returns without writing.
void writeStandardOutput(std::string_view text);
void writeStandardError(std::string_view text);

// Writes the last line of standard output: a line another thread has in flight is finished
// first, no line starts after this call has begun, and this one is written last. Returns true
// to the first caller. A later call from the thread that made the first one (an exit handler
// run by its exit) returns false at once; a later call from any other thread never returns,
// so the process ends with the first caller's exit code.
bool endStandardOutput(std::string_view lastLine);

}  // namespace vkt::platform
