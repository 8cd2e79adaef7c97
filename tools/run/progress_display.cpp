#include "tools/run/progress_display.h"

#include <algorithm>

#include "tools/run/output_channel.h"

namespace vkt::tools {
namespace {

constexpr std::size_t kBarWidth = 30;
// Erase the line; the cursor stays at its start.
constexpr std::string_view kEraseLine = "\r\033[K";
constexpr std::string_view kUpOneLine = "\033[1A";

}  // namespace

// Counts one column per UTF-8 sequence, never cuts inside one, and turns control characters into
// blanks so they cannot move the cursor. At width 3, "aé\nb" becomes "aé" and a blank.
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

std::string percentBar(unsigned percent, std::size_t width) {
  const std::size_t filled = width * std::min(percent, 100u) / 100;
  std::string text = "[";
  text.append(filled, '#');
  text.append(width - filled, '-');
  text += ']';
  return text;
}

std::size_t columnsOf(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

ProgressDisplay::ProgressDisplay(Terminal terminal) : terminal_(terminal) {}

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
  writeStandardStream(Stream::Error, bytes, Piece::TestBytes);
  if (terminal_ == Terminal::None) return;
  errorMidLine_ = bytes.back() != '\n';
  draw();
}

void ProgressDisplay::clear() { erase(); }

std::string ProgressDisplay::bar() const {
  std::string text = percentBar(percent_, kBarWidth) + " ";
  text += std::to_string(percent_);
  text += '%';
  return text;
}

void ProgressDisplay::draw() {
  if (terminal_ == Terminal::None || errorMidLine_ || (!havePercent_ && message_.empty())) return;
  const std::size_t width = standardErrorColumns() - 1;
  std::string frame;
  if (terminal_ == Terminal::PlainLine) {
    // Blanks to the width overwrite what a longer frame left; the cursor ends at the start.
    const std::string line = fitToWidth(bar() + " " + message_, width);
    frame = "\r" + line + std::string(width - std::min(width, columnsOf(line)), ' ') + "\r";
  } else {
    frame = std::string(kEraseLine) + bar() + '\n' + std::string(kEraseLine) + fitToWidth(message_, width);
    // Back to the start of the bar's line, so the next frame or the test's stderr begins there.
    frame += '\r';
    frame += kUpOneLine;
  }
  // A frame that its reader is too far behind for is left out; the one on screen stays.
  if (writeStandardStream(Stream::Error, frame, Piece::Frame)) drawn_ = true;
}

void ProgressDisplay::erase() {
  if (!drawn_) return;
  if (terminal_ == Terminal::PlainLine) {
    writeStandardStream(Stream::Error, "\r" + std::string(standardErrorColumns() - 1, ' ') + "\r", Piece::Own);
  } else {
    std::string frame(kEraseLine);
    frame += '\n';
    frame += kEraseLine;
    frame += kUpOneLine;
    writeStandardStream(Stream::Error, frame, Piece::Own);
  }
  drawn_ = false;
}

}  // namespace vkt::tools
