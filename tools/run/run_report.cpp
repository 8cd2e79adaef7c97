/*
 * Turns one run of a test into its verdict, exit code and reports. noteLine and noteError gather
 * the output into a RunRecord as it arrives, finishProtocol adds the problems that show only at
 * the end, and outcome() then derives the verdict from those fields on each call. The text
 * summary, the JSON Lines records and the JUnit report draw on that same record and outcome, so
 * that they agree. For a suite, JunitSpool keeps finished testcases in a spool file and writes the
 * report last, when the counts for its heads are known.
 */
#include "tools/run/run_report.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>

#include "arguments/current_test_check.h"
#include "cmdline/command_line_parameters.h"
#include "cmdline/exit_codes.h"
#include "protocol/message_key.h"
#include "tools/common/tool_version.h"
#include "tools/common/utc_time.h"
#include "tools/run/json_writer.h"
#include "tools/text/text_utf8.h"

namespace vkt::tools {
namespace {

// A test parameter missing, or arguments the test's own check refused: the command line the
// harness gave was wrong, whatever the device.
bool isCommandLineFault(std::uint32_t failureCode) {
  return failureCode == kMissingParameterCode || failureCode == arguments::kArgumentViolationCode;
}

using Json = nlohmann::ordered_json;

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

std::string seconds(double value) {
  // snprintf cuts what does not fit in the buffer instead of running past it. 3.456 becomes "3.46
  // s".
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f s", value);
  return buffer;
}

std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const auto& word : words) {
    if (!text.empty()) text += ' ';
    text += word;
  }
  return text;
}

// A copy of at most `bound` bytes of the text, in a buffer of its own size.
std::string cutText(const std::string& text, std::size_t bound = kKeptTextBytes) { return text.substr(0, bound); }

// A kept event holds at most kKeptTextBytes of each text, in a buffer of that size: a shortened
// string would keep the capacity of the whole line.
Event keptCopy(const Event& e) {
  Event kept = e;
  for (std::string* text : {&kept.line, &kept.parameter, &kept.messageText, &kept.secondText, &kept.thirdText,
                            &kept.failureText, &kept.error})
    if (text->size() > kKeptTextBytes) *text = cutText(*text);
  return kept;
}

bool recordedElsewhere(const RunRecord& record) {
  // An empty recordedOn stands for a run of this platform, so it never counts as recorded
  // elsewhere.
  return !record.recordedOn.empty() && record.recordedOn != recordPlatform();
}

// A crash recorded on the other platform, in that platform's terms: "status 0xC0000005", "signal 11".
std::string recordedTermination(const RunRecord& record) {
  // The code goes through a 32-bit unsigned type first, because widening a negative code directly
  // would fill the upper half of a 64-bit unsigned long with ones. A code held as -1073741819
  // becomes 0xC0000005.
  const auto code = static_cast<unsigned long>(static_cast<std::uint32_t>(record.exit->code));
  char text[32];
  std::snprintf(text, sizeof text, record.recordedOn == "windows" ? "status 0x%08lX" : "signal %lu", code);
  return text;
}

std::string terminationName(const RunRecord& record) {
  // signalName speaks for the platform vkt-run is on, so a number recorded on another one must not
  // be looked up there. The record must have an exit.
  return recordedElsewhere(record) ? recordedTermination(record) : signalName(record.exit->code);
}

}  // namespace

std::string exitDescription(const RunRecord& record) {
  // Without an exit status there are two cases: the program did not start, or it started and no
  // end is known. With one, code 3 gives "3", and an ending by a signal or status gives "none,
  // ended by ..." since there is no exit code to show.
  if (!record.exit) return record.startError.empty() ? "none (the test did not end)" : "none (not started)";
  if (record.exit->exited) return std::to_string(record.exit->code);
  if (recordedElsewhere(record)) return "none, ended by " + recordedTermination(record);
  return "none, ended by " + terminationText(record.exit->code);
}

namespace {

void label(std::ostream& out, const char* name, const std::string& value) {
  std::string padded = std::string(name) + ":";
  // Values start in column 18, and a name too long for that still gets one blank: "progress:" is
  // padded from 9 to 17 characters, while "ended by vkt-run:" has 17 already and grows to 18.
  padded.resize(std::max<std::size_t>(17, padded.size() + 1), ' ');
  out << padded << value << '\n';
}

// Text for XML 1.0, which cannot carry most control characters, U+FFFE and U+FFFF at all,
// and in an attribute turns line ends and tabs into blanks unless they are references.
std::string xmlEscaped(const std::string& utf8, bool attribute) {
  return rewriteUtf8(utf8, [attribute](std::string& out, char32_t c, std::string_view sequence) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\t': out += attribute ? "&#9;" : "\t"; break;
      case '\n': out += attribute ? "&#10;" : "\n"; break;
      // Written as a reference in element text too, because an XML parser turns a bare carriage
      // return into a line feed.
      case '\r': out += "&#13;"; break;
      default:
        // U+FFFD takes the place of a character that XML cannot hold, so one stray control byte in
        // a test's output does not make the whole report unreadable. Other characters keep their
        // own bytes.
        if (c < 0x20 || c == 0xFFFE || c == 0xFFFF) appendUtf8(out, 0xFFFD);
        else out.append(sequence);
    }
  });
}

bool isErrorEvent(const Event& e) {
  // There are two ways to be an error: the role that the message itself gives, or, for a
  // translated line, the device error category.
  const bool deviceError = e.category == static_cast<std::int32_t>(MessageCategory::DeviceErrors);
  return e.kind == EventKind::LogMessage &&
         (logMessageRole(e) == LogMessageRole::Error || (e.translated && deviceError));
}

std::string errorTextOf(const Event& e) {
  if (e.kind == EventKind::TestFailed) return e.failureText;
  // The two forms of a LogMessage line keep their main text in different fields: a translated one
  // in messageText, a plain one in parameter.
  return e.translated ? e.messageText : e.parameter;
}

// Kept problems in line order; the problems of the whole run last.
std::vector<const ProtocolProblem*> problemsInOrder(const RunRecord& record) {
  auto problems = record.protocolProblems.kept();
  std::stable_sort(problems.begin(), problems.end(), [](const ProtocolProblem* a, const ProtocolProblem* b) {
    const auto key = [](std::size_t line) { return line ? line : SIZE_MAX; };
    return key(a->lineNumber) < key(b->lineNumber);
  });
  return problems;
}

std::string problemText(const ProtocolProblem& p) {
  return (p.lineNumber ? "line " + std::to_string(p.lineNumber) + ": " : std::string()) + p.text;
}

// What JUnit's failure or error element says in its message.
std::string headline(const RunRecord& record) {
  // The cases that return here have a reason of their own that says more than the test's texts.
  // The others go on to the first protocol problem, the first error text and finally the exit
  // code, so the result is never empty.
  switch (record.outcome()) {
    case Outcome::Refused: {
      // The first real violation is the reason; findings that are only notes are passed over. With
      // no violation, what is left as the cause is a catalog that could not be loaded.
      for (const auto& f : record.argumentFindings)
        if (f.violation) return "refused by --strict: " + f.describe();
      return "refused by --strict: catalog not loaded: " + record.catalogError;
    }
    case Outcome::Interrupted: return "interrupted: " + signalName(record.interruptedBy) + " to vkt-run";
    case Outcome::CouldNotStart: return "could not start: " + record.startError;
    case Outcome::TimedOut: return "timed out: still running after " + seconds(record.timeLimit);
    case Outcome::Stalled: return "stalled: no line for " + seconds(record.timeLimit);
    // The outcome Crashed is given only when an exit status is there, which terminationName needs.
    case Outcome::Crashed: return "crashed: " + terminationName(record);
    case Outcome::ParameterMissing: return "error: " + record.commandLineFault + " (the harness's command line)";
    default: break;
  }
  // The problem that decided the verdict comes before any error text the test wrote.
  if (record.outcome() == Outcome::ProtocolError) {
    const auto problems = problemsInOrder(record);
    if (!problems.empty()) return "protocol error: " + problemText(*problems.front());
  }
  if (!record.firstErrorText.empty()) return record.firstErrorText;
  return "exit code " + exitDescription(record);
}

}  // namespace

const Event& RunRecord::noteLine(const SplitLine& split, double seconds) {
  // Raised before the line is parsed, so line numbers start at 1 and 0 is free to mean "no line"
  // in fields such as endOfTestLine.
  ++lines;
  // A cut line is not parsed, since its missing rest could change its meaning. Its event is built
  // by hand from the line number, the first bytes and an error with the full length.
  if (split.cut()) {
    ++cutLines;
    lastEvent_ = Event();
    lastEvent_.lineNumber = lines;
    lastEvent_.line = cutText(split.bytes);
    lastEvent_.error = "line of " + std::to_string(split.length) + " bytes, longer than " +
                       std::to_string(kMaxLineBytes) + ": cut";
  } else {
    lastEvent_ = parseLine(split.bytes, lines);
  }
  const Event& e = lastEvent_;
  output.add(cutText(e.line));
  // This test comes before the others, so that each line after EndOfTest is one problem, whatever
  // it holds; a second EndOfTest line is reported too and does not move endOfTestLine. The line is
  // still counted and kept as an event below.
  if (endOfTestLine) {
    protocolProblems.add({e.lineNumber, "output after EndOfTest (line " + std::to_string(endOfTestLine) +
                                            "): " + quoted(cutText(e.line))});
  } else if (e.kind == EventKind::ProtocolError) {
    protocolProblems.add({e.lineNumber, e.error + ": " + quoted(cutText(e.line))});
  } else if (e.kind == EventKind::EndOfTest) {
    endOfTestLine = e.lineNumber;
  }
  if (e.kind == EventKind::UpdatePercentage) {
    lastPercent = e.percent;
    percentTimeline.add(seconds, e.percent);
  }
  // Only the first line number is stored; finishProtocol uses it to find a failure that came with
  // exit code 0.
  if (e.kind == EventKind::TestFailed && !firstTestFailedLine) firstTestFailedLine = e.lineNumber;
  if (e.kind == EventKind::TestFailed && isCommandLineFault(e.failureCode) && commandLineFault.empty())
    commandLineFault = cutText(e.failureText);
  // Counts error messages but not TestFailed lines: logErrors is what --fail-on-error looks at,
  // and a failed test shows itself in other ways.
  if (isErrorEvent(e)) ++logErrors;
  // The earliest TestFailed or error line wins, as a later one is often a result of it. A line
  // with an empty text leaves the field empty, so the next one can still fill it.
  if (firstErrorText.empty() && (e.kind == EventKind::TestFailed || isErrorEvent(e)))
    firstErrorText = cutText(errorTextOf(e));
  // The events are kept by kind, with the kind's value as the index. The copy is shortened,
  // whereas the event that is returned still has its whole texts.
  events[static_cast<std::size_t>(e.kind)].add(keptCopy(e));
  // The reference is to lastEvent_, which the next call overwrites, so a caller must be done with
  // it before then.
  return e;
}

void RunRecord::noteError(std::string_view bytes) {
  errorBytes += bytes.size();
  // The head grows until it is full and then stays as it is, while the tail below moves on with
  // each call. For short output both hold the same bytes.
  if (errorHead.size() < kKeptErrorBytes) errorHead.append(bytes.substr(0, kKeptErrorBytes - errorHead.size()));
  if (bytes.size() >= kKeptErrorTailBytes) {
    errorTail.assign(bytes.substr(bytes.size() - kKeptErrorTailBytes));
  } else {
    // Despite its name this is the total of old and new bytes. If the limit were 10, 8 kept bytes
    // and 5 new ones would give 13, so the 3 oldest are erased before the new ones are added.
    const std::size_t excess = errorTail.size() + bytes.size();
    if (excess > kKeptErrorTailBytes) errorTail.erase(0, excess - kKeptErrorTailBytes);
    errorTail.append(bytes);
  }
}

void RunRecord::finishProtocol() {
  // A test that gave an informational answer or did not run at all owes no EndOfTest line, so
  // nothing is checked. For the others this must be called once, after the output and the exit
  // status are in: a second call would add the same problems again.
  if (!informationalOption.empty() || !startError.empty() || launchRefused || !skipReason.empty()) return;
  if (!endOfTestLine) protocolProblems.add({0, "no EndOfTest line"});
  // A crash or a non-zero code already says that the test failed; only a clean exit with code 0
  // contradicts the TestFailed line.
  if (firstTestFailedLine && exit && exit->exited && exit->code == 0)
    protocolProblems.add({firstTestFailedLine, "exit code 0 after a TestFailed line (line " +
                                                   std::to_string(firstTestFailedLine) + ")"});
  if (unterminatedLine)
    protocolProblems.add({unterminatedLine,
                          "output ends inside line " + std::to_string(unterminatedLine) + " (no line end)"});
}

std::size_t RunRecord::argumentViolations() const {
  std::size_t count = 0;
  for (const auto& f : argumentFindings) count += f.violation ? 1 : 0;
  return count;
}

Outcome RunRecord::outcome() const {
  // The order of these tests is the order of precedence, and what happened before or to the run
  // comes before what the test said. A run that was interrupted and whose process died by a signal
  // is therefore "interrupted", not "crashed".
  if (launchRefused) return Outcome::Refused;
  if (!skipReason.empty()) return Outcome::Skipped;
  if (interruptedBy) return Outcome::Interrupted;
  if (!startError.empty()) return Outcome::CouldNotStart;
  if (endedBy == "timeout") return Outcome::TimedOut;
  if (endedBy == "stall") return Outcome::Stalled;
  // Must come before the tests of the code: for a run that did not exit by itself, the number is a
  // signal or status and not an exit code.
  if (exit && !exit->exited) return Outcome::Crashed;
  // The harness left out a parameter every test needs: its command line's fault, not the device's.
  if (exit && exit->code != 0 && !commandLineFault.empty()) return Outcome::ParameterMissing;
  if (exit && exit->code != 0) return Outcome::Failed;
  // Reached only with exit code 0 or with no exit at all, so a non-zero code always outranks
  // protocol errors. An informational answer does not follow the line protocol and is not judged
  // by it.
  if (informationalOption.empty() && protocolProblems.total() > 0) return Outcome::ProtocolError;
  if (!exit) return Outcome::ProtocolError;
  // Last of the failures: everything else about the run was in order, and only the option turns
  // the error lines into one.
  if (failOnError && logErrors > 0) return Outcome::ErrorReported;
  return informationalOption.empty() ? Outcome::Passed : Outcome::Answered;
}

std::string RunRecord::verdict() const { return verdictName(outcome()); }

std::string verdictName(Outcome outcome) {
  switch (outcome) {
    case Outcome::Refused: return "refused";
    case Outcome::Interrupted: return "interrupted";
    case Outcome::CouldNotStart: return "could not start";
    case Outcome::TimedOut: return "timed out";
    case Outcome::Stalled: return "stalled";
    case Outcome::Crashed: return "crashed";
    case Outcome::ParameterMissing: return "error";
    case Outcome::Failed: return "failed";
    case Outcome::ProtocolError: return "protocol error";
    case Outcome::ErrorReported: return "error reported";
    case Outcome::Answered: return "answered";
    case Outcome::Passed: return "passed";
    case Outcome::Skipped: return "skipped";
  }
  // Reached only by a value outside the enumeration; the switch has no default, so that a compiler
  // can warn when a new outcome is not handled.
  return "failed";
}

int RunRecord::exitCode() const {
  switch (outcome()) {
    case Outcome::Refused: return kExitArgumentsRefused;
    // The usual shell convention: signal 2 gives 130.
    case Outcome::Interrupted: return 128 + interruptedBy;
    case Outcome::CouldNotStart: return kExitCannotStart;
    case Outcome::ParameterMissing: return kExitParameterMissing;
    case Outcome::TimedOut:
    case Outcome::Stalled: return kExitTimedOut;
    case Outcome::Crashed:
    // Both outcomes are given only when an exit status is there, so the dereference holds.
    // recordedOn lets a code from the other platform be turned into one that fits here.
    case Outcome::Failed: return exitCodeHere(*exit, recordedOn);
    case Outcome::ProtocolError: return kExitProtocolError;
    case Outcome::ErrorReported: return kExitErrorReported;
    case Outcome::Answered:
    case Outcome::Passed:
    case Outcome::Skipped: return 0;
  }
  return kExitProtocolError;
}

std::string exitCodeTable() {
  // The rows for a test's verdicts follow the order of the tests in outcome(), apart from skipped,
  // so a change in one place needs the same change in the other. The help prints this text as its
  // footer.
  return "Exit code and verdict, the first row that applies:\n"
         "  119      internal error: vkt-run failed itself; the test's group was ended\n"
         "  120      usage error: bad option or value, a report that cannot be written; nothing ran\n"
         "           (or, for a run that would exit 0: a report or vkt-run's own output was lost)\n"
         "  121      refused: --check-args --strict found a violation; the test did not start\n"
         "  128+N    interrupted: " + endingSignalsText() + "\n"
         "  125      could not start: the program was not found or not executable, or it\n"
         "           could not be loaded before its first line (a DLL it needs missing)\n"
         "  124      timed out / stalled: --timeout or --stall ended the test\n"
         + crashRowsText() +
         "  118      error: the test said a test parameter (-dev, ...) was missing: the\n"
         "           command line's fault, not the device's\n"
         "  N        failed: the test's own non-zero exit code, also with protocol errors\n"
         "  122      protocol error: the test broke the line protocol and exited 0\n"
         "  123      error reported: --fail-on-error and a LogError line with exit code 0\n"
         "  117      no test selected: --all ran no test, without --allow-empty\n"
         "  0        passed, answered (an informational option), skipped (a suite's test)\n"
         "A suite exits with the code of its first test in the highest row.\n";
}

int exitCodeHere(const ExitStatus& status, const std::string& platform) {
  // A status of this platform takes the normal way; the rest of the function is for a run recorded
  // on another one.
  if (platform.empty() || platform == recordPlatform()) return conventionalExitCode(status);
  if (status.exited && status.code == 0) return 0;
  // For a posix run ended by a signal, 128 is added, so signal 11 gives 139. An ending recorded on
  // another platform keeps its number as it is.
  const std::uint32_t code = platform == "posix" && !status.exited ? 128u + static_cast<std::uint32_t>(status.code)
                                                                    : static_cast<std::uint32_t>(status.code);
  if (code != 0 && code <= 0xFF) return static_cast<int>(code);
  // Only one byte is left for the exit code, so the low byte is taken: 0xC0000005 gives 5. When
  // that byte is 0, as for code 256, the result is 1, because a failure must not turn into
  // success.
  return (code & 0xFF) ? static_cast<int>(code & 0xFF) : 1;
}

const FinishedTest* decisiveTest(const std::vector<FinishedTest>& tests) {
  // The outcomes are ordered with the gravest first, so the smallest one decides. The comparison
  // is strict, so among equals the first test in the list stays; an empty list gives null.
  const FinishedTest* decisive = nullptr;
  for (const FinishedTest& test : tests)
    if (!decisive || test.outcome < decisive->outcome) decisive = &test;
  return decisive;
}

int suiteExitCode(const std::vector<FinishedTest>& tests) {
  const FinishedTest* decisive = decisiveTest(tests);
  // With no test there is nothing that failed, hence 0; a caller that sees an empty selection as
  // an error must test for it itself.
  return decisive ? decisive->exitCode : 0;
}

std::string describeEvent(const Event& e) {
  std::string text;
  switch (e.kind) {
    case EventKind::LogMessage: {
      const LogMessageRole role = logMessageRole(e);
      // A translated line is described by its category and text before its role is looked at; the
      // roles below are for the plain form.
      if (e.translated) {
        text = e.categoryName + ": " + e.messageText;
        if (!e.secondText.empty() || !e.thirdText.empty()) text += " " + quoted(e.secondText) + " " + quoted(e.thirdText);
      } else if (role == LogMessageRole::Result) {
        text = "result " + std::to_string(e.messageNumber);
      } else if (role == LogMessageRole::String) {
        text = "string " + quoted(e.parameter);
      } else if (role == LogMessageRole::Error) {
        text = "error  " + quoted(e.parameter);
        if (!e.thirdText.empty()) text += " " + quoted(e.thirdText);
      } else if (role == LogMessageRole::Debug) {
        text = "debug";
      } else {
        text = "message " + std::to_string(e.category) + " (" + e.categoryName + ") " + std::to_string(e.messageNumber) +
               " " + quoted(e.parameter) + " " + quoted(e.secondText) + " " + quoted(e.thirdText);
      }
      // Said in the text itself, because the texts shown are then only one of the possible ways to
      // split the line.
      if (e.ambiguous) text += "  [quotes inside a text: more than one reading fits]";
      break;
    }
    case EventKind::TestFailed: text = "TestFailed " + std::to_string(e.failureCode) + " " + quoted(e.failureText); break;
    case EventKind::UpdatePercentage: text = "UpdatePercentage " + std::to_string(e.percent); break;
    case EventKind::EndOfTest: text = "EndOfTest"; break;
    case EventKind::ProtocolError: text = e.error + ": " + quoted(e.line); break;
  }
  return text;
}

void writeSummary(std::ostream& out, const RunRecord& record, const TextStyle& style) {
  out << "vkt-run: " << style.shown(joined(record.command)) << '\n';
  if (!record.replayOf.empty()) label(out, "replay of", style.shown(record.replayOf));
  if (!record.programNote.empty()) label(out, "program", style.shown(record.program) + " (" + record.programNote + ")");
  if (!record.catalogError.empty()) out << "argument check:  catalog not loaded: " << style.shown(record.catalogError) << '\n';
  if (!record.argumentFindings.empty()) {
    label(out, "argument check", std::to_string(record.argumentViolations()) + " violation(s)");
    for (const auto& f : record.argumentFindings)
      out << "  " << (f.violation ? "" : "note: ") << style.shown(f.describe()) << '\n';
  }
  // Tells a run that started from one that did not, so that the summary does not report a missing
  // EndOfTest or progress for a test that had no chance to write any.
  const bool ran = record.startError.empty() && !record.launchRefused && record.skipReason.empty();
  if (!record.informationalOption.empty()) {
    label(out, "informational", record.informationalOption + " (the answer is above)");
  } else if (ran) {
    const auto& messages = record.events[static_cast<std::size_t>(EventKind::LogMessage)];
    const auto& failures = record.events[static_cast<std::size_t>(EventKind::TestFailed)];
    // LogMessage and TestFailed events are kept in separate lists, so they are joined and sorted
    // by line number to show the output in the order in which it came. The lists hold pointers
    // into the record, which must stay unchanged meanwhile.
    auto shownEvents = messages.kept();
    const auto failureEvents = failures.kept();
    shownEvents.insert(shownEvents.end(), failureEvents.begin(), failureEvents.end());
    std::sort(shownEvents.begin(), shownEvents.end(),
              [](const Event* a, const Event* b) { return a->lineNumber < b->lineNumber; });
    for (const Event* e : shownEvents) out << "  line " << e->lineNumber << ": " << style.shown(describeEvent(*e)) << '\n';
    if (messages.omitted() + failures.omitted() > 0)
      out << "  ... " << messages.omitted() << " LogMessage and " << failures.omitted()
          << " TestFailed line(s) not shown: the first and last " << kKeptPerKind << " of each kind are\n";
    // noteLine stores the last percentage together with the event, so with a count above 0
    // lastPercent has a value and can be dereferenced.
    const std::size_t updates = record.count(EventKind::UpdatePercentage);
    label(out, "progress", updates == 0 ? std::string("no UpdatePercentage line")
                                        : std::to_string(updates) + " update(s), last " +
                                              std::to_string(*record.lastPercent) + "%");
    std::string failed;
    for (const Event* e : failureEvents) failed += (failed.empty() ? "" : ", ") + std::string("line ") + std::to_string(e->lineNumber);
    if (failures.omitted() > 0) failed += " (" + std::to_string(failures.total()) + " in all)";
    label(out, "TestFailed", failed.empty() ? "none" : failed);
    label(out, "EndOfTest", record.endOfTestLine ? "line " + std::to_string(record.endOfTestLine) : "not received");
  }
  if (!record.skipReason.empty()) label(out, "skipped", style.shown(record.skipReason));
  if (!record.startError.empty()) label(out, "not started", style.shown(record.startError));
  if (record.interruptedBy)
    label(out, "interrupted", signalName(record.interruptedBy) + " to vkt-run: the test's process group was ended");
  if (!record.endedBy.empty()) {
    label(out, "ended by vkt-run", record.endedBy == "timeout"
                                       ? "timeout: still running after " + seconds(record.timeLimit)
                                       : "stall: no line for " + seconds(record.timeLimit));
  }
  if (record.groupLeftovers) label(out, "left running", "processes of the test's group outlived it and were ended");
  // A test that was refused or skipped had no process, so it gets neither an exit code nor a run
  // time.
  if (!record.launchRefused && record.skipReason.empty()) {
    label(out, "exit code", exitDescription(record));
    label(out, "run time", seconds(record.runSeconds));
  }
  if (record.informationalOption.empty() && ran) {
    const auto& problems = record.protocolProblems;
    if (problems.total() == 0) {
      label(out, "protocol errors", "none");
    } else {
      label(out, "protocol errors", std::to_string(problems.total()));
      for (const ProtocolProblem* p : problemsInOrder(record)) out << "  " << style.shown(problemText(*p)) << '\n';
      if (problems.omitted() > 0)
        out << "  ... " << problems.omitted() << " more not shown: the first and last " << kKeptPerKind << " are\n";
    }
  }
  label(out, "verdict", style.verdict(record.verdict()));
}

FinishedTest FinishedTest::of(const RunRecord& record) {
  FinishedTest test;
  test.name = cutText(record.name, kSummaryTextBytes);
  test.outcome = record.outcome();
  test.exitCode = record.exitCode();
  test.runSeconds = record.runSeconds;
  if (record.exit && record.exit->exited) test.testExitCode = record.exit->code;
  // The outcomes before Answered are the failures, so this one comparison relies on the order of
  // the enumeration. Answered, passed and skipped tests get no error text.
  if (test.outcome < Outcome::Answered) test.firstError = cutText(headline(record), kSummaryTextBytes);
  test.skipReason = cutText(record.skipReason, kSummaryTextBytes);
  const std::string verdict = verdictName(test.outcome);
  std::string detail;
  switch (test.outcome) {
    case Outcome::Passed:
    case Outcome::Answered: break;
    case Outcome::Skipped: detail = ": " + record.skipReason; break;
    case Outcome::Failed:
      detail = " (exit code " + std::to_string(record.exit->code) + ")";
      if (!record.firstErrorText.empty()) detail += ": " + record.firstErrorText;
      break;
    case Outcome::ProtocolError: {
      const auto problems = problemsInOrder(record);
      if (!problems.empty()) detail = ": " + problemText(*problems.front());
      break;
    }
    default: {
      std::string text = headline(record);
      // The verdict is printed in front of the detail, so its copy at the start of the headline is
      // removed: "timed out: still running after 5.00 s" leaves the part from "still" on. A
      // headline that goes on differently, such as "refused by --strict: ...", stays whole.
      if (text.rfind(verdict + ": ", 0) == 0) text.erase(0, verdict.size() + 2);
      detail = ": " + text;
    }
  }
  test.detail = cutText(detail, kSummaryTextBytes);
  return test;
}

void writeSuiteLine(std::ostream& out, const FinishedTest& test, const TextStyle& style) {
  // The parts other than the verdict go through shown, while the verdict gets its own styling. A
  // skipped test has no time to show.
  std::string rest = test.detail;
  if (test.outcome != Outcome::Skipped) rest += "  [" + seconds(test.runSeconds) + "]";
  out << style.shown("  " + test.name + ": ") << style.verdict(verdictName(test.outcome)) << style.shown(rest) << '\n';
}

void JsonLines::start(const RunRecord& record) {
  // No stream means that no such report was asked for; each method that writes begins with this
  // test, so callers need not ask.
  if (!out_) return;
  Json j;
  j["type"] = "start";
  if (!test_.empty()) j["test"] = test_;
  j["reportFormat"] = kReportFormat;
  j["startTime"] = record.startTime;
  j["host"] = decoder_.toUtf8(record.host);
  // A run read back from a record keeps the platform it was recorded on; only a live run, with an
  // empty recordedOn, gets this one.
  j["platform"] = record.recordedOn.empty() ? recordPlatform() : record.recordedOn;
  j["vktRunVersion"] = projectVersion();
  if (!record.label.empty()) j["label"] = decoder_.toUtf8(record.label);
  if (!record.shard.empty()) j["shard"] = record.shard;
  if (!record.device.empty()) j["device"] = decoder_.toUtf8(record.device);
  j["command"] = Json::array();
  for (const auto& word : record.command) j["command"].push_back(decoder_.toUtf8(word));
  j["program"] = decoder_.toUtf8(record.program);
  if (!record.programNote.empty()) j["programNote"] = record.programNote;
  j["subtest"] = decoder_.toUtf8(record.subtest);
  if (!record.informationalOption.empty()) j["informational"] = record.informationalOption;
  *out_ << j.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
  // These records come after the start record, since the first record has to carry the
  // reportFormat that a reader looks for.
  if (!record.catalogError.empty())
    *out_ << Json{{"type", "catalog-error"}, {"error", decoder_.toUtf8(record.catalogError)}}.dump() << '\n';
  for (const auto& f : record.argumentFindings) {
    *out_ << Json{{"type", "argument-check"},
                  {"argument", decoder_.toUtf8(f.argument)},
                  {"given", f.given},
                  {"value", decoder_.toUtf8(f.value)},
                  {"violation", f.violation},
                  {"problem", decoder_.toUtf8(f.problem)}}
                 .dump()
          << '\n';
  }
}

namespace {

// The buffers of the record being written, one for every report: a run writes its reports a
// record at a time, and a suite keeps each test's JsonLines to its end.
thread_local JsonRecord jsonRecord;
thread_local std::string decodedText;  // a text decoded to UTF-8, when that is not its bytes

}  // namespace

void JsonLines::event(const Event& e, std::size_t lineBytes, double seconds) {
  if (!out_) return;
  const auto text = [this](std::string_view name, const std::string& bytes) {
    // The decoded text may lie in decodedText, which the next decoding overwrites, so each one
    // goes into the record at once. The span returned tells where it was put.
    return jsonRecord.text(name, bytes.empty() ? std::string_view() : decoder_.toUtf8(bytes, decodedText));
  };
  // Lines arrive in large numbers, so the record is built in a shared buffer instead of a Json
  // object as in start and summary. The buffer belongs to the thread, and a record must be ended
  // and written before the next one begins.
  jsonRecord.begin();
  jsonRecord.keyword("type", "event");
  if (!test_.empty()) jsonRecord.text("test", test_);
  jsonRecord.unsignedNumber("line", e.lineNumber);
  jsonRecord.seconds("seconds", seconds);
  jsonRecord.keyword("kind", eventKindName(e.kind));
  switch (e.kind) {
    case EventKind::LogMessage: {
      jsonRecord.keyword("form", e.translated ? "translated" : "plain");
      jsonRecord.keyword("role", logMessageRoleName(logMessageRole(e)));
      jsonRecord.signedNumber("category", e.category);
      jsonRecord.text("categoryName", e.categoryName);
      JsonRecord::Span shown;
      if (e.translated) {
        shown = text("messageText", e.messageText);
      } else {
        jsonRecord.unsignedNumber("messageNumber", e.messageNumber);
        shown = text("parameter", e.parameter);
      }
      // Gives both forms a common "text" field, so a reader can find the main text without asking
      // for the form. The span copies what was just written and saves decoding and escaping it
      // again.
      jsonRecord.repeat("text", shown);
      text("secondText", e.secondText);
      text("thirdText", e.thirdText);
      jsonRecord.flag("ambiguous", e.ambiguous);
      break;
    }
    case EventKind::UpdatePercentage: jsonRecord.unsignedNumber("percent", e.percent); break;
    case EventKind::TestFailed:
      jsonRecord.unsignedNumber("code", e.failureCode);
      text("text", e.failureText);
      break;
    case EventKind::EndOfTest: break;
    case EventKind::ProtocolError: jsonRecord.text("error", e.error); break;
  }
  text("raw", e.line);
  jsonRecord.flag("crlf", e.crlf);
  // Written only when the line was longer than the text kept of it. With 100 bytes kept and a
  // carriage return, 101 is the expected length and is left out, while 5000 is recorded.
  if (lineBytes > e.line.size() + (e.crlf ? 1 : 0)) jsonRecord.unsignedNumber("lineBytes", lineBytes);
  write(jsonRecord.end());
}

void JsonLines::output(std::size_t line, std::string_view bytes) {
  if (!out_) return;
  // A line noted this way has its number and bytes but no seconds or parsed fields.
  jsonRecord.begin();
  jsonRecord.keyword("type", "output");
  if (!test_.empty()) jsonRecord.text("test", test_);
  jsonRecord.unsignedNumber("line", line);
  jsonRecord.text("raw", decoder_.toUtf8(bytes, decodedText));
  write(jsonRecord.end());
}

void JsonLines::write(std::string_view recordLine) {
  // Straight to the stream's buffer, as ostream::write would put it, without its sentry per line.
  const auto size = static_cast<std::streamsize>(recordLine.size());
  // Writing past the stream means that its state must be kept by hand: a short write sets badbit,
  // as ostream::write would, so that the lost report is noticed later, and nothing more is written
  // once the stream is not good.
  if (out_->good() && out_->rdbuf()->sputn(recordLine.data(), size) != size) out_->setstate(std::ios::badbit);
}

void JsonLines::summary(const RunRecord& record) {
  if (!out_) return;
  Json s;
  s["type"] = "summary";
  if (!test_.empty()) s["test"] = test_;
  s["verdict"] = record.verdict();
  // For a run that ended, exactly one of exitCode and signal has a value and the other is null;
  // both are null when no exit status is known.
  s["exitCode"] = record.exit && record.exit->exited ? Json(record.exit->code) : Json();
  s["signal"] = record.exit && !record.exit->exited ? Json(static_cast<unsigned>(record.exit->code)) : Json();
  if (record.exit && !record.exit->exited) s["signalName"] = terminationName(record);
  s["endOfTest"] = record.endOfTestLine != 0;
  s["testFailed"] = record.firstTestFailedLine != 0;
  s["percentUpdates"] = record.count(EventKind::UpdatePercentage);
  s["lastPercent"] = record.lastPercent ? Json(*record.lastPercent) : Json();
  s["endedBy"] = record.endedBy.empty() ? Json() : Json(record.endedBy);
  if (!record.endedBy.empty()) s["timeLimit"] = record.timeLimit;
  s["interruptedBy"] = record.interruptedBy ? Json(signalName(record.interruptedBy)) : Json();
  s["startError"] = record.startError.empty() ? Json() : Json(decoder_.toUtf8(record.startError));
  if (!record.skipReason.empty()) s["skipped"] = record.skipReason;
  s["argumentViolations"] = record.argumentViolations();
  s["lines"] = record.lines;
  Json problems = Json::array();
  for (const ProtocolProblem* p : problemsInOrder(record))
    problems.push_back(Json{{"line", p->lineNumber ? Json(p->lineNumber) : Json()}, {"problem", decoder_.toUtf8(p->text)}});
  s["protocolErrors"] = problems;
  // The list above holds only the problems that were kept, so the full count is given beside it.
  s["protocolErrorCount"] = record.protocolProblems.total();
  if (record.outcome() < Outcome::Answered) s["firstError"] = decoder_.toUtf8(headline(record));
  s["runSeconds"] = record.runSeconds;
  // A run read back from a record ended when its start and run time say, not now.
  const auto started = record.replayed ? fromUtcTimestamp(record.startTime) : std::nullopt;
  // A start time that cannot be parsed leaves `started` empty, and then the present time is used
  // for a replayed run as well.
  s["endTime"] = utcTimestamp(started ? *started + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                                       std::chrono::duration<double>(record.runSeconds))
                                      : std::chrono::system_clock::now());
  s["vktRunExitCode"] = record.exitCode();
  *out_ << s.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
}

void JsonLines::flush() {
  if (out_) out_->flush();
}

std::string className(const std::string& programPath) {
  std::string name = programNameOf(programPath);
  const auto dot = name.rfind('.');
  // A dot in front is part of the name and not the start of an extension, so a program called
  // ".exe" keeps its name.
  if (dot != std::string::npos && dot > 0) {
    std::string extension = name.substr(dot + 1);
    // Only ASCII letters are lowered, which does not depend on the locale. Tool.EXE becomes Tool,
    // while test.v2 stays as it is, since its ending is not that of a program.
    for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (extension == "exe" || extension == "com" || extension == "bat" || extension == "cmd") name.resize(dot);
  }
  return name;
}

namespace {

std::string junitTime(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.3f", value);
  return buffer;
}

// JUnit tells a failure, where the test ran and was judged bad, from an error, where it could not
// be carried through, such as a crash or a timeout.
bool isJunitFailure(Outcome o) { return o == Outcome::Failed || o == Outcome::ProtocolError || o == Outcome::ErrorReported; }

// The counts of a testsuite, or of all of them, in its attributes; its time is a wall time,
// from the first start of its testcases to the last end.
struct JunitCounts {
  std::size_t tests = 0, failures = 0, errors = 0, skipped = 0;
  std::optional<double> firstStart, lastEnd;
  std::string startTime;  // the first start, UTC in ISO 8601
  std::string host;       // the machine of the first testcase that names one
  std::optional<Outcome> decisive;
  int exitCode = 0;       // vkt-run's exit code for its testcases alone

  // A testcase that ran from `start` to `end` seconds on one clock, or was skipped.
  void add(Outcome o, int runExitCode, double start, double end, const std::string& started,
           const std::string& ranOn) {
    if (o == Outcome::Answered) return;  // an informational answer is no testcase
    ++tests;
    if (host.empty()) host = ranOn;
    // The same rule as in decisiveTest: the smallest outcome decides, and the first testcase wins
    // among equals.
    if (!decisive || o < *decisive) {
      decisive = o;
      exitCode = runExitCode;
    }
    // A skipped testcase is counted, but it returns before the times, because it did not run and
    // would stretch the wall time.
    if (o == Outcome::Skipped) {
      ++skipped;
      return;
    }
    if (isJunitFailure(o)) ++failures;
    else if (o != Outcome::Passed) ++errors;
    firstStart = firstStart ? std::min(*firstStart, start) : start;
    lastEnd = lastEnd ? std::max(*lastEnd, end) : end;
    // Time stamps of one ISO 8601 form in UTC sort as text in the order of time, so no parsing is
    // needed.
    if (!started.empty() && (startTime.empty() || started < startTime)) startTime = started;
  }
  // Tests that ran side by side are not added up: one from 0 to 5 s and one from 3 to 9 s give 9
  // s, not 11. Both ends are set together, so testing one is enough.
  double seconds() const { return firstStart ? *lastEnd - *firstStart : 0; }
  std::string attributes() const {
    return " tests=\"" + std::to_string(tests) + "\" failures=\"" + std::to_string(failures) + "\" errors=\"" +
           std::to_string(errors) + "\" skipped=\"" + std::to_string(skipped) + "\" time=\"" + junitTime(seconds()) + "\"";
  }
};

std::string junitText(const TextDecoder& decoder, const std::string& bytes, bool attribute) {
  return xmlEscaped(decoder.toUtf8(bytes), attribute);
}

std::string junitHead(const JunitCounts& all) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites" + all.attributes() + ">\n";
}

// JUnit readers take a time stamp without its fraction and zone: UTC is said in the docs.
std::string junitTimestamp(const std::string& utc) { return utc.substr(0, std::strlen("2027-01-02T21:51:38")); }

std::string junitSuiteHead(const JunitSuiteHead& head, const JunitCounts& counts, const TextDecoder& decoder) {
  const auto text = [&](const std::string& bytes) { return junitText(decoder, bytes, true); };
  std::string out = "  <testsuite name=\"" + text(head.name) + "\"" + counts.attributes();
  if (!counts.startTime.empty()) out += " timestamp=\"" + junitTimestamp(counts.startTime) + "\"";
  // When no testcase names its machine, this one is given, since JUnit readers expect the
  // attribute.
  out += " hostname=\"" + text(counts.host.empty() ? hostName() : counts.host) + "\">\n    <properties>\n";
  const auto property = [&](const char* name, const std::string& value) {
    out += "      <property name=\"" + std::string(name) + "\" value=\"" + text(value) + "\"/>\n";
  };
  property("command", head.command);
  property("arguments", head.arguments);
  if (!head.label.empty()) property("label", head.label);
  if (!head.device.empty()) property("device", head.device);
  property("exitCode", std::to_string(counts.exitCode));
  property("vktRunVersion", projectVersion());
  return out + "    </properties>\n";
}

const char* const kJunitSuiteEnd = "  </testsuite>\n";
const char* const kJunitEnd = "</testsuites>\n";

// One run's testcase; nothing for an informational answer.
std::string junitTestcase(const std::string& program, const RunRecord& run, const TextDecoder& decoder) {
  const Outcome o = run.outcome();
  // Matches JunitCounts::add, which does not count such a run either, so the number of testcases
  // agrees with the attributes.
  if (o == Outcome::Answered) return "";
  const auto text = [&](const std::string& bytes, bool attribute) { return junitText(decoder, bytes, attribute); };
  const std::string name = className(program);
  std::string out = "    <testcase classname=\"" + text(name, true) + "\" name=\"" + text(run.name, true) + "\" time=\"" +
                    junitTime(run.runSeconds) + "\">\n";
  if (o == Outcome::Skipped) {
    out += "      <skipped message=\"" + text(run.skipReason, true) + "\"/>\n";
  } else if (o != Outcome::Passed) {
    std::string details = "verdict: " + run.verdict() + "\nexit code: " + exitDescription(run) + "\n";
    if (!run.startError.empty()) details += "not started: " + run.startError + "\n";
    for (const auto& f : run.argumentFindings)
      if (f.violation) details += "argument: " + f.describe() + "\n";
    for (const Event* e : run.events[static_cast<std::size_t>(EventKind::TestFailed)].kept())
      details += "line " + std::to_string(e->lineNumber) + ": " + describeEvent(*e) + "\n";
    for (const ProtocolProblem* p : problemsInOrder(run)) details += "protocol: " + problemText(*p) + "\n";
    const std::string element = isJunitFailure(o) ? "failure" : "error";
    out += "      <" + element + " message=\"" + text(headline(run), true) + "\" type=\"" + text(run.verdict(), true) +
           "\">" + text(details, false) + "</" + element + ">\n";
  }
  std::string output;
  const auto kept = run.output.kept();
  for (std::size_t i = 0; i < kept.size(); ++i) {
    // The kept lines are the first kKeptOutputLines and then the last ones, so this index is where
    // the gap lies and the note about the lines left out belongs.
    if (i == kKeptOutputLines && run.output.omitted() > 0)
      output += "[vkt-run: " + std::to_string(run.output.omitted()) + " lines not kept]\n";
    output += *kept[i] + "\n";
  }
  out += "      <system-out>" + text(output, false) + "</system-out>\n";
  std::string errors = run.errorHead;
  // Only the head of standard error goes into this report, so all the bytes after it are counted
  // as not kept.
  if (run.errorBytes > errors.size())
    errors += "\n[vkt-run: " + std::to_string(run.errorBytes - errors.size()) + " more bytes not kept]\n";
  out += "      <system-err>" + text(errors, false) + "</system-err>\n";
  out += "    </testcase>\n";
  return out;
}

}  // namespace

void writeJunit(std::ostream& out, const JunitSuiteHead& head, const RunRecord& record, const TextDecoder& decoder) {
  JunitCounts counts;
  // A single run is a suite of one testcase that starts at 0 on its own clock, so its wall time
  // equals its run time.
  counts.add(record.outcome(), record.exitCode(), 0, record.runSeconds, record.startTime, record.host);
  out << junitHead(counts) << junitSuiteHead(head, counts, decoder) << junitTestcase(head.program, record, decoder)
      << kJunitSuiteEnd << kJunitEnd;
}

JunitSpool::JunitSpool(std::ostream* out, std::string spoolPath, const TextDecoder& decoder)
    : out_(out), decoder_(decoder), spool_(std::move(spoolPath), "JUnit") {}

JunitSpool::~JunitSpool() {
  // Only when the suite did not get to its end: an escaping exception still leaves a whole report.
  try {
    finish();
  } catch (const std::exception&) {
  }
}

// Without a report there is nothing to spool, and that counts as success.
bool JunitSpool::open(std::string& problem) { return !out_ || spool_.open(problem); }

void JunitSpool::beginSuite(JunitSuiteHead head) { programs_.push_back(std::move(head)); }

// Stands for the suite begun last, so beginSuite must have been called before; with no suite, the
// index would wrap around.
std::size_t JunitSpool::expect() { return expectIn(programs_.size() - 1); }

std::size_t JunitSpool::expectIn(std::size_t program) {
  if (!out_) return 0;  // no report: add() does nothing, and no place is kept
  Place place;
  place.program = program;
  // The place is reserved when a test is expected and filled when it ends. The report follows the
  // order of the places, so it does not depend on which of several parallel tests finishes first.
  places_.push_back(place);
  return places_.size() - 1;
}

void JunitSpool::add(std::size_t place, const RunRecord& record, std::optional<double> endSeconds) {
  if (!out_) return;
  Place& p = places_[place];
  p.outcome = record.outcome();
  p.exitCode = record.exitCode();
  // A live run ends about when it is added, so the present time on the spool's clock is its end; a
  // caller that knows better passes the end itself. The start is worked out backwards: an end at
  // 12 s after a run of 5 s gives 7 s.
  p.endSeconds = endSeconds.value_or(std::chrono::duration<double>(std::chrono::steady_clock::now() - made_).count());
  p.startSeconds = p.endSeconds - record.runSeconds;
  p.startTime = record.startTime;
  p.host = record.host;
  // The program's name comes from the suite that the place belongs to. Only the position in the
  // spool file stays in memory, not the text.
  p.testcase = spool_.add(junitTestcase(programs_[p.program].program, record, decoder_));
}

bool JunitSpool::finish() {
  // The first call does the work, and the destructor's call after a normal end finds finished_ set
  // and does nothing.
  if (!out_ || finished_) return true;
  finished_ = true;
  bool good = spool_.good();
  if (good) {
    JunitCounts all;
    std::vector<JunitCounts> each(programs_.size());
    for (const Place& p : places_) {
      // A place without a testcase belongs to a test that was expected but never added, and it is
      // left out of the counts as well as of the report.
      if (!p.testcase) continue;
      each[p.program].add(p.outcome, p.exitCode, p.startSeconds, p.endSeconds, p.startTime, p.host);
      all.add(p.outcome, p.exitCode, p.startSeconds, p.endSeconds, p.startTime, p.host);
    }
    *out_ << junitHead(all);
    // The heads carry counts and come before their testcases, so the loop above has to see all the
    // places first. The places of the suites may be mixed, so each suite picks out its own.
    for (std::size_t program = 0; program < programs_.size(); ++program) {
      *out_ << junitSuiteHead(programs_[program], each[program], decoder_);
      for (const Place& p : places_)
        if (p.program == program && p.testcase) good = spool_.copy(*p.testcase, *out_) && good;
      *out_ << kJunitSuiteEnd;
    }
    *out_ << kJunitEnd;
  }
  if (!good) {
    std::cerr << "vkt-run: " << spool_.failure() << "\n";
    out_->setstate(std::ios::badbit);  // the report is not whole: its own check says so
  }
  // The spool file goes away on failure too; it must not be removed earlier, as the loop above
  // reads the testcases from it.
  spool_.remove();
  return good;
}

}  // namespace vkt::tools
