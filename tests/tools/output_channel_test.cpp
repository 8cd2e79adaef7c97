#include "tools/run/output_channel.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

namespace vkt::tools {
namespace {

// A reader that can be held: each write waits while it is, then is kept per stream.
class HeldReader {
 public:
  std::string write(Stream stream, std::string_view bytes) {
    std::unique_lock<std::mutex> lock(mutex_);
    released_.wait(lock, [this] { return !held_; });
    if (stream == failing_) return "no space";
    (stream == Stream::Output ? out_ : err_).append(bytes);
    return "";
  }
  void hold() { set(true); }
  void release() { set(false); }
  void failOn(Stream stream) {
    const std::lock_guard<std::mutex> lock(mutex_);
    failing_ = stream;
  }
  std::string taken(Stream stream) {
    const std::lock_guard<std::mutex> lock(mutex_);
    return stream == Stream::Output ? out_ : err_;
  }
  OutputChannel::Writer writer() {
    return [this](Stream stream, std::string_view bytes, bool) { return write(stream, bytes); };
  }

 private:
  void set(bool held) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      held_ = held;
    }
    released_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable released_;
  bool held_ = false;
  std::optional<Stream> failing_;
  std::string out_, err_;
};

constexpr auto kForever = std::chrono::hours(1);

// While the reader takes nothing, vkt-run's own text is always taken; a frame or the test's
// bytes are taken whole while they fit, and dropped whole after, the test's counted. The reader
// then gets every taken byte in order.
TEST(OutputChannel, DropsWhatDoesNotFitExceptItsOwnText) {
  HeldReader reader;
  reader.hold();
  OutputChannel channel(10, reader.writer());
  EXPECT_TRUE(channel.append(Stream::Error, "aaaa", Piece::Own));
  EXPECT_TRUE(channel.append(Stream::Error, "bbbbbb", Piece::TestBytes));
  EXPECT_FALSE(channel.append(Stream::Error, "c", Piece::TestBytes));
  EXPECT_FALSE(channel.append(Stream::Output, "ddd", Piece::TestText));
  EXPECT_FALSE(channel.append(Stream::Error, "ff", Piece::Frame));
  EXPECT_TRUE(channel.append(Stream::Error, "own", Piece::Own));
  EXPECT_EQ(channel.droppedTestBytes(Stream::Error), 1u);
  EXPECT_EQ(channel.droppedTestBytes(Stream::Output), 3u);

  const auto now = OutputChannel::Clock::now();
  EXPECT_FALSE(channel.drain(now, now + kForever, std::chrono::milliseconds(0)));
  reader.release();
  EXPECT_TRUE(channel.drain(now, now + kForever, kForever));
  EXPECT_EQ(reader.taken(Stream::Error), "aaaabbbbbbown");
  EXPECT_EQ(reader.taken(Stream::Output), "");
  EXPECT_EQ(channel.failure(Stream::Error), "");
}

// A failed write is remembered; the stream's later bytes are given up, the other's written.
TEST(OutputChannel, AFailedStreamIsGivenUpAndTheOtherGoesOn) {
  HeldReader reader;
  reader.failOn(Stream::Output);
  OutputChannel channel(1 << 20, reader.writer());
  channel.append(Stream::Output, "summary\n", Piece::Own);
  channel.append(Stream::Error, "message\n", Piece::Own);
  channel.append(Stream::Output, "more\n", Piece::Own);
  const auto now = OutputChannel::Clock::now();
  EXPECT_TRUE(channel.drain(now, now + kForever, kForever));
  EXPECT_EQ(channel.failure(Stream::Output), "no space");
  EXPECT_EQ(channel.failure(Stream::Error), "");
  EXPECT_EQ(reader.taken(Stream::Error), "message\n");
  EXPECT_TRUE(channel.append(Stream::Output, "after\n", Piece::Own));
  EXPECT_TRUE(channel.drain(now, now + kForever, kForever));
  EXPECT_EQ(reader.taken(Stream::Output), "");
}

}  // namespace
}  // namespace vkt::tools
