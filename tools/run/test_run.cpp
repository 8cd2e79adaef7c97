#include "tools/run/test_run.h"

#include "tools/common/utc_time.h"
#include "tools/run/end_record.h"
#include "tools/run/output_channel.h"

namespace vkt::tools {
namespace {

// Each pass of the final read counts this much, however little it got, so the 16 MiB below allow
// at most 256 reads of standard output.
constexpr std::size_t kReadBytes = 65536;
// What is still read after the test ended: its last words, but not a flood from what it left.
constexpr std::size_t kFinalReadBytes = 16 << 20;
// The wait runTests asks for in each round; exits, signals and time limits are looked at between
// waits.
constexpr auto kTick = std::chrono::milliseconds(20);
// How long a killed group may take to go. A killed process needs a moment to tear down, much
// longer on a busy machine and for a process with many threads (a test under wine); only a
// group that never empties (a process stuck in the kernel, or a zombie nobody reaps) uses it
// up, and vkt-run then ends without it.
constexpr auto kKillSettling = std::chrono::seconds(2);

}  // namespace

void TestRun::start(Clock::time_point now) {
  started_ = true;
  if (sinks_.opening) sinks_.opening(sinks_);
  start_ = lastLine_ = now;
  record_.startTime = utcTimestamp(std::chrono::system_clock::now());
  record_.host = hostName();
  if (sinks_.display) sinks_.display->start();
  if (sinks_.json) {
    sinks_.json->start(record_);
    sinks_.json->flush();
  }
  try {
    child_ = std::make_unique<ChildProcess>(record_.command);
  } catch (const std::exception& failure) {
    record_.startError = failure.what();
    finish();
  }
}

// A single read per stream and round keeps a test that prints without pause from holding up the
// others in the loop.
void TestRun::serve(Readiness ready) {
  if (ready.output) readOnce(Stream::Output);
  if (ready.error) readOnce(Stream::Error);
  if (sinks_.json) sinks_.json->flush();
}

bool TestRun::readOnce(Stream stream) {
  char buffer[kReadBytes];
  const std::size_t got = child_->read(stream, buffer, sizeof buffer);
  // Nothing read is what ends the draining loops in tick().
  if (got == 0) return false;
  const std::string_view bytes(buffer, got);
  if (stream == Stream::Output) {
    output(bytes);
  } else {
    // Standard error skips the splitter and line(), so it does not put off a stall.
    record_.noteError(bytes);
    if (sinks_.display) sinks_.display->passThrough(bytes);
  }
  return true;
}

void TestRun::output(std::string_view bytes) {
  if (sinks_.transcript) sinks_.transcript->write(bytes.data(), static_cast<std::streamsize>(bytes.size())).flush();
  if (!record_.informationalOption.empty()) {
    // An informational answer is text for people: passed through as it is.
    if (sinks_.showAnswer) writeStandardStream(sinks_.answerStream, bytes, Piece::TestText);
    if (sinks_.capture && sinks_.capture->size() < kMaxCaptureBytes)
      sinks_.capture->append(bytes.substr(0, kMaxCaptureBytes - sinks_.capture->size()));
  }
  for (const auto& split : splitter_.feed(bytes)) line(split);
}

void TestRun::line(const SplitLine& split) {
  lastLine_ = Clock::now();
  if (!record_.informationalOption.empty()) {
    ++record_.lines;
    std::string text = split.bytes;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (sinks_.json) sinks_.json->output(record_.lines, text);
    record_.output.add(text.substr(0, kKeptTextBytes));
    return;
  }
  if (sinks_.echo) {
    std::string_view text = split.bytes;
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    // Dropped, and counted, when its reader is too far behind: it never holds up the run.
    writeStandardStream(*sinks_.echo, sinks_.style->shown("[" + (sinks_.echoName.empty() ? record_.name : sinks_.echoName) + "] " + std::string(text)) + "\n",
                        Piece::TestText);
  }
  const double seconds = std::chrono::duration<double>(lastLine_ - start_).count();
  const Event& event = record_.noteLine(split, seconds);
  if (sinks_.json) sinks_.json->event(event, split.length, seconds);
  if (!sinks_.display) return;
  if (event.kind == EventKind::UpdatePercentage) {
    sinks_.display->setPercent(event.percent);
  } else if (event.kind == EventKind::LogMessage) {
    const LogMessageRole role = logMessageRole(event);
    const bool ownText = role == LogMessageRole::String || role == LogMessageRole::Error;
    const std::string& text = event.translated ? event.messageText : ownText ? event.parameter : describeEvent(event);
    sinks_.display->setMessage(sinks_.style->shown(text));
  }
}

void TestRun::endGroup(Clock::time_point now) {
  // A time limit bounds vkt-run's end too, however its own readers behave.
  if (!record_.endedBy.empty()) boundStandardStreamsEnd();
  child_->endGroup();
  killAt_ = now + kTerminationGrace;
}

void TestRun::tick(Clock::time_point now, int endingSignal) {
  if (done_ || !child_) return;
  if (!exited_) {
    // A signal to vkt-run before it ends the test for another reason is how the test ended,
    // also when the test ends on its own first: Ctrl+Break reaches a Windows test too.
    const bool interrupted = endingSignal && !killAt_;
    if (interrupted) record_.interruptedBy = endingSignal;
    if (auto status = child_->poll()) {
      // Whatever it wrote is in the pipes now. Read what is there, not to EOF: a process it
      // started may hold the pipes open for much longer.
      for (Stream stream : {Stream::Output, Stream::Error})
        for (std::size_t read = 0; read < kFinalReadBytes && readOnce(stream); read += kReadBytes) {
        }
      record_.exit = status;
      // Ended before its first line because it could not be loaded: it never ran.
      if (record_.lines == 0) record_.startError = loadFailure(record_.command, *status, record_.errorHead).value_or("");
      record_.runSeconds = std::chrono::duration<double>(now - start_).count();
      exited_ = true;
      if (child_->groupAlive()) {
        if (!killAt_) {
          record_.groupLeftovers = true;
          endGroup(now);
        }
      } else {
        finish();
      }
      return;
    }
    if (!killAt_) {
      if (interrupted) {
        endGroup(now);
      } else if (limits_.timeout > 0 && now - start_ >= std::chrono::duration<double>(limits_.timeout)) {
        record_.endedBy = "timeout";
        record_.timeLimit = limits_.timeout;
        endGroup(now);
      } else if (limits_.stall > 0 && now - lastLine_ >= std::chrono::duration<double>(limits_.stall)) {
        record_.endedBy = "stall";
        record_.timeLimit = limits_.stall;
        endGroup(now);
      }
      return;
    }
  } else if (!child_->groupAlive()) {
    finish();
    return;
  }
  if (killAt_ && now >= *killAt_) {
    if (killed_) {
      // Nothing outlives a kill; what still answers is a zombie nobody reaps, or a process
      // stuck in the kernel, and neither is waited for.
      finish();
      return;
    }
    child_->killGroup();
    killed_ = true;
    killAt_ = now + kKillSettling;
  }
}

void TestRun::cancel(int endingSignal) { skip("not run: vkt-run got " + signalName(endingSignal)); }

void TestRun::skip(const std::string& reason) {
  started_ = true;
  if (sinks_.json) sinks_.json->start(record_);
  record_.skipReason = reason;
  finish();
}

void TestRun::stop(Clock::time_point now, const std::string& reason) {
  if (done_ || !child_ || exited_ || killAt_) return;
  record_.skipReason = reason;
  endGroup(now);
}

void TestRun::replay(std::istream& transcript) {
  started_ = true;
  if (sinks_.json) sinks_.json->start(record_);
  char buffer[kReadBytes];
  // The last, short read fails but still delivers bytes, hence the gcount() test. A transcript of
  // 70000 bytes comes as 65536, then 4464, then 0, which ends the loop.
  while (transcript.read(buffer, sizeof buffer) || transcript.gcount() > 0) {
    output(std::string_view(buffer, static_cast<std::size_t>(transcript.gcount())));
    if (sinks_.json) sinks_.json->flush();
  }
  finish();
}

void TestRun::finish() {
  if (done_) return;
  done_ = true;
  if (auto rest = splitter_.finish()) {
    line(*rest);
    if (record_.informationalOption.empty()) record_.unterminatedLine = record_.lines;
  }
  if (child_) {
    child_->close(Stream::Output);
    child_->close(Stream::Error);
  }
  record_.finishProtocol();
  if (sinks_.display) sinks_.display->clear();
  if (sinks_.json) {
    sinks_.json->summary(record_);
    sinks_.json->flush();
  }
  if (sinks_.endRecord) {
    writeEndRecord(*sinks_.endRecord, record_);
    sinks_.endRecord->flush();
  }
}

void runTests(const std::vector<TestRun*>& runs, std::size_t parallel, const std::function<void(TestRun&)>& onDone,
              const std::string* stopReason, const std::function<void()>& onTurn) {
  std::size_t next = 0;
  std::vector<TestRun*> active;
  for (;;) {
    const int endingSignal = receivedEndingSignal();
    const bool stopping = stopReason && !stopReason->empty();
    while (next < runs.size() && (endingSignal || stopping || active.size() < parallel)) {
      TestRun& run = *runs[next++];
      if (endingSignal) run.cancel(endingSignal);
      else if (stopping) run.skip("not started: " + *stopReason);
      else run.start(Clock::now());
      if (run.done()) onDone(run);
      else active.push_back(&run);
    }
    if (stopping && !endingSignal)
      for (TestRun* run : active) run->stop(Clock::now(), "ended: " + *stopReason);
    if (active.empty()) return;
    std::vector<ChildProcess*> children;
    for (TestRun* run : active) children.push_back(run->child());
    const std::vector<Readiness> ready = waitForChildren(children, kTick);
    for (std::size_t i = 0; i < active.size(); ++i) active[i]->serve(ready[i]);
    const auto now = Clock::now();
    const int signalNow = receivedEndingSignal();
    for (auto it = active.begin(); it != active.end();) {
      (*it)->tick(now, signalNow);
      if ((*it)->done()) {
        onDone(**it);
        it = active.erase(it);
      } else {
        ++it;
      }
    }
    if (onTurn) onTurn();
  }
}

}  // namespace vkt::tools
