#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tools/common/text_encoding.h"
#include "tools/run/report_spool.h"
#include "tools/run/run_report.h"

namespace vkt::tools {

// UTF-8 text as HTML text or attribute value: markup characters as references, control
// characters shown as \xHH (tab and line feed kept), invalid sequences as U+FFFD. A test's text
// can then never become markup or script, in HTML, in SVG or in an attribute.
std::string htmlEscaped(std::string_view utf8);

// A report to look at in a browser: one self-contained page (no network, no file beside it)
// with the counts by verdict, a table of the runs, or for runs of several hosts a hosts x tests
// grid coloured by verdict, and for each run its percent over time as a chart, its messages,
// errors, TestFailed lines, exit code and how it ended; failures first. It reads without
// JavaScript; with it, the verdicts filter and a box searches.
//
// Each run's section goes to a spool file as it is added, so memory holds a few texts per run
// whatever the runs wrote; finish() writes the page whole. A page not finished by then is
// finished by the destructor with the runs it has.
class HtmlReport {
 public:
  // No report when `out` is null: every call does nothing. `title` is UTF-8.
  HtmlReport(std::ostream* out, std::string spoolPath, const TextDecoder& decoder, std::string title);
  ~HtmlReport();
  HtmlReport(const HtmlReport&) = delete;
  HtmlReport& operator=(const HtmlReport&) = delete;

  // False, with the reason, when the spool file cannot be made.
  bool open(std::string& problem);
  // A finished run.
  void add(const RunRecord& record);
  // Writes the page and removes the spool; false when the spool failed.
  bool finish();

 private:
  // What the page's head keeps of a run: short texts, UTF-8.
  struct Entry {
    std::size_t number = 0;  // the order it came in: its section's anchor
    std::string name;
    std::string host;
    Outcome outcome = Outcome::Skipped;
    std::string exitCode;
    double seconds = 0;
    std::string firstError;
    std::optional<ReportSpool::Piece> section;  // none when the spool failed
  };

  std::string section(const RunRecord& record, const FinishedTest& finished, std::size_t number) const;
  std::string head() const;
  std::string overview(const std::vector<const Entry*>& entries) const;
  std::string grid(const std::vector<const Entry*>& entries) const;
  std::string text(const std::string& bytes) const { return htmlEscaped(decoder_.toUtf8(bytes)); }

  std::ostream* out_;
  const TextDecoder& decoder_;
  std::string title_;
  ReportSpool spool_;
  std::vector<Entry> entries_;
  std::string firstStart_;  // the earliest start time
  bool finished_ = false;
};

}  // namespace vkt::tools
