#include "progress_display.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace vkt::tools {
namespace {

constexpr std::size_t kBarWidth = 30;
// Erase the line; the cursor stays at its start.
constexpr std::string_view kEraseLine = "\r\033[K";
constexpr std::string_view kUpOneLine = "\033[1A";

}  // namespace

std::string fitToWidth(std::string_view text, std::size_t width) {
  std::string result;
  std::size_t used = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    if (byte >= 0xF0) length = 4;
    else if (byte >= 0xE0) length = 3;
    else if (byte >= 0xC0) length = 2;
    if (used + 1 > width) break;
    if (byte < 0x20 || byte == 0x7F) {
      result += ' ';
    } else {
      result.append(text.substr(i, length));
    }
    ++used;
    i += length;
  }
  return result;
}

ProgressDisplay::ProgressDisplay(int fd, bool enabled) : fd_(fd), enabled_(enabled) {}

void ProgressDisplay::setPercent(unsigned percent) {
  percent_ = percent;
  havePercent_ = true;
  draw();
}

void ProgressDisplay::setMessage(std::string_view text) {
  message_ = std::string(text);
  draw();
}

void ProgressDisplay::passThrough(std::string_view bytes) {
  if (bytes.empty()) return;
  erase();
  write(bytes);
  if (!enabled_) return;
  errorMidLine_ = bytes.back() != '\n';
  draw();
}

void ProgressDisplay::clear() { erase(); }

void ProgressDisplay::draw() {
  if (!enabled_ || errorMidLine_ || (!havePercent_ && message_.empty())) return;
  const unsigned shown = std::min(percent_, 100u);
  const std::size_t filled = kBarWidth * shown / 100;
  std::string frame(kEraseLine);
  frame += '[';
  frame.append(filled, '#');
  frame.append(kBarWidth - filled, '-');
  frame += "] ";
  frame += std::to_string(percent_);
  frame += '%';
  frame += '\n';
  frame += kEraseLine;
  frame += fitToWidth(message_, columns() - 1);
  // Back to the start of the bar's line, so the next frame or the test's stderr begins there.
  frame += '\r';
  frame += kUpOneLine;
  write(frame);
  drawn_ = true;
}

void ProgressDisplay::erase() {
  if (!drawn_) return;
  std::string frame(kEraseLine);
  frame += '\n';
  frame += kEraseLine;
  frame += kUpOneLine;
  write(frame);
  drawn_ = false;
}

void ProgressDisplay::write(std::string_view bytes) const {
  while (!bytes.empty()) {
    const ssize_t done = ::write(fd_, bytes.data(), bytes.size());
    if (done < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(done));
  }
}

std::size_t ProgressDisplay::columns() const {
  winsize size{};
  if (ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 1) return size.ws_col;
  return 80;
}

}  // namespace vkt::tools
