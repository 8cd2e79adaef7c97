// vkt-check: checks a catalog or a message file with the library's own loaders, so a mistake
// shows up on the desk with the same error text the test executable would give.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>
#include <sstream>

#include "catalog/diagnostic_catalog.h"
#include "catalog/diagnostic_catalog_parse_error.h"
#include "tools/check/catalog_lint.h"
#include "tools/common/message_source.h"
#include "tools/common/tool_command_line.h"
#include "tools/common/tool_version.h"
#include "tools/common/whole_file.h"
#include "tools/platform/library_text.h"
#include "tools/platform/tool_process.h"
#include "tools/text/text_utf8.h"

namespace vkt::tools {
namespace {

// Shared by errors, warnings under --werror and --compare differences. It has to stay above 0,
// because run keeps the largest code over its files.
constexpr int kExitProblem = 1;

// Each line gets the indent and a newline, blank lines included, so a last line without a newline
// gains one; empty text stays empty.
std::string indented(const std::string& text, const std::string& indent) {
  std::string out;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) out += indent + line + "\n";
  return out;
}

// Lints first, then loads the file again to print what it holds. Findings go to standard error and
// the summary to standard output. A catalog that loads gets its summary even when the lint found
// errors; the exit code still reports them.
int checkCatalog(const std::string& path, bool warningsAreErrors) {
  const auto messages = lintCatalog(path);
  bool failed = false;
  for (const auto& message : messages) {
    std::cerr << message.format(path) << "\n";
    failed = failed || message.error || warningsAreErrors;
  }
  DiagnosticCatalog catalog;
  try {
    // lintCatalog converts the path itself and so takes it as given; this direct load has to
    // convert it here.
    catalog.loadFromXMLFile(libraryPath(path));
  } catch (const DiagnosticCatalogParseError&) {
    return kExitProblem;  // already reported with its line
  }
  // The catalog's fields are the library's narrow text.
  std::ostringstream out;
  out << "Diagnostic: " << catalog.name << "\n"
      << "Version:    " << catalog.version << "\n"
      << "FileName:   " << catalog.fileName << "\n"
      << "Tests:      " << catalog.tests().size() << "\n";
  for (const auto& test : catalog.tests()) {
    out << "\nTest " << test->name << "\n"
        << "  FileName:    " << test->fileName << "\n"
        << "  Description: " << test->description << "\n"
        << "  Arguments:   " << test->arguments().size() << "\n";
    // The argument lines exactly as the test's own -help shows them.
    std::string usage;
    test->describeArguments(usage);
    out << indented(usage, "    ");
  }
  // The summary is collected and converted in one go, so a catalog that does not load prints no
  // part of it.
  std::cout << fromLibraryText(out.str());
  return failed ? kExitProblem : 0;
}

// Counts "%s" the way the lookup finds it: each non-overlapping occurrence from the start.
std::size_t placeholders(std::u16string_view text) {
  std::size_t count = 0;
  // Stepping by 2 passes the whole match: "%s%s" counts 2. A doubled percent sign is no escape
  // here, so "%%s" counts 1.
  for (std::size_t at = text.find(u"%s"); at != std::u16string::npos; at = text.find(u"%s", at + 2)) ++count;
  return count;
}

std::string numberList(const std::vector<std::uint32_t>& numbers) {
  std::string text;
  for (auto n : numbers) text += (text.empty() ? "" : " ") + std::to_string(n);
  return text;
}

// Without a reference this lists each locale's message count; with one it compares every other
// locale against that section. Findings that make the check fail end it before either, so the
// tables are used only after a parse that passed.
int checkMessages(const std::string& path, const std::string& reference, bool warningsAreErrors) {
  const auto bytes = readWholeFile(path);
  if (!bytes) {
    std::cerr << "vkt-check: cannot open " << path << "\n";
    return kExitProblem;
  }
  // The bytes go through the library's own parser, the one a test's file goes through.
  const auto check = checkMessageFile(*bytes, path);
  for (const auto& finding : check.findings) std::cerr << finding.format(path) << "\n";
  if (check.failed()) return kExitProblem;
  // Failures have returned by now, so any finding left counts as a warning.
  const bool warned = !check.findings.empty();
  const localization::LocaleTables* file = &check.locales;

  // An empty reference means that no comparison was asked for.
  if (reference.empty()) {
    std::cout << "Locales: " << file->size() << "\n";
    for (const auto& [locale, table] : *file)
      std::cout << "  [" << utf8FromUtf16(locale) << "] " << table.size() << " message(s)\n";
    return warned && warningsAreErrors ? kExitProblem : 0;
  }

  // The tables are keyed by UTF-16 locale names, while the option's text is UTF-8.
  const std::u16string wideReference = utf16FromUtf8(reference);
  const auto found = file->find(wideReference);
  if (found == file->end()) {
    std::cerr << "vkt-check: " << path << " has no section [" << reference << "]\n";
    return kExitProblem;
  }
  const auto& base = found->second;
  bool differs = false;
  for (const auto& [locale, table] : *file) {
    if (locale == wideReference) continue;
    const std::string name = utf8FromUtf16(locale);
    // Both directions are checked: with 1 2 3 in the reference and 2 3 4 here, lacking is 1 and
    // extra is 4.
    std::vector<std::uint32_t> lacking, extra;
    for (const auto& entry : base)
      if (!table.count(entry.first)) lacking.push_back(entry.first);
    for (const auto& entry : table)
      if (!base.count(entry.first)) extra.push_back(entry.first);
    bool same = true;
    if (!lacking.empty()) {
      std::cout << name << ": lacks " << numberList(lacking) << " (" << reference << " has them)\n";
      same = false;
    }
    if (!extra.empty()) {
      std::cout << name << ": has " << numberList(extra) << " (" << reference << " lacks them)\n";
      same = false;
    }
    for (const auto& [number, text] : table) {
      const auto other = base.find(number);
      // Already listed as extra above, and there is no reference text to count against.
      if (other == base.end()) continue;
      const std::size_t here = placeholders(text), there = placeholders(other->second);
      if (here != there) {
        std::cout << name << ": message " << number << " has " << here << " \"%s\", " << reference << " has "
                  << there << "\n";
        same = false;
      }
    }
    if (same) std::cout << name << ": matches " << reference << " (" << table.size() << " message(s))\n";
    // Accumulates over the locales, so a later one that matches does not clear an earlier
    // difference.
    differs = differs || !same;
  }
  return differs || (warned && warningsAreErrors) ? kExitProblem : 0;
}

int run(const std::vector<std::string>& arguments) {
  CLI::App app{"Checks catalogs or message files with the library's own loaders and reports each fault as\n"
               "FILE:LINE: error|warning: TEXT on standard error.\n"
               "Exit code: 0 when all is well, 1 on an error (or a warning with --werror) or a difference,\n"
               "119 on an internal error, 120 for bad options.",
               "vkt-check"};
  // The same options everywhere: on Windows too a word starting with "/" is a path.
  app.allow_windows_style_options(false);
  // Exactly one subcommand is parsed, so below, "not catalog" means messages, and both can bind
  // their --werror to the same variable.
  app.require_subcommand(1);
  app.set_version_flag("--version", versionText("vkt-check"));
  std::vector<std::string> catalogPaths, messagesPaths;
  std::string reference;
  bool werror = false;
  auto* catalog = app.add_subcommand("catalog", "Lint a catalog XML file and print its tests and arguments");
  catalog->add_option("FILE", catalogPaths, "The catalogs, e.g. mytest.catalog.xml")->required();
  catalog->add_flag("--werror", werror, "Treat warnings as errors");
  auto* messages = app.add_subcommand("messages", "Check a message file and print its locales and message counts");
  messages->add_option("FILE", messagesPaths, "The message files, e.g. mytest.msg")->required();
  messages->add_flag("--werror", werror, "Treat warnings as errors");
  messages->add_option("--compare", reference,
                       "List, for every other locale, the messages it lacks or adds against this locale and "
                       "each message whose count of %s differs");
  // A returned value ends the run with that exit code before any file is checked.
  if (const auto stop = parseToolArguments(app, arguments)) return *stop;
  // Several files are checked one after the other, each under its name; the exit code is the
  // worst of theirs.
  const auto& paths = catalog->parsed() ? catalogPaths : messagesPaths;
  // A file with a problem does not stop the loop: results 0, 1, 0 give 1.
  int worst = 0;
  for (const auto& path : paths) {
    // Comparing addresses finds the first entry even when the same path is given twice. The flush
    // puts the heading out before the check writes its findings to standard error.
    if (paths.size() > 1) std::cout << (&path == &paths.front() ? "" : "\n") << path << ":\n" << std::flush;
    const int exitCode = catalog->parsed() ? checkCatalog(path, werror) : checkMessages(path, reference, werror);
    worst = std::max(worst, exitCode);
  }
  return worst;
}

}  // namespace
}  // namespace vkt::tools

int main(int argc, char** argv) {
  // startTool is called inside the lambda, so preparing the arguments runs under runGuarded as
  // well.
  const int exitCode = vkt::tools::runGuarded("vkt-check", [&] { return vkt::tools::run(vkt::tools::startTool(argc, argv)); });
  return vkt::tools::finishTool("vkt-check", exitCode, vkt::tools::kExitProblem);
}
