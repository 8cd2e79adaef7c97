#pragma once

#include <sys/types.h>

namespace vkt::tools {

// A process of vkt-run's own, outside every test's group and in a group of its own, that ends
// the tests' process groups when vkt-run ends without having ended them, whatever ends it
// (SIGKILL too): it holds the read end of a pipe whose write end vkt-run alone holds, and the
// pipe closes when vkt-run ends. It then sends SIGTERM to each group it was told to watch and
// was not told is gone, and SIGKILL to what is still there after half a second. It holds no
// other descriptor, ignores the terminal's signals, and ends once it has done so.
class GroupGuard {
 public:
  // The one guard, started on the first call. Throws std::runtime_error when it cannot start.
  static GroupGuard& instance();
  // Closes the pipe and reaps the guard, which has nothing left to end after a normal end.
  ~GroupGuard();
  GroupGuard(const GroupGuard&) = delete;
  GroupGuard& operator=(const GroupGuard&) = delete;

  // The test's group, to end should vkt-run end first.
  void watch(pid_t group);
  // vkt-run saw the group gone, or answers for it no more: the guard never signals it again.
  void gone(pid_t group);

 private:
  GroupGuard();
  void tell(const char* verb, pid_t group);

  pid_t pid_ = -1;
  int commands_ = -1;  // the write end of the pipe
};

}  // namespace vkt::tools
