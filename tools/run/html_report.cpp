/*
 * Writes one self-contained HTML page about a series of runs. For each run, add renders the whole
 * article at once into a spool file and keeps only a short Entry in memory; finish sorts the
 * entries, writes the head and the overview from them, and copies the articles from the spool in
 * the sorted order. The calls go open, add for each run, then finish, which the destructor makes
 * up for if it was not reached. The markup built here, kStyle and kScript share class names, ids
 * and data attributes, so a name changed in one has to change in the others.
 */
#include "tools/run/html_report.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <set>

#include "tools/common/tool_version.h"
#include "tools/common/utc_time.h"
#include "tools/text/text_utf8.h"

namespace vkt::tools {
namespace {

// Every verdict in the order of precedence: failures first.
const Outcome kOutcomes[] = {
    Outcome::Refused,  Outcome::Interrupted,   Outcome::CouldNotStart, Outcome::TimedOut, Outcome::Stalled,
    Outcome::Crashed,  Outcome::ParameterMissing, Outcome::Failed,     Outcome::ProtocolError,
    Outcome::ErrorReported, Outcome::Answered, Outcome::Passed,        Outcome::Skipped,
};

// How a verdict looks: the class that colours it by its kind (passed, skipped, a failure of
// the device as JUnit's failure, a run that went wrong otherwise as JUnit's error), and a mark
// for a grid cell, so that colour is not the only sign.
struct VerdictLook {
  // A class name that kStyle defines colours for; it goes on badges, counts, grid links, table
  // rows and articles alike.
  const char* kind;
  const char* mark;
};

// The default takes in the runs that went wrong outside the device's own result, such as TimedOut,
// Crashed and Refused. An Outcome added later also lands there until it gets a case.
VerdictLook lookOf(Outcome outcome) {
  switch (outcome) {
    case Outcome::Passed:
    case Outcome::Answered: return {"k-good", "\u2713"};
    case Outcome::Skipped: return {"k-skip", "\u2013"};
    case Outcome::Failed:
    case Outcome::ProtocolError:
    case Outcome::ErrorReported: return {"k-failure", "\u2717"};
    default: return {"k-error", "!"};
  }
}

// Returned as a std::string so that callers can join it to string literals with +.
std::string verdictClass(Outcome outcome) { return lookOf(outcome).kind; }

std::string secondsText(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f s", value);
  return buffer;
}

// A time on the chart's axis, with the digits a short run needs: "0.0042 s", "2.5 s", "120 s".
std::string axisSeconds(double value) {
  char buffer[32];
  // From 10 up whole seconds are enough; below that two significant digits keep short runs apart,
  // so 0.00423 gives 0.0042. Under 0.0001 the g format changes to an exponent, as in 1e-05.
  std::snprintf(buffer, sizeof buffer, value >= 10 ? "%.0f s" : "%.2g s", value);
  return buffer;
}

// One decimal is a tenth of a chart unit, which keeps the path text short.
std::string number(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f", value);
  return buffer;
}

// The run's percent over time as a step line: a value holds until the next update. Few
// elements, for a page of thousands of runs: the axes' labels come from the figure's attributes.
std::string percentChart(const RunRecord& record) {
  const auto points = record.percentTimeline.points();
  if (points.empty()) return "<p class=\"no-chart\">No UpdatePercentage line.</p>\n";
  constexpr double kWidth = 300, kHeight = 80;
  // The last update may be stamped later than runSeconds; taking the larger keeps it inside the
  // chart.
  double end = std::max(record.runSeconds, points.back().seconds);
  // A run of 0 seconds would otherwise divide by zero in x.
  if (end <= 0) end = 1;
  // The scale grows when a test reports more than 100: with a top of 150, 100 percent is drawn at
  // 80 - 80 * 100 / 150 = 26.7.
  unsigned top = 100;
  for (const auto& p : points) top = std::max(top, p.percent);
  const auto x = [&](double seconds) { return number(kWidth * seconds / end); };
  // SVG counts y downwards, so 0 percent is at 80 and the top value at 0.
  const auto y = [&](unsigned percent) { return number(kHeight - kHeight * percent / top); };
  std::string line = "M" + x(points.front().seconds) + " " + y(points.front().percent);
  // H moves level to the time of the update and V then jumps to its value. Updates of 0% at 0 s
  // and 50% at 5 s in a run of 10 s give M0.0 80.0H150.0V40.0H300.0, the last part being the line
  // held to the end.
  for (std::size_t i = 1; i < points.size(); ++i) line += "H" + x(points[i].seconds) + "V" + y(points[i].percent);
  line += "H" + x(end);
  const std::string caption = std::to_string(record.count(EventKind::UpdatePercentage)) + " update(s), last " +
                              std::to_string(points.back().percent) + "% at " + secondsText(points.back().seconds) +
                              " of " + secondsText(record.runSeconds);
  // The viewBox repeats kWidth and kHeight and has to change with them. data-top and data-end are
  // printed by kStyle through attr(). The caption is made of numbers and fixed words, so it needs
  // no escaping.
  return "<figure class=\"chart\" data-top=\"" + std::to_string(top) + "%\"><svg viewBox=\"0 0 300 80\" width=\"300\" height=\"80\" role=\"img\" aria-label=\"Percent over time: " +
         caption + "\"><path d=\"" + line +
         "\"/></svg><figcaption data-end=\"" + axisSeconds(end) + "\">" + caption + "</figcaption></figure>\n";
}

// The class that marks an event line as an error, or none for the others.
const char* errorClass(const Event& e) {
  // TestFailed has a class of its own; a LogMessage is marked only when its role is Error, and
  // null leaves the line unmarked.
  if (e.kind == EventKind::TestFailed) return "e-testfailed";
  return logMessageRole(e) == LogMessageRole::Error ? "e-error" : nullptr;
}

const char* const kStyle = R"(
:root { font: 15px/1.45 system-ui, -apple-system, "Segoe UI", Roboto, sans-serif; color: #1f2328; background: #f6f8fa; }
body { margin: 0 auto; padding: 0 24px 48px; max-width: 1200px; }
header { position: sticky; top: 0; background: #f6f8fa; padding: 12px 0 8px; border-bottom: 1px solid #d0d7de; z-index: 1; }
h1 { font-size: 22px; margin: 0 0 2px; }
h2 { font-size: 18px; margin: 28px 0 10px; }
h3 { font-size: 14px; font-weight: 400; color: #59636e; margin: 0 0 8px; display: flex; gap: 10px; align-items: baseline; flex-wrap: wrap; }
h3 .name { font-size: 16px; font-weight: 600; color: #1f2328; }
h4 { font-size: 13px; margin: 12px 0 4px; color: #59636e; text-transform: uppercase; letter-spacing: .04em; }
.about { margin: 0 0 8px; color: #59636e; }
.counts { display: flex; flex-wrap: wrap; gap: 8px; margin: 0; padding: 0; list-style: none; }
.count { padding: 4px 12px; border-radius: 16px; border: 1px solid; font-weight: 600; }
.count .number { font-size: 18px; margin-right: 4px; }
.count.toggle { cursor: pointer; user-select: none; }
.count.off { opacity: .35; text-decoration: line-through; }
#controls { margin-top: 8px; display: flex; gap: 12px; align-items: center; }
#controls[hidden] { display: none; }
#search { font: inherit; padding: 4px 8px; width: 24em; max-width: 60vw; border: 1px solid #8c959f; border-radius: 6px; }
#shown { color: #59636e; }
table { border-collapse: collapse; background: #fff; border: 1px solid #d0d7de; }
th, td { padding: 4px 10px; border-bottom: 1px solid #d8dee4; text-align: left; vertical-align: top; }
thead th { background: #eaeef2; position: sticky; top: 0; }
td.number { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
table.tests { table-layout: fixed; width: 100%; border-top: 0; }
div.rows { content-visibility: auto; contain-intrinsic-size: auto 7000px; }
div.rows:first-of-type table { border-top: 1px solid #d0d7de; }
table.grid { border-top: 0; }
.grid th.row { width: 14em; min-width: 14em; max-width: 14em; overflow-wrap: anywhere; }
col.test { width: 18%; }
col.verdict { width: 9em; }
col.exit { width: 12em; }
col.time { width: 7em; }
table.tests td { overflow-wrap: anywhere; }
.tests a, .grid a { color: inherit; }
.grid td.cell { text-align: center; padding: 2px 4px; width: 26px; min-width: 26px; }
.grid td.cell a { display: inline-block; min-width: 22px; border-radius: 4px; text-decoration: none; font-weight: 700; }
.grid th.column { writing-mode: vertical-rl; transform: rotate(180deg); white-space: nowrap; max-height: 14em; overflow: hidden; }
.dim { opacity: .15; }
.badge { display: inline-block; padding: 0 8px; border-radius: 10px; border: 1px solid; font-size: 13px; font-weight: 600; white-space: nowrap; }
article.run { content-visibility: auto; contain-intrinsic-size: auto 240px; background: #fff; border: 1px solid #d0d7de; border-left: 6px solid; border-radius: 6px; padding: 12px 16px; margin: 0 0 12px; }
article.run[hidden] { display: none; }
article.run { display: grid; grid-template-columns: minmax(0, 1fr) auto; column-gap: 40px; align-items: start; }
article.run > * { grid-column: 1 / -1; }
article.run > pre.facts { grid-column: 1; }
article.run > .chart, article.run > .no-chart { grid-column: 2; grid-row: 2; }
@media (max-width: 760px) { article.run > .chart, article.run > .no-chart { grid-column: 1 / -1; grid-row: auto; } }
pre.facts { background: none; border: 0; padding: 0; max-height: none; font: 13px/1.6 ui-monospace, "SFMono-Regular", Menlo, Consolas, monospace; }
.decided { font-weight: 600; }
.chart { margin: 0; position: relative; padding: 0 0 0 44px; font-size: 11px; color: #59636e; }
.chart svg { display: block; overflow: visible; border: 1px solid #d0d7de;
             background: linear-gradient(#f6f8fa calc(50% - .5px), #d0d7de calc(50% - .5px), #d0d7de calc(50% + .5px),
                                         #f6f8fa calc(50% + .5px)); }
.chart::before { content: attr(data-top) "\A\A 0%"; white-space: pre; position: absolute; left: 0; top: -6px; width: 38px;
                 text-align: right; line-height: 40px; }
.chart figcaption { display: flex; gap: 8px; width: 302px; margin-top: 1px; }
.chart figcaption::before { content: "0 s"; white-space: nowrap; }
.chart figcaption::after { content: attr(data-end); margin-left: auto; white-space: nowrap; }
.chart path { fill: none; stroke: #0969da; stroke-width: 2; vector-effect: non-scaling-stroke; }
.no-chart { color: #59636e; margin: 8px 0 0; }
ol.events { margin: 0; padding: 0 0 0 6.5em; font: 13px/1.5 ui-monospace, "SFMono-Regular", Menlo, Consolas, monospace; }
ol.events li { padding: 1px 6px; border-left: 3px solid transparent; overflow-wrap: anywhere; }
ol.events li::marker { content: "line " counter(list-item) "  "; color: #59636e; }
ol.events li.whole::marker { content: ""; }
ol.events .e-error { background: #ffebe9; border-left-color: #cf222e; }
pre.messages { background: none; border: 0; padding: 0 0 0 9px; font: 13px/1.5 ui-monospace, "SFMono-Regular", Menlo, Consolas, monospace; }
pre.messages::before { content: "Messages, errors and TestFailed"; display: block; margin: 12px 0 4px -9px; font: 600 13px system-ui, sans-serif;
                       color: #59636e; text-transform: uppercase; letter-spacing: .04em; }
pre.messages mark { color: inherit; background: #ffebe9; border-left: 3px solid #cf222e; padding-left: 5px; margin-left: -8px; }
.omitted { color: #59636e; font-style: italic; }
pre { background: #f6f8fa; border: 1px solid #d8dee4; padding: 6px 8px; margin: 0; white-space: pre-wrap; overflow-wrap: anywhere; font-size: 13px; max-height: 24em; overflow: auto; }
.k-good { color: #116329; background: #dafbe1; border-color: #4ac26b; }
.k-skip { color: #59636e; background: #eaeef2; border-color: #afb8c1; }
.k-failure { color: #a40e26; background: #ffebe9; border-color: #ff8182; }
.k-error { color: #953800; background: #fff1e5; border-color: #fb8f44; }
article.run { background: #fff; color: inherit; }
article.run.k-good { border-left-color: #4ac26b; }
article.run.k-skip { border-left-color: #afb8c1; }
article.run.k-failure { border-left-color: #cf222e; }
article.run.k-error { border-left-color: #bc4c00; }
tr.run[hidden] { display: none; }
)";

// Filtering by verdict and the search box; without it every run shows, failures first.
const char* const kScript = R"(
(function () {
  var articles = Array.prototype.slice.call(document.querySelectorAll('article.run'));
  var links = Array.prototype.slice.call(document.querySelectorAll('[data-run]'));
  var counts = Array.prototype.slice.call(document.querySelectorAll('#counts .count'));
  var search = document.getElementById('search');
  var shown = document.getElementById('shown');
  var off = {};
  var texts = null;
  function apply() {
    var query = search.value.trim().toLowerCase();
    if (query && !texts) texts = articles.map(function (a) { return a.textContent.toLowerCase(); });
    var hidden = {}, visible = 0;
    articles.forEach(function (article, i) {
      var hide = off[article.getAttribute('data-verdict')] === true || (query !== '' && texts[i].indexOf(query) < 0);
      article.hidden = hide;
      if (hide) hidden[article.id] = true; else ++visible;
    });
    links.forEach(function (element) {
      var hide = hidden['run-' + element.getAttribute('data-run')] === true;
      if (element.tagName === 'TR') element.hidden = hide; else element.classList.toggle('dim', hide);
    });
    shown.textContent = visible + ' of ' + articles.length + ' runs shown';
  }
  counts.forEach(function (count) {
    var verdict = count.getAttribute('data-verdict');
    count.classList.add('toggle');
    count.setAttribute('role', 'button');
    count.setAttribute('tabindex', '0');
    count.setAttribute('aria-pressed', 'true');
    count.title = 'Show or hide the runs that ' + (verdict === 'passed' ? 'passed' : 'are ' + verdict);
    function toggle() {
      off[verdict] = !off[verdict];
      count.classList.toggle('off', off[verdict]);
      count.setAttribute('aria-pressed', off[verdict] ? 'false' : 'true');
      apply();
    }
    count.addEventListener('click', toggle);
    count.addEventListener('keydown', function (event) {
      if (event.key === 'Enter' || event.key === ' ') { event.preventDefault(); toggle(); }
    });
  });
  search.addEventListener('input', apply);
  document.getElementById('controls').hidden = false;
  shown.textContent = articles.length + ' of ' + articles.length + ' runs shown';
})();
)";

// Rows in tables of kTableRows, each laid out only when it comes into view: one table of
// thousands of rows would be laid out whole before the page shows. Their columns have fixed
// widths, so that the tables line up as one; only the first has the head.
std::string inChunks(const std::string& table, const std::string& head, const std::vector<std::string>& rows) {
  constexpr std::size_t kTableRows = 250;
  std::string out;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Each 250th row closes the table before it and opens the next: 600 rows give tables of 250,
    // 250 and 100.
    if (i % kTableRows == 0) {
      if (i > 0) out += "</tbody></table></div>\n";
      out += "<div class=\"rows\">" + table + (i == 0 ? head : "") + "<tbody>\n";
    }
    out += rows[i];
  }
  // Without rows no table was opened, so there is nothing to close and the result is empty,
  // without even the head.
  if (!rows.empty()) out += "</tbody></table></div>\n";
  return out;
}

}  // namespace

// Rewrites the text character by character. Both kinds of quote are replaced as well as the angle
// brackets and the ampersand, so that the result can stand in an attribute value as well as
// between tags.
std::string htmlEscaped(std::string_view utf8) {
  return rewriteUtf8(utf8, [](std::string& out, char32_t c, std::string_view sequence) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      case '\t':
      // Tab and newline go through as they are, since the preformatted blocks show them as layout.
      case '\n': out.append(sequence); break;
      default:
        // U+FFFE and U+FFFF are noncharacters, which HTML does not allow in a document; the
        // replacement character stands in for them.
        if (c == 0xFFFE || c == 0xFFFF) appendUtf8(out, 0xFFFD);
        else out += terminalSafe(sequence);
    }
  });
}

// A null out turns the report off: open and finish then return true and add does nothing, so a
// caller needs no test of its own. The stream is held by pointer and has to outlive this object,
// because the destructor may still write to it.
HtmlReport::HtmlReport(std::ostream* out, std::string spoolPath, const TextDecoder& decoder, std::string title)
    : out_(out), decoder_(decoder), title_(std::move(title)), spool_(std::move(spoolPath), "HTML") {}

HtmlReport::~HtmlReport() {
  // Only when the runs did not get to their end: an escaping exception still leaves a whole page.
  try {
    // Returns at once if the page is already written. An exception leaving a destructor would end
    // the program, hence the catch.
    finish();
  } catch (const std::exception&) {
  }
}

// To be called before the first add, whose sections go to the spool; a false result comes from the
// spool alone.
bool HtmlReport::open(std::string& problem) { return !out_ || spool_.open(problem); }

// Renders the record right away, so that finish needs nothing from it any more. What stays in
// memory is the Entry: the short texts for the overview and the place of the section in the spool.
void HtmlReport::add(const RunRecord& record) {
  if (!out_) return;
  const FinishedTest finished = FinishedTest::of(record);
  Entry& entry = entries_.emplace_back();
  // Taken after the entry was appended, so numbers start at 1. The number forms the article's id
  // and the data-run of its links, and it stays the same when finish sorts.
  entry.number = entries_.size();
  entry.name = decoder_.toUtf8(finished.name);
  // The cut is made in bytes on the raw text, before decoding, so the limit applies to what was
  // recorded and not to its UTF-8 form.
  entry.host = decoder_.toUtf8(record.host.substr(0, kSummaryTextBytes));
  entry.outcome = finished.outcome;
  // A refused or skipped run has no exit to describe, and its table cell stays empty.
  if (!record.launchRefused && record.skipReason.empty()) entry.exitCode = exitDescription(record);
  entry.seconds = record.runSeconds;
  entry.firstError = decoder_.toUtf8(finished.firstError);
  // The times are compared as text, which finds the earliest only as long as startTime keeps a
  // form that sorts by time. A run without a start time is left out.
  if (!record.startTime.empty() && (firstStart_.empty() || record.startTime < firstStart_)) firstStart_ = record.startTime;
  // Comes back empty when the section could not be stored; finish looks at that and reports the
  // page as not whole.
  entry.section = spool_.add(section(record, finished, entry.number));
}

// Builds one article from top to bottom: heading, facts, percent chart, argument check, messages,
// protocol errors and standard error. A block without content is left out, except that a tested
// run without updates gets a note in place of the chart.
std::string HtmlReport::section(const RunRecord& record, const FinishedTest& finished, std::size_t number) const {
  const Outcome outcome = finished.outcome;
  const std::string verdict = verdictName(outcome);
  std::string where;
  // Only the parts that are set appear, with a middle dot between them: host a and shard 2 give
  // "on a · shard 2".
  for (const auto& [what, value] : {std::pair{"on ", &record.host}, std::pair{"device ", &record.device},
                                    std::pair{"label ", &record.label}, std::pair{"shard ", &record.shard}})
    if (!value->empty()) where += (where.empty() ? "" : " \u00b7 ") + std::string(what) + text(*value);
  // The id is what the overview links to, and data-verdict is what the script matches against the
  // verdict counts at the top.
  std::string out = "<article class=\"run " + verdictClass(outcome) + "\" id=\"run-" + std::to_string(number) +
                    "\" data-verdict=\"" + verdict + "\">\n<h3><span class=\"badge " + verdictClass(outcome) + "\">" +
                    verdict + "</span> <span class=\"name\">" + text(record.name) + "</span>";
  if (!where.empty()) out += " " + where;
  out += "</h3>\n";
  // The facts as one preformatted block of "name  value" lines, the deciding one strong: a page
  // of thousands of runs pays for every element.
  std::vector<std::pair<std::string, std::string>> facts;
  // Takes finished HTML, so each caller escapes its own text first. The order of the calls is the
  // order on the page.
  const auto fact = [&facts](const char* name, const std::string& html) { facts.emplace_back(name, html); };
  const auto decided = [](const std::string& html) { return "<strong class=\"decided\">" + html + "</strong>"; };
  if (!finished.firstError.empty()) fact("Decided by", decided(text(finished.firstError)));
  if (!record.skipReason.empty()) fact("Skipped", decided(text(record.skipReason)));
  if (!record.startError.empty()) fact("Not started", text(record.startError));
  // 0 stands for no interruption.
  if (record.interruptedBy) fact("Interrupted", htmlEscaped(signalName(record.interruptedBy) + " to vkt-run"));
  // A non-empty endedBy other than timeout is told as a stall; timeLimit holds the limit that
  // applied in either case.
  if (!record.endedBy.empty())
    fact("Ended by vkt-run", record.endedBy == "timeout" ? "timeout: still running after " + secondsText(record.timeLimit)
                                                         : "stall: no line for " + secondsText(record.timeLimit));
  const bool ran = record.startError.empty() && !record.launchRefused && record.skipReason.empty();
  // A run that only answered an informational option is no test: it gets no run time, no chart and
  // no remark about EndOfTest.
  const bool tested = ran && record.informationalOption.empty();
  // Wider than ran: a run that could not be started still gets its exit code line, next to the
  // reason under "Not started".
  if (!record.launchRefused && record.skipReason.empty()) {
    const std::string exitCode = exitDescription(record);
    std::string ended = htmlEscaped(exitCode);
    if (tested)
      ended += record.endOfTestLine ? " after EndOfTest (line " + std::to_string(record.endOfTestLine) + ")" : ", no EndOfTest";
    fact("Exit code", ended);
    // Shown only when it tells something new, that is when the description is not simply the same
    // number.
    if (std::to_string(record.exitCode()) != exitCode) fact("vkt-run's exit code", std::to_string(record.exitCode()));
  }
  if (tested) fact("Run time", secondsText(record.runSeconds));
  if (!record.startTime.empty()) fact("Started", htmlEscaped(record.startTime));
  std::string command;
  for (const auto& word : record.command) command += (command.empty() ? "" : " ") + word;
  fact("Command", text(command));
  // The width is measured on the names alone, since the values hold tags that take no room on the
  // page.
  std::size_t nameWidth = 0;
  for (const auto& [name, html] : facts) nameWidth = std::max(nameWidth, name.size());
  out += "<pre class=\"facts\">";
  // The values start two columns after the longest name: beside "Exit code" with 9 characters,
  // "Command" with 7 is followed by 9 + 2 - 7 = 4 spaces.
  for (const auto& [name, html] : facts) out += name + std::string(nameWidth + 2 - name.size(), ' ') + html + "\n";
  out += "</pre>\n";
  // kStyle puts the chart in the second grid row beside the facts, which relies on the heading and
  // the facts being the first two children.
  if (tested) out += percentChart(record);

  std::vector<std::string> violations;
  // Findings that are mere catalog notes are left out; vkt-run tells those on standard error.
  for (const auto& f : record.argumentFindings)
    if (f.violation) violations.push_back(f.describe());
  if (!record.catalogError.empty()) violations.push_back("catalog not loaded: " + record.catalogError);
  if (!violations.empty()) {
    out += "<h4>Argument check</h4>\n<ol class=\"events\">\n";
    for (const auto& v : violations) out += "<li class=\"e-error\">" + text(v) + "</li>\n";
    out += "</ol>\n";
  }

  const auto& messages = record.events[static_cast<std::size_t>(EventKind::LogMessage)];
  const auto& failures = record.events[static_cast<std::size_t>(EventKind::TestFailed)];
  // A vector of its own, extended by the failures below; its pointers lead into the record and are
  // used only within this call.
  auto shown = messages.kept();
  const auto failed = failures.kept();
  shown.insert(shown.end(), failed.begin(), failed.end());
  // The two kinds are kept apart in the record, so sorting by line number brings them back into
  // the order of the transcript. It also puts the highest number last, which the column width
  // below is taken from.
  std::sort(shown.begin(), shown.end(), [](const Event* a, const Event* b) { return a->lineNumber < b->lineNumber; });
  if (!shown.empty()) {
    // One preformatted block with a line per event, only errors marked: a page of thousands of
    // runs pays for every element, and these are most of a run's.
    const std::size_t numberWidth = std::to_string(shown.back()->lineNumber).size();
    out += "<pre class=\"messages\">";
    for (const Event* e : shown) {
      const std::string at = std::to_string(e->lineNumber);
      const std::string line = "line " + std::string(numberWidth - at.size(), ' ') + at + "  " + text(describeEvent(*e));
      if (const char* error = errorClass(*e)) out += std::string("<mark class=\"") + error + "\">" + line + "</mark>\n";
      else out += line + "\n";
    }
    // The gap is not marked at its place among the lines; this closing note gives its size for
    // both kinds.
    if (messages.omitted() + failures.omitted() > 0)
      out += "<span class=\"omitted\">" + std::to_string(messages.omitted()) + " LogMessage and " +
             std::to_string(failures.omitted()) + " TestFailed line(s) not kept: the first and last " +
             std::to_string(kKeptPerKind) + " of each kind are shown</span>\n";
    out += "</pre>\n";
  }
  const auto problems = record.protocolProblems.kept();
  if (!problems.empty()) {
    // The heading counts the problems found, the list holds only those kept, so the two can
    // differ.
    out += "<h4>Protocol errors (" + std::to_string(record.protocolProblems.total()) + ")</h4>\n<ol class=\"events\">\n";
    // With a line number the inserted text closes the class attribute and opens value, which sets
    // the list counter to that line. Without one it adds the class whole, for which kStyle leaves
    // the marker empty.
    for (const ProtocolProblem* p : problems)
      out += "<li class=\"e-error" + (p->lineNumber ? "\" value=\"" + std::to_string(p->lineNumber) : std::string(" whole")) +
             "\">" + text(p->text) + "</li>\n";
    out += "</ol>\n";
  }
  if (!record.errorHead.empty()) {
    out += "<h4>Standard error</h4>\n<pre>" + text(record.errorHead);
    // errorBytes counts what the test wrote and errorHead holds its beginning: 70000 bytes with
    // 65536 kept give 4464 more. The comparison also keeps the unsigned difference from wrapping.
    if (record.errorBytes > record.errorHead.size())
      out += "\n<span class=\"omitted\">" + std::to_string(record.errorBytes - record.errorHead.size()) +
             " more bytes not kept</span>";
    out += "</pre>\n";
  }
  out += "</article>\n";
  return out;
}

// Counts over the entries, so it gives the right figures only after the last add. The main element
// it opens is closed by finish.
std::string HtmlReport::head() const {
  std::map<Outcome, std::size_t> counts;
  std::set<std::string> hosts;
  for (const Entry& e : entries_) {
    ++counts[e.outcome];
    if (!e.host.empty()) hosts.insert(e.host);  // a run never started has none
  }
  std::string about = std::to_string(entries_.size()) + (entries_.size() == 1 ? " run" : " runs");
  // A single host is named, several are only counted, and with none the text says nothing about
  // hosts.
  if (hosts.size() == 1) about += " on " + htmlEscaped(*hosts.begin());
  if (hosts.size() > 1) about += " on " + std::to_string(hosts.size()) + " hosts";
  if (!firstStart_.empty()) about += " \u00b7 started " + htmlEscaped(firstStart_);
  about += " \u00b7 written by vkt-run " + projectVersion() + " at " + utcTimestamp(std::chrono::system_clock::now());
  // The policy allows the inline style and script and no other source, so the page has to carry
  // what it shows; an image or a linked file would not load.
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; "
      "script-src 'unsafe-inline'\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
      htmlEscaped(title_) + "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n<header>\n<h1>" +
      htmlEscaped(title_) + "</h1>\n<p class=\"about\">" + about + "</p>\n<ul class=\"counts\" id=\"counts\">\n";
  // Going through kOutcomes puts the failures first. A verdict missing from that list would have
  // no count here, although its runs are on the page.
  for (const Outcome outcome : kOutcomes) {
    const auto count = counts.find(outcome);
    if (count == counts.end()) continue;
    out += "<li class=\"count " + verdictClass(outcome) + "\" data-verdict=\"" + verdictName(outcome) +
           "\"><span class=\"number\">" + std::to_string(count->second) + "</span> <span class=\"verdict\">" +
           verdictName(outcome) + "</span></li>\n";
  }
  // Stays hidden until the script shows it, so that without scripting there is no search box that
  // does nothing. The script finds these elements by their ids.
  out += "</ul>\n<div id=\"controls\" hidden><input type=\"search\" id=\"search\" "
         "placeholder=\"Search names, hosts, messages\" aria-label=\"Search the runs\"> <span id=\"shown\"></span></div>\n"
         "</header>\n<main>\n";
  return out;
}

// Expects the entries as finish sorted them and keeps their order. With two or more hosts the grid
// takes the place of the table; runs without a host do not count towards that.
std::string HtmlReport::overview(const std::vector<const Entry*>& entries) const {
  std::set<std::string> hosts;
  for (const Entry* e : entries)
    if (!e->host.empty()) hosts.insert(e->host);
  if (hosts.size() > 1) return grid(entries);
  // The column widths are repeated in each chunk because only the first has a head. The last
  // column has no class and takes the remaining width; the number of columns has to match the head
  // and the rows.
  const std::string table = "<table class=\"tests\"><colgroup><col class=\"test\"><col class=\"verdict\"><col "
                            "class=\"exit\"><col class=\"time\"><col></colgroup>\n";
  const std::string head =
      "<thead><tr><th>Test</th><th>Verdict</th><th>Exit code</th><th>Run time</th><th>Decided by</th></tr></thead>\n";
  std::vector<std::string> rows;
  for (const Entry* e : entries) {
    const std::string n = std::to_string(e->number);
    // data-run lets the script hide the row together with its article. The entry's texts were
    // decoded in add and are only escaped here. A skipped run shows no time.
    rows.push_back("<tr class=\"run " + verdictClass(e->outcome) + "\" data-run=\"" + n + "\"><td class=\"name\"><a href=\"#run-" +
           n + "\">" + htmlEscaped(e->name) + "</a></td><td class=\"verdict\">" + verdictName(e->outcome) + "</td><td>" + htmlEscaped(e->exitCode) + "</td><td class=\"number\">" + (e->outcome == Outcome::Skipped ? "" : secondsText(e->seconds)) +
           "</td><td class=\"first-error\">" + htmlEscaped(e->firstError) + "</td></tr>\n");
  }
  return "<section id=\"overview\">\n<h2>Tests</h2>\n" + inChunks(table, head, rows) + "</section>\n";
}

// Hosts against tests; the longer list runs down the page. Both are in the order of their worst
// verdict, so that failures gather at the top left.
std::string HtmlReport::grid(const std::vector<const Entry*>& entries) const {
  std::vector<std::string> tests, hosts;
  std::set<std::string> testsSeen, hostsSeen;
  // Keyed by test and host in that order whichever way the grid lies. The list is there because a
  // test may have run more than once on a host.
  std::map<std::pair<std::string, std::string>, std::vector<const Entry*>> cells;
  for (const Entry* e : entries) {
    // Only the first sight of a name adds it. As the entries come worst verdict first, that order
    // of first sight is the order by worst verdict.
    if (testsSeen.insert(e->name).second) tests.push_back(e->name);
    // Runs without a host share a row or column with an empty heading.
    if (hostsSeen.insert(e->host).second) hosts.push_back(e->host);
    cells[{e->name, e->host}].push_back(e);
  }
  // With equal numbers the tests run down the page.
  const bool testsDown = tests.size() >= hosts.size();
  const std::vector<std::string>& rows = testsDown ? tests : hosts;
  const std::vector<std::string>& columns = testsDown ? hosts : tests;
  std::string head = "<thead><tr><th></th>";
  for (const auto& column : columns) head += "<th class=\"column\">" + htmlEscaped(column) + "</th>";
  head += "</tr></thead>\n";
  std::vector<std::string> lines;
  for (const auto& row : rows) {
    // The reference into lines holds because nothing is appended to lines until this row is
    // complete.
    std::string& out = lines.emplace_back("<tr><th class=\"row\">" + htmlEscaped(row) + "</th>");
    for (const auto& column : columns) {
      // Row and column are turned back into test and host to match the key.
      const auto cell = cells.find(testsDown ? std::pair{row, column} : std::pair{column, row});
      out += "<td class=\"cell\">";
      if (cell != cells.end()) {
        for (const Entry* e : cell->second) {
          const std::string n = std::to_string(e->number);
          // The cell shows only a mark, so the title names test, host and verdict. Being a link
          // and not a table row, it is dimmed by the script and not hidden, which keeps the grid
          // in shape.
          out += "<a class=\"" + verdictClass(e->outcome) + "\" data-run=\"" + n + "\" href=\"#run-" + n + "\" title=\"" +
                 htmlEscaped(e->name + " on " + e->host + ": " + verdictName(e->outcome)) + "\">" +
                 lookOf(e->outcome).mark + "</a>";
        }
      }
      out += "</td>";
    }
    out += "</tr>\n";
  }
  return "<section id=\"overview\">\n<h2>" + std::string(testsDown ? "Tests \u00d7 hosts" : "Hosts \u00d7 tests") + "</h2>\n" +
         inChunks("<table class=\"grid\">\n", head, lines) + "</section>\n";
}

// Writes the page in its final order and returns false when a section is missing or could not be
// copied. The page is closed properly even then, and the stream is marked bad.
bool HtmlReport::finish() {
  // A second call, such as the destructor's, writes nothing and returns true whatever the first
  // one returned.
  if (!out_ || finished_) return true;
  // Set before anything is written, so that after an exception in here the destructor does not
  // start a second page on the same stream.
  finished_ = true;
  std::vector<const Entry*> entries;
  for (const Entry& e : entries_) entries.push_back(&e);
  // Failures come first because of the order in which Outcome declares its values. The sort is
  // stable, so repeated runs of a test on one host stay in the order they were added.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry* a, const Entry* b) {
    if (a->outcome != b->outcome) return a->outcome < b->outcome;
    if (a->name != b->name) return a->name < b->name;
    return a->host < b->host;
  });
  bool good = spool_.good();
  *out_ << head() << overview(entries) << "<section id=\"runs\">\n<h2>Runs, failures first</h2>\n";
  // The spool holds the sections in the order of add, so each is fetched by its own place. After
  // the first failure no more are copied.
  for (const Entry* e : entries)
    if (e->section) good = good && spool_.copy(*e->section, *out_);
  *out_ << "</section>\n</main>\n<script>" << kScript << "</script>\n</body>\n</html>\n";
  // An entry whose section was never stored was passed over above and makes the page incomplete
  // here.
  for (const Entry& e : entries_) good = good && e.section.has_value();
  if (!good) {
    std::cerr << "vkt-run: " << spool_.failure() << "\n";
    out_->setstate(std::ios::badbit);  // the page is not whole: its own check says so
  }
  // Comes after the last copy and after failure() was asked, and happens on failure too, so no
  // spool is left behind by a finished report.
  spool_.remove();
  return good;
}

}  // namespace vkt::tools
