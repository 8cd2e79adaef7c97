#include "tools/run/report_merge.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <set>

#include "cmdline/exit_codes.h"
#include "tools/common/utc_time.h"
#include "tools/platform/atomic_file.h"
#include "tools/run/console_style.h"
#include "tools/run/html_report.h"
#include "tools/run/report_files.h"
#include "tools/run/report_reader.h"
#include "tools/run/run_summary.h"
#include "tools/run/tap_report.h"
#include "tools/run/test_command.h"

namespace vkt::tools {
namespace {

using Json = nlohmann::json;

// What a report's records say, in their order, each run by its key: the `test` field, empty
// for the run of a report of one test.
class ReportVisitor {
 public:
  virtual ~ReportVisitor() = default;
  virtual void start(const std::string& key, const Json& record) = 0;
  // An event, an output line, a catalog error or an argument check of the run.
  virtual void detail(const std::string& key, const Json& record) = 0;
  virtual void summary(const std::string& key, const Json& record) = 0;
  // The report ends, or the run starts again, before the run's summary.
  virtual void cutOff(const std::string& key, const std::string& reason) = 0;
};

// Where a report stops short of its end, for the merge's summary; empty when it does not.
struct ReportEnd {
  std::size_t runs = 0;
  std::vector<std::string> cutOff;
};

// Reads a whole report into the visitor. The records of runs that ran at once are told apart by
// their `test`; a catalog error and an argument check belong to the run started last.
ReportEnd walkReport(const std::string& path, ReportVisitor& visitor) {
  ReportReader reader(path);
  ReportEnd end;
  std::set<std::string> open;  // the runs started and not ended
  std::string lastStarted;
  bool suite = false, suiteClosed = false;
  std::size_t withoutSummary = 0;
  while (const auto found = reader.next()) {
    const Json& record = *found;
    try {
      const std::string type = record.value("type", "");
      if (type == "suite") {
        suiteClosed = true;
        continue;
      }
      const bool ofLastStarted = type == "catalog-error" || type == "argument-check";
      if (type != "start" && type != "event" && type != "output" && type != "summary" && !ofLastStarted) continue;
      const std::string key = ofLastStarted ? lastStarted : record.value("test", "");
      suite = suite || !key.empty();
      if (type == "start") {
        if (open.count(key)) {
          visitor.cutOff(key, "no summary before its next start (line " + std::to_string(reader.line()) + ")");
          ++withoutSummary;
        }
        open.insert(key);
        lastStarted = key;
        ++end.runs;
        visitor.start(key, record);
        continue;
      }
      if (!open.count(key))
        throw ReportError(reader.where("a " + type + " record of no started run" + (key.empty() ? "" : " (" + key + ")")));
      if (type == "summary") {
        visitor.summary(key, record);
        open.erase(key);
      } else {
        visitor.detail(key, record);
      }
    } catch (const Json::exception& wrong) {
      throw ReportError(reader.where(wrong.what()));
    }
  }
  for (const auto& key : open) {
    visitor.cutOff(key, "the report ends before its summary");
    ++withoutSummary;
  }
  if (withoutSummary)
    end.cutOff.push_back(std::to_string(withoutSummary) + (withoutSummary == 1 ? " run" : " runs") + " without a summary");
  if (suite && !suiteClosed) end.cutOff.push_back("no closing suite record");
  if (reader.unterminatedLine())
    end.cutOff.push_back("line " + std::to_string(reader.unterminatedLine()) + " has no line end" +
                         (reader.lastLineLeftOut() ? " and was left out" : ""));
  return end;
}

// The first pass: every report checked whole before anything is written, and the hosts seen.
// A run a suite did not start (skipped, refused) names no host: it is its report's.
class HostScan : public ReportVisitor {
 public:
  void start(const std::string&, const Json& record) override {
    const std::string host = record.value("host", "");
    if (host.empty()) return;
    hosts.insert(host);
    if (reportHost.empty()) reportHost = host;
  }
  void detail(const std::string&, const Json&) override {}
  void summary(const std::string&, const Json&) override {}
  void cutOff(const std::string&, const std::string&) override {}

  std::set<std::string> hosts;
  std::string reportHost;  // the first host of the report read last
};

// A report file written beside its place and put there whole at the end; `-` is standard
// output, held in a temporary file until then. Never put in place, it is removed.
class ReplacingReport {
 public:
  explicit ReplacingReport(std::string path) : path_(std::move(path)) {
    const std::string unique = ".merge-" + std::to_string(std::random_device{}());
    temporary_ = path_ == "-" ? (std::filesystem::temp_directory_path() / ("vkt-run" + unique)).u8string()
                              : path_ + unique;
    errno = 0;
    file_.open(std::filesystem::u8path(temporary_), std::ios::binary | std::ios::trunc);
    if (!file_)
      throw FileWriteError("cannot write " + (path_ == "-" ? temporary_ : path_) +
                           (errno ? std::string(": ") + std::strerror(errno) : ""));
  }
  ~ReplacingReport() {
    if (file_.is_open()) file_.close();
    std::error_code ignored;
    std::filesystem::remove(std::filesystem::u8path(temporary_), ignored);
  }
  ReplacingReport(const ReplacingReport&) = delete;
  ReplacingReport& operator=(const ReplacingReport&) = delete;

  std::ostream& stream() { return file_; }
  void commit() {
    file_.close();
    if (file_.fail()) throw FileWriteError("cannot write " + (path_ == "-" ? temporary_ : path_));
    if (path_ != "-") return moveFileOver(temporary_, path_);
    std::ifstream in(std::filesystem::u8path(temporary_), std::ios::binary);
    if (in.peek() != std::char_traits<char>::eof()) std::cout << in.rdbuf();  // nothing would set failbit
    std::cout.flush();
  }

 private:
  std::string path_;
  std::string temporary_;
  std::ofstream file_;
};

// The reports a merge writes, each in place only when all of them are whole.
struct MergeReports {
  std::unique_ptr<ReplacingReport> json, junit, tap, html;

  explicit MergeReports(const Options& options) {
    for (const auto& [path, report] : {std::pair{&options.jsonPath, &json}, std::pair{&options.junitPath, &junit},
                                       std::pair{&options.tapPath, &tap}, std::pair{&options.htmlPath, &html}})
      if (!path->empty()) *report = std::make_unique<ReplacingReport>(*path);
  }
  static std::ostream* out(const std::unique_ptr<ReplacingReport>& report) {
    return report ? &report->stream() : nullptr;
  }
  void commit() {
    for (auto* report : {&json, &junit, &tap, &html})
      if (*report) (*report)->commit();
  }
};

// Seconds since 1970 of a report's time stamp; none for another form.
std::optional<double> epochSeconds(const std::string& stamp) {
  const auto moment = fromUtcTimestamp(stamp);
  if (!moment) return std::nullopt;
  return std::chrono::duration<double>(moment->time_since_epoch()).count();
}

// The number of an ending signal by the name a summary gives it, on either platform.
int signalNumber(const std::string& name) {
  for (int number = 1; number < 65; ++number)
    if (signalName(number) == name) return number;
  for (const auto& [known, number] : {std::pair{"SIGHUP", 1}, std::pair{"SIGINT", 2}, std::pair{"SIGTERM", 15},
                                      std::pair{"Ctrl+C", 2}, std::pair{"Ctrl+Break", 21}})
    if (name == known) return number;
  if (name.rfind("signal ", 0) == 0) return std::atoi(name.c_str() + 7);
  return 0;
}

std::string text(const Json& record, const char* field) {
  const auto found = record.find(field);
  return found == record.end() || found->is_null() ? std::string() : found->get<std::string>();
}

// The second pass: each run rebuilt from its records as a live run's record is, its lines parsed
// again, and handed to the reports when its summary comes.
class MergeBuilder : public ReportVisitor {
 public:
  MergeBuilder(const std::set<std::string>& hosts, MergeReports& reports, const Options& options,
               const TextDecoder& decoder)
      : severalHosts_(hosts.size() > 1), reports_(reports), decoder_(decoder),
        junit_(MergeReports::out(reports.junit), reports.junit ? junitSpoolPath(options.junitPath) : "", decoder),
        html_(MergeReports::out(reports.html), reports.html ? spoolPathFor(options.htmlPath, "html") : "", decoder,
              "vkt-run --merge: " + std::to_string(options.mergePaths.size()) +
                  (options.mergePaths.size() == 1 ? " report" : " reports")) {
    if (std::string problem; !junit_.open(problem) || !html_.open(problem)) throw FileWriteError(problem);
  }

  void start(const std::string& key, const Json& record) override {
    auto run = std::make_unique<OpenRun>();
    RunRecord& r = run->record;
    for (const auto& word : record.at("command")) r.command.push_back(word.get<std::string>());
    r.program = text(record, "program");
    r.programNote = text(record, "programNote");
    r.subtest = text(record, "subtest");
    r.informationalOption = text(record, "informational");
    r.label = text(record, "label");
    r.device = text(record, "device");
    r.shard = text(record, "shard");
    r.host = text(record, "host");
    if (r.host.empty()) r.host = reportHost_;
    r.startTime = text(record, "startTime");
    r.recordedOn = text(record, "platform");
    r.replayed = true;
    run->testName = testName(key, r);
    r.name = runName(run->testName, r);
    run->group = groupOf(r);
    run->junitPlace = junit_.expectIn(run->group);
    run->finished = tests_.size();
    tests_.emplace_back();
    run->json = std::make_unique<JsonLines>(MergeReports::out(reports_.json), decoder_, key.empty() ? "" : r.name);
    writePendingStart();
    pendingStart_ = run.get();
    open_[key] = std::move(run);
  }

  void detail(const std::string& key, const Json& record) override {
    OpenRun& run = *open_.at(key);
    RunRecord& r = run.record;
    const std::string type = record.at("type").get<std::string>();
    if (type == "catalog-error") {
      r.catalogError = text(record, "error");
      return;
    }
    if (type == "argument-check") {
      ArgumentFinding finding;
      finding.argument = text(record, "argument");
      finding.given = record.value("given", false);
      finding.value = text(record, "value");
      finding.violation = record.value("violation", true);
      finding.problem = text(record, "problem");
      r.argumentFindings.push_back(finding);
      return;
    }
    writePendingStart();
    const std::string raw = text(record, "raw");
    if (type == "output") {
      ++r.lines;
      r.output.add(raw.substr(0, kKeptTextBytes));
      run.json->output(r.lines, raw);
      return;
    }
    SplitLine line;
    line.bytes = raw + (record.value("crlf", false) ? "\r" : "");
    line.length = record.value("lineBytes", line.bytes.size());
    const double seconds = record.value("seconds", 0.0);
    run.lastSeconds = seconds;
    const Event& event = r.noteLine(line, seconds);
    run.json->event(event, line.length, seconds);
  }

  void summary(const std::string& key, const Json& record) override {
    writePendingStart();
    OpenRun& run = *open_.at(key);
    RunRecord& r = run.record;
    const std::string verdict = record.value("verdict", "");
    r.launchRefused = verdict == verdictName(Outcome::Refused);
    r.failOnError = verdict == verdictName(Outcome::ErrorReported);
    if (const auto code = record.find("exitCode"); code != record.end() && !code->is_null())
      r.exit = ExitStatus{true, code->get<int>()};
    if (const auto signal = record.find("signal"); signal != record.end() && !signal->is_null())
      r.exit = ExitStatus{false, static_cast<int>(signal->get<std::uint32_t>())};
    r.endedBy = text(record, "endedBy");
    r.timeLimit = record.value("timeLimit", 0.0);
    r.interruptedBy = signalNumber(text(record, "interruptedBy"));
    r.startError = text(record, "startError");
    r.skipReason = text(record, "skipped");
    r.runSeconds = record.value("runSeconds", 0.0);
    // The one protocol check the events do not show: the output ended inside its last line.
    const std::string unterminated = "output ends inside line " + std::to_string(r.lines) + " (no line end)";
    for (const auto& problem : record.value("protocolErrors", Json::array()))
      if (problem.value("problem", "") == unterminated) r.unterminatedLine = r.lines;
    r.finishProtocol();
    finish(key);
  }

  // The report whose runs come next, and the host of its runs that name none.
  void beginReport(const std::string& host) { reportHost_ = host; }

  void cutOff(const std::string& key, const std::string& reason) override {
    writePendingStart();
    OpenRun& run = *open_.at(key);
    RunRecord& r = run.record;
    r.protocolProblems.add({0, "cut off: " + reason});
    r.runSeconds = run.lastSeconds;  // as far as its events go
    finish(key);
  }

  // Every run finished: the reports and the summary.
  int end(const Options& options, const std::vector<std::pair<std::string, ReportEnd>>& inputs) {
    SuiteEnd suite = suiteEnd(tests_, 0);
    if (tests_.empty() && !options.allowEmpty && suite.exitCode == 0) {
      std::cerr << "vkt-run: --merge: the reports hold no run (--allow-empty lets that pass)\n";
      suite = {"no test selected", kExitNoTestSelected};
    }
    std::vector<SummaryProgram> programs;
    for (const auto& group : groups_) programs.push_back(group.summary);
    for (std::size_t i = 0; i < tests_.size(); ++i) programs[groupOfTest_[i]].tests.push_back(&tests_[i]);
    if (auto* tap = MergeReports::out(reports_.tap)) writeTap(*tap, programs, decoder_);
    if (auto* json = MergeReports::out(reports_.json))
      writeSuiteJson(*json, {&tests_, suite.verdict, suite.exitCode, firstStart_, span(), "", std::nullopt});
    if (!junit_.finish() || !html_.finish()) throw FileWriteError("a report's spool file could not be read back");
    reports_.commit();

    const bool reportOnStandardOutput =
        options.jsonPath == "-" || options.junitPath == "-" || options.tapPath == "-" || options.htmlPath == "-";
    std::ostream& out = reportOnStandardOutput ? std::cerr : std::cout;
    const TextStyle style{decoder_, colourShown(options.color, reportOnStandardOutput ? Stream::Error : Stream::Output)};
    if (!options.quiet) {
      out << "vkt-run --merge: " << inputs.size() << (inputs.size() == 1 ? " report\n" : " reports\n");
      for (const auto& [path, report] : inputs) {
        std::string line = "  " + path + ": " + std::to_string(report.runs) + (report.runs == 1 ? " run" : " runs");
        if (!report.cutOff.empty()) line += "; cut off:";
        for (std::size_t i = 0; i < report.cutOff.size(); ++i) line += (i ? ", " : " ") + report.cutOff[i];
        out << style.shown(line) << '\n';
      }
    }
    writeSuiteTests(out, programs, span(), suite.verdict, style, options.quiet);
    return suite.exitCode;
  }

 private:
  struct OpenRun {
    RunRecord record;
    std::string testName;  // its name in its report
    std::unique_ptr<JsonLines> json;
    std::size_t group = 0;
    std::size_t junitPlace = 0;
    std::size_t finished = 0;
    double lastSeconds = 0;  // of its last event
  };

  // A run's name in its report.
  static std::string testName(const std::string& key, const RunRecord& r) {
    return !key.empty()                     ? key
           : !r.subtest.empty()             ? r.subtest
           : !r.informationalOption.empty() ? r.informationalOption
                                            : className(r.program);
  }

  // A run's name in the merge: its name in its report, then @HOST when the reports come from
  // several hosts (unless it has it, from an earlier merge), then #2, #3, ... for a name met again.
  std::string runName(const std::string& testName, const RunRecord& r) {
    std::string name = testName;
    const std::string suffix = "@" + r.host;
    const bool named = name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
    if (severalHosts_ && !named) name += suffix;
    const std::size_t seen = ++names_[name];
    return seen == 1 ? name : name + "#" + std::to_string(seen);
  }

  // The runs of one suite line on one host are one group: a heading in the summary and a
  // testsuite in JUnit, named by the line's label or program, and @HOST as its runs are.
  std::size_t groupOf(const RunRecord& r) {
    const std::string line = r.label.empty() ? className(r.program) : r.label;
    const std::string key = r.host + "\n" + line;
    for (std::size_t i = 0; i < groups_.size(); ++i)
      if (groups_[i].key == key) return i;
    Group& group = groups_.emplace_back();
    group.key = key;
    group.summary.program = r.program;
    group.summary.name = severalHosts_ ? line + "@" + r.host : line;
    group.summary.label = r.label;
    for (const auto& word : r.command)
      if (word.rfind("-subtest=", 0) != 0) group.summary.command.push_back(word);
    group.summary.note = r.programNote;
    const auto program = std::find(group.summary.command.begin(), group.summary.command.end(), r.program);
    std::vector<std::string> arguments(program == group.summary.command.end() ? program : program + 1,
                                       group.summary.command.end());
    junit_.beginSuite({group.summary.name, r.program, joined(group.summary.command), joined(arguments), r.label,
                       r.device});
    return groups_.size() - 1;
  }

  // A start record goes out with the catalog error and argument checks that follow it, once the
  // next record of another kind comes: the merged report keeps the order of its records.
  void writePendingStart() {
    if (!pendingStart_) return;
    pendingStart_->json->start(pendingStart_->record);
    pendingStart_ = nullptr;
  }

  void finish(const std::string& key) {
    const auto found = open_.find(key);
    OpenRun& run = *found->second;
    run.json->summary(run.record);
    const auto begin = epochSeconds(run.record.startTime);
    junit_.add(run.junitPlace, run.record,
               begin ? std::optional<double>(*begin + run.record.runSeconds) : std::nullopt);
    // The page's grid has the hosts on one side and the tests on the other: it takes the run
    // by its name in its report.
    std::swap(run.record.name, run.testName);
    html_.add(run.record);
    std::swap(run.record.name, run.testName);
    tests_[run.finished] = FinishedTest::of(run.record);
    if (groupOfTest_.size() <= run.finished) groupOfTest_.resize(run.finished + 1);
    groupOfTest_[run.finished] = run.group;
    noteSpan(run.record);
    open_.erase(found);
  }

  void noteSpan(const RunRecord& r) {
    const auto begin = epochSeconds(r.startTime);
    if (!begin) return;
    if (!earliest_ || *begin < *earliest_) {
      earliest_ = *begin;
      firstStart_ = r.startTime;
    }
    if (!latest_ || *begin + r.runSeconds > *latest_) latest_ = *begin + r.runSeconds;
  }
  // From the first run's start to the last one's end.
  double span() const { return earliest_ ? *latest_ - *earliest_ : 0; }

  bool severalHosts_;
  MergeReports& reports_;
  const TextDecoder& decoder_;
  JunitSpool junit_;
  HtmlReport html_;
  std::string reportHost_;
  std::map<std::string, std::unique_ptr<OpenRun>> open_;
  OpenRun* pendingStart_ = nullptr;  // started, its start record not yet written
  std::vector<FinishedTest> tests_;  // every run, in the order of their starts
  std::vector<std::size_t> groupOfTest_;
  struct Group {
    std::string key;  // host and line
    SummaryProgram summary;
  };
  std::vector<Group> groups_;
  std::map<std::string, std::size_t> names_;
  std::optional<double> earliest_, latest_;
  std::string firstStart_;  // the earliest start time as the reports write it
};

// The report among the merged ones that an output would be put over; empty for none.
std::string mergedReportAt(const Options& options, const std::string& output) {
  if (output.empty() || output == "-") return "";
  std::error_code unknown;
  for (const auto& path : options.mergePaths)
    if (std::filesystem::equivalent(std::filesystem::u8path(path), std::filesystem::u8path(output), unknown))
      return path;
  return "";
}

}  // namespace

int runMerge(const Options& options) {
  for (const auto& [option, output] : {std::pair{"--json", &options.jsonPath}, std::pair{"--junit", &options.junitPath},
                                       std::pair{"--tap", &options.tapPath}, std::pair{"--html", &options.htmlPath}})
    if (const std::string report = mergedReportAt(options, *output); !report.empty()) {
      std::cerr << "vkt-run: " << option << " " << *output << " is the report " << report
                << " that it merges: the reports merged are only read\n";
      return kExitUsage;
    }
  const TextDecoder decoder = *TextDecoder::named("UTF-8");  // a report's texts are UTF-8 already
  std::vector<std::pair<std::string, ReportEnd>> inputs;
  std::vector<std::string> reportHosts;
  HostScan scan;
  try {
    for (const auto& path : options.mergePaths) {
      scan.reportHost.clear();
      inputs.emplace_back(path, walkReport(path, scan));
      reportHosts.push_back(scan.reportHost);
    }
  } catch (const ReportError& refused) {
    std::cerr << "vkt-run: " << refused.what() << "\n";
    return kExitUsage;
  }
  try {
    MergeReports reports(options);
    MergeBuilder builder(scan.hosts, reports, options, decoder);
    for (std::size_t i = 0; i < options.mergePaths.size(); ++i) {
      builder.beginReport(reportHosts[i]);
      walkReport(options.mergePaths[i], builder);
    }
    return builder.end(options, inputs);
  } catch (const FileWriteError& failure) {
    std::cerr << "vkt-run: " << failure.what() << "\n";
    return kExitUsage;
  } catch (const ReportError& changed) {
    std::cerr << "vkt-run: " << changed.what() << " (the report changed while it was merged)\n";
    return kExitUsage;
  }
}

}  // namespace vkt::tools
