#include "output/result_lines.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "localization/translated_output.h"
#include "platform/standard_streams.h"

namespace vkt {
namespace {

void appendQuoted(LineBuffer& line, std::string_view text) {
  line += '"';
  line += text;
  line += '"';
}

// Everything up to the tail: the fixed start, which opens the parameter's quotes, then the
// parameter and its closing quote; returns the cursor to `more` bytes of room after them.
// Sized first and written in one pass: at the rate lines can be written, every check and call
// per piece shows in the lines per second.
char* appendPlainHead(LineBuffer& line, const MessageKey& key, std::string_view parameter, std::size_t more) {
  char* out = line.extend(key.plainStart.size + parameter.size() + 1 + more, FixedText::kCapacity);
  std::memcpy(out, key.plainStart.bytes, FixedText::kCapacity);
  out = copyTo(out + key.plainStart.size, parameter);
  *out++ = '"';
  return out;
}

// The code of the call that ended the output: set before its exit() runs the exit handlers,
// read only by a later call one of them makes, on the same thread.
int firstExitCode = 0;

}  // namespace

void writeLogMessage(const MessageKey& key, std::string_view parameter, std::string_view secondText,
                     std::string_view thirdText) {
  if (localization::writeTranslatedLogMessage(key, parameter, secondText, thirdText)) return;
  LineBuffer line;
  copyLogMessageTailTo(appendPlainHead(line, key, parameter, logMessageTailSize(secondText, thirdText)), secondText,
                       thirdText);
  platform::writeStandardOutput(line.view());
}

void writeTestFailed(std::uint32_t code, std::string_view text) {
  FixedText start;
  start.append("TestFailed ");
  start.appendDecimal(code & 0xFFFFu);
  start.append(" ");
  LineBuffer line;
  line += start;
  appendQuoted(line, text);
  line += '\n';
  platform::writeStandardOutput(line.view());
}

void writeUpdatePercentage(unsigned char percent) {
  // "UpdatePercentage 255\n" at the longest: the fixed text holds it, so the line costs no buffer.
  FixedText line;
  line.append("UpdatePercentage ");
  line.appendDecimal(percent);
  line.append("\n");
  platform::writeStandardOutput(line.view());
}

void endTest(int exitCode) {
  if (platform::endStandardOutput("EndOfTest\n")) {
    firstExitCode = exitCode;
    std::exit(exitCode);
  }
  // An exit handler of the first call's exit called again. exit() must not be called twice,
  // and returning would break the promise never to return; what the test wrote to its C
  // streams still goes out.
  std::fflush(nullptr);
  std::_Exit(firstExitCode);
}

}  // namespace vkt
