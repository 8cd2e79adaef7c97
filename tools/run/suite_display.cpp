#include "tools/run/suite_display.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "tools/run/output_channel.h"

namespace vkt::tools {
namespace {

constexpr std::size_t kRowBarWidth = 20;
// What a row keeps of a name or a message: more than any terminal is wide.
constexpr std::size_t kKeptColumns = 1024;
// From the cursor, parked at the block's first column, to the end of the screen: the block, also
// when a narrower window has wrapped its lines.
constexpr std::string_view kEraseBlock = "\r\033[J";

// "5 s", "2 min 5 s", "1 h 3 min", "2 h": whole seconds, rounded up, at least 1; a smaller unit
// only when it is not 0.
std::string durationText(double seconds) {
  const auto whole = std::max<long long>(1, static_cast<long long>(std::ceil(seconds)));
  const auto inUnits = [](long long large, const char* largeUnit, long long small, const char* smallUnit) {
    return std::to_string(large) + largeUnit + (small ? " " + std::to_string(small) + smallUnit : "");
  };
  if (whole < 60) return std::to_string(whole) + " s";
  if (whole < 3600) return inUnits(whole / 60, " min", whole % 60, " s");
  return inUnits(whole / 3600, " h", whole % 3600 / 60, " min");
}

std::string totalLine(const SuiteBlock& block) {
  const std::size_t total = block.done + block.running.size() + block.waiting;
  std::string line = std::to_string(block.done) + " of " + std::to_string(total) + " tests done";
  if (!block.tally.empty()) line += " (" + block.tally + ")";
  line += ", " + std::to_string(block.running.size()) + " running, " + std::to_string(block.waiting) + " waiting";
  if (block.secondsLeft) line += ", about " + durationText(*block.secondsLeft) + " left";
  return line;
}

// The text cut to the width, without the blanks a cut or an empty field leaves at its end.
std::string fitted(std::string_view text, std::size_t width) {
  std::string line = fitToWidth(text, width);
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

std::string rowLine(const SuiteRow& row, std::size_t nameColumns) {
  std::string name = fitToWidth(row.name, nameColumns);
  name.append(nameColumns - columnsOf(name), ' ');
  std::string percent = row.percent ? std::to_string(*row.percent) + "%" : "";
  percent.insert(0, 4 - std::min<std::size_t>(4, percent.size()), ' ');
  return "  " + name + "  " + percentBar(row.percent.value_or(0), kRowBarWidth) + " " + percent + "  " + row.message;
}

}  // namespace

std::vector<std::string> suiteBlockLines(const SuiteBlock& block, std::size_t width, std::size_t height) {
  std::vector<std::string> lines = {fitted(totalLine(block), width)};
  const std::size_t room = height > 1 ? height - 1 : 0;
  const std::size_t rows = block.running.size() <= room ? block.running.size() : room > 0 ? room - 1 : 0;
  std::size_t nameColumns = 0;
  for (std::size_t i = 0; i < rows; ++i)
    nameColumns = std::max(nameColumns, std::min(columnsOf(block.running[i].name), kSuiteNameColumns));
  for (std::size_t i = 0; i < rows; ++i) lines.push_back(fitted(rowLine(block.running[i], nameColumns), width));
  if (rows < block.running.size() && room > 0)
    lines.push_back(fitted("  +" + std::to_string(block.running.size() - rows) + " more running", width));
  return lines;
}

double estimatedSecondsLeft(double meanSeconds, const std::vector<double>& runningSeconds, std::size_t waiting,
                            std::size_t jobs) {
  double work = meanSeconds * static_cast<double>(waiting);
  double longest = 0;
  for (double seconds : runningSeconds) {
    const double left = std::max(meanSeconds - seconds, 0.0);
    work += left;
    longest = std::max(longest, left);
  }
  const std::size_t lanes = std::max<std::size_t>(1, std::min(jobs, runningSeconds.size() + waiting));
  return std::max(work / static_cast<double>(lanes), longest);
}

SuiteDisplay::Row::Row(SuiteDisplay& display, std::string name) : display_(display) {
  shown.name = std::move(name);
}

void SuiteDisplay::Row::start() {
  if (state_ != State::Waiting) return;
  state_ = State::Running;
  started = Clock::now();
  --display_.waiting_;
  display_.running_.push_back(this);
  display_.changed();
}

void SuiteDisplay::Row::setPercent(unsigned percent) {
  shown.percent = percent;
  display_.changed();
}

void SuiteDisplay::Row::setMessage(std::string_view text) {
  shown.message = fitToWidth(text, kKeptColumns);
  display_.changed();
}

void SuiteDisplay::Row::passThrough(std::string_view bytes) { display_.passThrough(bytes); }

void SuiteDisplay::Row::clear() {
  if (state_ == State::Ended) return;
  if (state_ == State::Waiting) {
    --display_.waiting_;
  } else {
    display_.timedSeconds_ += std::chrono::duration<double>(Clock::now() - started).count();
    ++display_.timed_;
    auto& running = display_.running_;
    running.erase(std::find(running.begin(), running.end(), this));
  }
  state_ = State::Ended;
  // Moved out, not assigned over, so that its buffers go.
  const SuiteRow released = std::move(shown);
  display_.changed_ = true;
}

SuiteDisplay::SuiteDisplay(Terminal terminal, std::size_t jobs, const TextStyle& style)
    : terminal_(terminal), jobs_(jobs), style_(style),
      plain_(terminal == Terminal::Escapes ? Terminal::None : terminal) {}

RunView& SuiteDisplay::add(const std::string& name) {
  ++waiting_;
  return rows_.emplace_back(*this, fitToWidth(style_.shown(name), kKeptColumns));
}

void SuiteDisplay::finished(const FinishedTest& test) {
  ++done_;
  tally_.add(test.outcome);
  if (terminal_ != Terminal::Escapes) {
    const std::size_t total = done_ + running_.size() + waiting_;
    plain_.setPercent(static_cast<unsigned>(done_ * 100 / total));
    plain_.setMessage(std::to_string(done_) + " of " + std::to_string(total) + " tests done");
    return;
  }
  erase();
  std::ostringstream line;
  // Its own line, also after a test's standard error that ended inside one.
  if (errorMidLine_) line << '\n';
  errorMidLine_ = false;
  writeSuiteLine(line, test, style_);
  writeStandardStream(Stream::Error, line.str(), Piece::Own);
  changed();
}

void SuiteDisplay::changed() {
  changed_ = true;
  refresh();
}

void SuiteDisplay::refresh() {
  if (terminal_ != Terminal::Escapes || errorMidLine_) return;
  const auto now = Clock::now();
  if ((changed_ && now - lastFrame_ >= kSuiteFrameInterval) || (drawn_ && now - lastFrame_ >= kSuiteClockInterval))
    draw(now);
}

void SuiteDisplay::passThrough(std::string_view bytes) {
  if (terminal_ != Terminal::Escapes) {
    plain_.passThrough(bytes);
    return;
  }
  if (bytes.empty()) return;
  erase();
  writeStandardStream(Stream::Error, bytes, Piece::TestBytes);
  errorMidLine_ = bytes.back() != '\n';
  changed();
}

void SuiteDisplay::clear() {
  erase();
  plain_.clear();
}

SuiteBlock SuiteDisplay::block(Clock::time_point now) const {
  SuiteBlock block;
  block.done = done_;
  block.tally = tally_.text();
  std::vector<double> runningSeconds;
  for (const Row* row : running_) {
    block.running.push_back(row->shown);
    runningSeconds.push_back(std::chrono::duration<double>(now - row->started).count());
  }
  block.waiting = waiting_;
  if (timed_ > 0 && !running_.empty())
    block.secondsLeft =
        estimatedSecondsLeft(timedSeconds_ / static_cast<double>(timed_), runningSeconds, waiting_, jobs_);
  return block;
}

void SuiteDisplay::draw(Clock::time_point now) {
  lastFrame_ = now;
  // One line short of the screen, so that moving back to the block's start never passes its top.
  const std::size_t height = std::max<std::size_t>(standardErrorLines(), 2) - 1;
  const std::vector<std::string> lines = suiteBlockLines(block(now), standardErrorColumns() - 1, height);
  std::string frame(kEraseBlock);
  for (std::size_t i = 0; i < lines.size(); ++i) frame += (i ? "\n" : "") + lines[i];
  // Back to the block's first column, where the next frame, a test's line or its stderr begins.
  frame += '\r';
  if (lines.size() > 1) frame += "\033[" + std::to_string(lines.size() - 1) + "A";
  // A frame that its reader is too far behind for is left out; the one on screen stays.
  if (!writeStandardStream(Stream::Error, frame, Piece::Frame)) return;
  drawn_ = true;
  changed_ = false;
}

void SuiteDisplay::erase() {
  if (!drawn_) return;
  writeStandardStream(Stream::Error, kEraseBlock, Piece::Own);
  drawn_ = false;
}

}  // namespace vkt::tools
