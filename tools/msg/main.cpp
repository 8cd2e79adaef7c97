// vkt-msg: writes a message file (UTF-16LE with its byte-order mark, as the library reads it)
// from a UTF-8 text file, so message files can be edited and kept in version control as UTF-8.
#include <CLI/CLI.hpp>
#include <iostream>

#include "tools/common/message_source.h"
#include "tools/common/tool_command_line.h"
#include "tools/common/tool_version.h"
#include "tools/common/whole_file.h"
#include "tools/platform/atomic_file.h"
#include "tools/platform/tool_process.h"

namespace vkt::tools {
namespace {

constexpr int kExitProblem = 1;

int run(const std::vector<std::string>& arguments) {
  CLI::App app{"Writes a message file (UTF-16LE with byte-order mark) from a UTF-8 text file, after checking it\n"
               "with the library's own parser. Exit code: 0 when written, 1 on an error (the old file is\n"
               "left as it was), 119 on an internal error, 120 for bad options.",
               "vkt-msg"};
  // The same options everywhere: on Windows too a word starting with "/" is a path.
  app.allow_windows_style_options(false);
  std::string input, output;
  bool crlf = false;
  app.add_option("SOURCE", input, "UTF-8 text file")->required();
  app.add_option("OUTPUT", output, "Message file to write, e.g. mytest.msg")->required();
  app.add_flag("--crlf", crlf, "Write every line end as CR LF");
  app.set_version_flag("--version", versionText("vkt-msg"));
  if (const auto stop = parseToolArguments(app, arguments)) return *stop;

  const auto source = readWholeFile(input);
  if (!source) {
    std::cerr << "vkt-msg: cannot read " << input << "\n";
    return kExitProblem;
  }
  std::string bytes;
  try {
    bytes = messageFileFromUtf8(*source, crlf);
  } catch (const MessageSourceError& error) {
    std::cerr << "vkt-msg: " << input << ": " << error.what() << "\n";
    return kExitProblem;
  }
  // Line ends stay where they were, so the parser's lines are the source's lines.
  const auto check = checkMessageFile(bytes, input);
  for (const auto& finding : check.findings) std::cerr << finding.format(input) << "\n";
  if (check.failed()) return kExitProblem;

  try {
    replaceFile(output, bytes);
  } catch (const FileWriteError& error) {
    std::cerr << "vkt-msg: " << error.what() << "\n";
    return kExitProblem;
  }
  return 0;
}

}  // namespace
}  // namespace vkt::tools

int main(int argc, char** argv) {
  const int exitCode = vkt::tools::runGuarded("vkt-msg", [&] { return vkt::tools::run(vkt::tools::startTool(argc, argv)); });
  return vkt::tools::finishTool("vkt-msg", exitCode, vkt::tools::kExitProblem);
}
