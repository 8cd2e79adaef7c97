#pragma once

#include <string>
#include <string_view>

#include "tools/platform/run_system.h"

namespace vkt::tools {

// What one run shows while it goes: its percentages and messages, and its standard error.
class RunView {
 public:
  virtual ~RunView() = default;
  // The run has started.
  virtual void start() {}
  virtual void setPercent(unsigned percent) = 0;
  virtual void setMessage(std::string_view text) = 0;
  // Writes the test's own standard error bytes unchanged, the view moved out of their way.
  virtual void passThrough(std::string_view bytes) = 0;
  // The run has ended: its view goes before what follows is written.
  virtual void clear() = 0;
};

// The live view on a terminal's standard error: a progress bar from the test's percentages
// and, on the line under it, its latest message; on a console without escape sequences both
// on one plain line, redrawn from its start. Disabled (Terminal::None), it writes the test's
// standard error through and nothing else, so no escape code reaches a file or a pipe. What it
// writes goes through vkt-run's output channel: a frame, or the test's bytes, that a reader is
// too far behind for are dropped; the bar's erasing never is.
class ProgressDisplay : public RunView {
 public:
  explicit ProgressDisplay(Terminal terminal);

  void setPercent(unsigned percent) override;
  void setMessage(std::string_view text) override;
  void passThrough(std::string_view bytes) override;
  // Removes the bar before the summary is written.
  void clear() override;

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
// "[######----]": `percent` of `width` filled, at most all of it.
std::string percentBar(unsigned percent, std::size_t width);
// The columns that UTF-8 text takes on a terminal as fitToWidth counts them: one per character.
std::size_t columnsOf(std::string_view text);

}  // namespace vkt::tools
