// vkt-msg: writes a message file (UTF-16LE with its byte-order mark, as the library reads it)
// from a UTF-8 text file, so message files can be edited and kept in version control as UTF-8.
#include <CLI/CLI.hpp>
#include <fstream>
#include <iostream>
#include <sstream>

#include "message_source.h"

int main(int argc, char** argv) {
  CLI::App app{"Writes a message file (UTF-16LE with byte-order mark) from a UTF-8 text file.", "vkt-msg"};
  std::string input, output;
  bool crlf = false;
  app.add_option("SOURCE", input, "UTF-8 text file")->required();
  app.add_option("OUTPUT", output, "Message file to write, e.g. mytest.msg")->required();
  app.add_flag("--crlf", crlf, "Write every line end as CR LF");
  CLI11_PARSE(app, argc, argv);

  std::ifstream in(input, std::ios::binary);
  if (!in) {
    std::cerr << "vkt-msg: cannot read " << input << "\n";
    return 1;
  }
  std::ostringstream source;
  source << in.rdbuf();
  std::string bytes;
  try {
    bytes = vkt::tools::messageFileFromUtf8(source.str(), crlf);
  } catch (const vkt::tools::MessageSourceError& error) {
    std::cerr << "vkt-msg: " << input << ": " << error.what() << "\n";
    return 1;
  }
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::cerr << "vkt-msg: cannot write " << output << "\n";
    return 1;
  }
  return 0;
}
