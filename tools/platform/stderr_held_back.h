#pragma once

namespace vkt::tools {

// While it lives, what the process writes to its standard error descriptor (the C runtime's
// stderr, where the library's trace log goes) goes nowhere; the old one comes back after.
class StandardErrorHeldBack {
 public:
  StandardErrorHeldBack();
  ~StandardErrorHeldBack();
  StandardErrorHeldBack(const StandardErrorHeldBack&) = delete;
  StandardErrorHeldBack& operator=(const StandardErrorHeldBack&) = delete;

 private:
  int saved_ = -1;  // a duplicate of the old descriptor 2
};

}  // namespace vkt::tools
