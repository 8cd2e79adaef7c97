#pragma once

#include <string_view>

namespace vkt::platform {

// Each call writes the whole text as one line on its stream: what the test itself left in the
// stream's buffer goes first, and no other line (from any thread) gets between the bytes of
// this one, on any kind of descriptor, blocking or not: the stream's turn is held until the
// line's last byte is out, partial writes and waits for a full descriptor included. Standard
// output and standard error take turns independently. Write errors (a closed pipe) are
// ignored: the test goes on and later lines are lost the same way. Once the output has ended
// (endStandardOutput), a call for standard output returns without writing. A call from a
// signal handler that interrupted its own thread inside one of these calls never waits for
// that thread: its line is dropped (POSIX).
void writeStandardOutput(std::string_view text);
void writeStandardError(std::string_view text);

// Writes the last line of standard output, once, for the caller that took the process's end:
// a line another thread has in flight is finished first, no line starts after this call has
// begun, and this one is written last.
void endStandardOutput(std::string_view lastLine);

// The same from a signal handler, without waiting (POSIX; on Windows no handler runs on an
// interrupted thread): no line starts after this call, and the last line is written only when
// no line is in flight and the descriptor takes it at once; otherwise nothing is written, and
// the line in flight, if any, may stay cut. What the test left in the stream's buffer is not
// written.
void endStandardOutputAtOnce(std::string_view lastLine);

}  // namespace vkt::platform
