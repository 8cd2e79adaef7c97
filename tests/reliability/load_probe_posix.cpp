// Loads one message file or catalog in a process of its own and reports what it holds and
// the process's peak resident memory, so that tests can bound what a load costs.
//   vkt_load_probe messages PROGRAM-PATH   (loads PROGRAM-PATH less extension + ".msg")
//   vkt_load_probe catalog CATALOG-PATH
// Prints "locales=N messages=M" or "tests=N arguments=M", or "error=TEXT", then "peak_kb=K".
#include <sys/resource.h>

#include <cstdio>
#include <exception>
#include <string>

#include "catalog/diagnostic_catalog.h"
#include "localization/localization_file.h"
#include "localization/localization_file_error.h"

namespace {

std::string loadMessages(const std::string& programPath) {
  const vkt::localization::LocalizationFile file(programPath);
  std::size_t messages = 0;
  for (const auto& section : file.locales) messages += section.second.size();
  return "locales=" + std::to_string(file.locales.size()) + " messages=" + std::to_string(messages);
}

std::string loadCatalog(const std::string& path) {
  vkt::DiagnosticCatalog catalog;
  catalog.loadFromXMLFile(path);
  std::size_t arguments = 0;
  for (const auto& test : catalog.tests()) arguments += test->arguments().size();
  return "tests=" + std::to_string(catalog.tests().size()) + " arguments=" + std::to_string(arguments);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: vkt_load_probe messages|catalog PATH\n", stderr);
    return 2;
  }
  const std::string kind = argv[1], path = argv[2];
  std::string outcome;
  try {
    outcome = kind == "messages" ? loadMessages(path) : loadCatalog(path);
  } catch (const vkt::VKTException& failure) {
    outcome = "error=" + failure.message;
  } catch (const std::exception& failure) {
    outcome = "error=" + std::string(failure.what());
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%s\npeak_kb=%ld\n", outcome.c_str(), usage.ru_maxrss);
  return 0;
}
