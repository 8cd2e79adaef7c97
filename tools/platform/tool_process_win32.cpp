#include "tools/platform/tool_process.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <iostream>
#include <streambuf>
#include <string_view>

#include "platform/windows_include.h"
#include "tools/text/text_utf8.h"
#include <shellapi.h>

namespace vkt::tools {
namespace {

// A console shows UTF-16 characters: the UTF-8 bytes are kept until a flush and then written
// as characters, a sequence cut at the end waiting for its rest.
class ConsoleBuffer : public std::streambuf {
 public:
  explicit ConsoleBuffer(HANDLE console) : console_(console) {}

 protected:
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) pending_ += traits_type::to_char_type(c);
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* text, std::streamsize size) override {
    pending_.append(text, static_cast<std::size_t>(size));
    if (pending_.size() >= 4096) sync();
    return size;
  }
  int sync() override {
    const std::u16string units = takeCompleteUtf8(pending_);
    for (std::size_t written = 0; written < units.size();) {
      DWORD n = 0;
      if (!WriteConsoleW(console_, units.data() + written, static_cast<DWORD>(units.size() - written), &n, nullptr) ||
          n == 0)
        return -1;
      written += n;
    }
    return 0;
  }

 private:
  HANDLE console_;
  std::string pending_;
};

// A stream on a console gets a ConsoleBuffer; on a pipe or file it writes the bytes
// unchanged, without the runtime's LF to CR LF.
void setUp(std::ostream& stream, std::FILE* file, DWORD handleId) {
  const HANDLE handle = GetStdHandle(handleId);
  DWORD mode = 0;
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) {
    std::fflush(file);
    // Never destroyed: the streams flush it while static objects are destroyed at exit.
    stream.rdbuf(new ConsoleBuffer(handle));
    return;
  }
  _setmode(_fileno(file), _O_BINARY);
}

}  // namespace

std::vector<std::string> startTool(int argc, char** argv) {
  setUp(std::cout, stdout, STD_OUTPUT_HANDLE);
  setUp(std::cerr, stderr, STD_ERROR_HANDLE);
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) {
    const std::wstring_view units(wide[i]);
    arguments.push_back(utf8FromUtf16(std::u16string(units.begin(), units.end())));
  }
  LocalFree(wide);
  return arguments;
}

}  // namespace vkt::tools
