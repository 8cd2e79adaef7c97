#include "output/result_lines.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "localization/translated_output.h"
#include "platform/process_end.h"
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
  const bool fromSignalHandler = platform::inSignalHandler();
  if (!platform::takeProcessEnd(exitCode)) platform::endAgain(fromSignalHandler);
  if (fromSignalHandler) {
    // exit() is not safe in a signal handler: the process ends at once, without the test's
    // exit handlers and static destructors.
    platform::endStandardOutputAtOnce("EndOfTest\n");
    std::_Exit(exitCode);
  }
  platform::endStandardOutput("EndOfTest\n");
  platform::exitProcess(exitCode);
}

}  // namespace vkt
