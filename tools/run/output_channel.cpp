#include "tools/run/output_channel.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <streambuf>

#include "tools/common/tool_command_line.h"

namespace vkt::tools {
namespace {

// Written a piece at a time, so that a drain sees a slow reader take bytes.
constexpr std::size_t kWriteBytes = 16384;

std::size_t indexOf(Stream stream) { return stream == Stream::Output ? 0 : 1; }

bool isTestPiece(Piece piece) { return piece == Piece::TestText || piece == Piece::TestBytes; }

// The put area of std::cout or std::cerr, handed to the channel as vkt-run's own text; a
// stream whose writes failed turns bad at its next flush.
class ChannelBuffer : public std::streambuf {
 public:
  ChannelBuffer(OutputChannel& channel, Stream stream) : channel_(channel), stream_(stream) { restart(); }

 protected:
  int_type overflow(int_type c) override {
    if (!hand()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return hand() ? 0 : -1; }

 private:
  bool hand() {
    const std::string_view held(pbase(), static_cast<std::size_t>(pptr() - pbase()));
    channel_.append(stream_, held, Piece::Own);
    restart();
    return channel_.failure(stream_).empty();
  }
  void restart() { setp(buffer_, buffer_ + sizeof buffer_); }

  OutputChannel& channel_;
  Stream stream_;
  char buffer_[4096];
};

// Never destroyed: its thread may still be in a write when vkt-run exits, which nothing waits for.
struct StandardStreams {
  StandardStream streams[2] = {StandardStream(Stream::Output), StandardStream(Stream::Error)};
  std::unique_ptr<OutputChannel> channels[2];
  OutputChannel* of[2] = {};
  std::unique_ptr<ChannelBuffer> buffers[2];

  StandardStreams() {
    const auto writer = [this](Stream stream, std::string_view bytes, bool text) {
      return streams[indexOf(stream)].write(bytes, text);
    };
    channels[0] = std::make_unique<OutputChannel>(kStandardStreamCapacity, writer);
    if (!standardStreamsShareAFile()) channels[1] = std::make_unique<OutputChannel>(kStandardStreamCapacity, writer);
    of[0] = channels[0].get();
    of[1] = channels[1] ? channels[1].get() : channels[0].get();
    for (Stream stream : {Stream::Output, Stream::Error})
      buffers[indexOf(stream)] = std::make_unique<ChannelBuffer>(*of[indexOf(stream)], stream);
  }
  OutputChannel& channel(Stream stream) { return *of[indexOf(stream)]; }
};
StandardStreams* gStandardStreams = nullptr;
bool gEndBounded = false;

constexpr auto kEndLook = std::chrono::milliseconds(20);

// Waits for the readers to take what is left, as long as they need while the end is unbounded;
// an ending signal is taken between two looks.
void awaitReaders(StandardStreams& streams) {
  while (!gEndBounded && !receivedEndingSignal()) {
    bool taken = true;
    for (const auto& channel : streams.channels) {
      const auto now = OutputChannel::Clock::now();
      if (channel) taken = channel->drain(now, now + kEndLook, kEndLook) && taken;
    }
    if (taken) return;
    waitForChildren({}, std::chrono::milliseconds(0));
  }
  const auto start = OutputChannel::Clock::now();
  for (const auto& channel : streams.channels)
    if (channel) channel->drain(start, start + kStandardStreamsEndBound, kStandardStreamsIdleBound);
}

}  // namespace

OutputChannel::OutputChannel(std::size_t capacity, Writer writer)
    : capacity_(capacity), writer_(std::move(writer)), thread_([this] { writeAll(); }) {}

OutputChannel::~OutputChannel() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  work_.notify_all();
  thread_.join();
}

bool OutputChannel::append(Stream stream, std::string_view bytes, Piece piece) {
  if (bytes.empty()) return true;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    const std::size_t s = indexOf(stream);
    if (!failure_[s].empty()) return true;  // lost to the failure, which is reported instead
    if (piece != Piece::Own && waiting_ + bytes.size() > capacity_) {
      if (isTestPiece(piece)) dropped_[s] += bytes.size();
      return false;
    }
    // Pieces of one kind in a row are one chunk, so many small ones cost no more than one.
    const bool text = piece != Piece::TestBytes;
    if (!queue_.empty() && queue_.back().stream == stream && (queue_.back().piece != Piece::TestBytes) == text &&
        queue_.back().bytes.size() < kWriteBytes)
      queue_.back().bytes.append(bytes);
    else
      queue_.push_back({stream, piece, std::string(bytes)});
    waiting_ += bytes.size();
  }
  work_.notify_one();
  return true;
}

void OutputChannel::writeAll() {
  blockSignalsInThisThread();
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_.wait(lock, [this] { return stop_ || !queue_.empty(); });
    if (queue_.empty()) return;
    const Chunk chunk = std::move(queue_.front());
    queue_.pop_front();
    const std::size_t s = indexOf(chunk.stream);
    std::string_view rest = chunk.bytes;
    while (!rest.empty() && failure_[s].empty()) {
      const std::string_view piece = rest.substr(0, kWriteBytes);
      lock.unlock();
      std::string failure = writer_(chunk.stream, piece, chunk.piece != Piece::TestBytes);
      lock.lock();
      if (!failure.empty()) {
        failure_[s] = std::move(failure);
        break;
      }
      rest.remove_prefix(piece.size());
      waiting_ -= piece.size();
      lastWrite_ = Clock::now();
      progress_.notify_all();
    }
    // What a failed stream still had is given up.
    waiting_ -= rest.size();
    progress_.notify_all();
  }
}

bool OutputChannel::drain(Clock::time_point since, Clock::time_point until, Clock::duration idle) {
  std::unique_lock<std::mutex> lock(mutex_);
  while (waiting_ > 0) {
    const Clock::time_point giveUp = std::min(until, std::max(since, lastWrite_) + idle);
    if (Clock::now() >= giveUp) return false;
    progress_.wait_until(lock, giveUp);
  }
  return true;
}

std::string OutputChannel::failure(Stream stream) const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return failure_[indexOf(stream)];
}

std::uint64_t OutputChannel::droppedTestBytes(Stream stream) const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return dropped_[indexOf(stream)];
}

void takeOverStandardStreams() {
  gStandardStreams = new StandardStreams;
  std::cout.flush();
  std::cerr.flush();
  std::cout.rdbuf(gStandardStreams->buffers[0].get());
  std::cerr.rdbuf(gStandardStreams->buffers[1].get());
}

bool writeStandardStream(Stream stream, std::string_view bytes, Piece piece) {
  gStandardStreams->buffers[indexOf(stream)]->pubsync();
  return gStandardStreams->channel(stream).append(stream, bytes, piece);
}

void boundStandardStreamsEnd() { gEndBounded = true; }

int finishStandardStreams(int exitCode) {
  StandardStreams& streams = *gStandardStreams;
  std::cout.flush();
  std::cerr.flush();
  // Said before the wait, behind what was taken: it reaches a reader that takes the rest.
  for (Stream stream : {Stream::Error, Stream::Output}) {
    if (const std::uint64_t dropped = streams.channel(stream).droppedTestBytes(stream))
      std::cerr << "vkt-run: " << dropped << " bytes of the test's standard "
                << (stream == Stream::Error ? "error" : "output") << " not passed on: its reader did not keep up\n";
  }
  awaitReaders(streams);
  const auto start = OutputChannel::Clock::now();
  const auto until = start + kStandardStreamsEndBound;
  const std::string outputFailure = streams.channel(Stream::Output).failure(Stream::Output);
  if (!outputFailure.empty()) {
    OutputChannel& error = streams.channel(Stream::Error);
    // Only a standard error that took everything is waited for once more.
    const bool taken = error.drain(start, until, kStandardStreamsIdleBound);
    std::cerr << "vkt-run: cannot write standard output: " << outputFailure << "\n";
    if (taken) error.drain(OutputChannel::Clock::now(), until, kStandardStreamsIdleBound);
  }
  const bool failed = !outputFailure.empty() || !streams.channel(Stream::Error).failure(Stream::Error).empty();
  return failed && exitCode == 0 ? kExitUsage : exitCode;
}

}  // namespace vkt::tools
