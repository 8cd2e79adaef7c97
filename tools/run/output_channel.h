#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "tools/platform/run_system.h"

namespace vkt::tools {

// What a piece of vkt-run's own output is, for when its reader does not keep up.
enum class Piece {
  Own,        // vkt-run's own text (messages, the summary, JSON Lines, the bar's erasing): always taken
  Frame,      // a frame of the progress bar: dropped when it does not fit
  TestText,   // the test's informational answer, text for people: dropped when it does not fit, and counted
  TestBytes,  // the test's standard error, bytes: dropped when they do not fit, and counted
};

// Bytes for vkt-run's standard streams, taken at once and written by a thread of the channel's
// own, so that no reader of vkt-run's output, however slow or stuck, holds up a run. A frame or
// the test's bytes that would make more than `capacity` bytes wait are dropped whole. One channel
// serves one stream, or both when they are one file, and keeps the order of what it takes. After
// a failed write, the stream's later bytes are dropped.
class OutputChannel {
 public:
  using Clock = std::chrono::steady_clock;
  // Writes every byte of a stream, waiting as long as it takes; returns the reason of a
  // failure, empty when all was written.
  using Writer = std::function<std::string(Stream stream, std::string_view bytes, bool text)>;

  OutputChannel(std::size_t capacity, Writer writer);
  // Waits for the thread: only for a writer that ends its writes.
  ~OutputChannel();
  OutputChannel(const OutputChannel&) = delete;
  OutputChannel& operator=(const OutputChannel&) = delete;

  // Takes the bytes without waiting; false when they were dropped.
  bool append(Stream stream, std::string_view bytes, Piece piece);
  // Waits until every byte taken has been written (or given up after a failure), at most until
  // `until`, and no longer than `idle` after `since` or after the last byte written, whichever
  // is later. True when none is left.
  bool drain(Clock::time_point since, Clock::time_point until, Clock::duration idle);
  // The first failure of a write to the stream; empty when there was none.
  std::string failure(Stream stream) const;
  // How many of the test's bytes for the stream were dropped.
  std::uint64_t droppedTestBytes(Stream stream) const;

 private:
  struct Chunk {
    Stream stream;
    Piece piece;
    std::string bytes;
  };
  void writeAll();

  const std::size_t capacity_;
  const Writer writer_;
  mutable std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable progress_;
  std::deque<Chunk> queue_;
  std::size_t waiting_ = 0;     // taken and not yet written, the chunk being written included
  Clock::time_point lastWrite_ = Clock::now();
  std::string failure_[2];
  std::uint64_t dropped_[2] = {};
  bool stop_ = false;
  std::thread thread_;
};

// vkt-run's standard output and error through output channels (one for both when they are one
// file): std::cout and std::cerr write vkt-run's own text into them. Called once at the start,
// after the signals are taken over.
void takeOverStandardStreams();
// Bytes for vkt-run's standard output or error, after what std::cout or std::cerr holds;
// never waits. False when they were dropped.
bool writeStandardStream(Stream stream, std::string_view bytes, Piece piece);
// From now on vkt-run's end waits for its readers only within the bounds below: a time limit
// ended a test.
void boundStandardStreamsEnd();
// At vkt-run's end: says what of the test's output was dropped, waits for the readers to take
// what is left, and says on standard error when standard output could not be written. The
// readers are waited for as long as it takes (a pager, a slow log: nothing is lost), unless a
// time limit ended a test or an ending signal came, before or during the wait: then at most
// kStandardStreamsEndBound from then, and kStandardStreamsIdleBound in which they take nothing.
// Returns the exit code, a 0 turned into kExitUsage when either stream could not be written.
// What is still waiting then is left to the process's end.
int finishStandardStreams(int exitCode);

constexpr std::size_t kStandardStreamCapacity = 4 << 20;
constexpr auto kStandardStreamsEndBound = std::chrono::seconds(1);
constexpr auto kStandardStreamsIdleBound = std::chrono::milliseconds(250);

}  // namespace vkt::tools
