#pragma once

#include <string>
#include <string_view>

#include "tools/platform/run_system.h"

namespace vkt::tools {

// The live view on a terminal's standard error: a progress bar from the test's percentages
// and, on the line under it, its latest message; on a console without escape sequences both
// on one plain line, redrawn from its start. Disabled (Terminal::None), it writes the test's
// standard error through and nothing else, so no escape code reaches a file or a pipe. What it
// writes goes through vkt-run's output channel: a frame, or the test's bytes, that a reader is
// too far behind for are dropped; the bar's erasing never is.
class ProgressDisplay {
 public:
  explicit ProgressDisplay(Terminal terminal);

  void setPercent(unsigned percent);
  void setMessage(std::string_view text);
  // Writes the test's own standard error bytes unchanged, the bar moved out of their way.
  void passThrough(std::string_view bytes);
  // Removes the bar before the summary is written.
  void clear();

 private:
  void draw();
  void erase();
  std::string bar() const;

  Terminal terminal_;
  bool drawn_ = false;
  bool errorMidLine_ = false;  // the test's stderr ended without a line end: keep the bar off
  unsigned percent_ = 0;
  bool havePercent_ = false;
  std::string message_;
};

// The text cut to at most `width` columns of a terminal, control bytes shown as blanks and no
// UTF-8 sequence split.
std::string fitToWidth(std::string_view text, std::size_t width);

}  // namespace vkt::tools
