#pragma once

namespace vkt::test {

// A TCP socket listening on the loopback address, so that a test can tell whether anything
// tried to reach the network: a connection attempt completes in the listener's backlog
// whether or not it is accepted.
class LocalListener {
 public:
  LocalListener();
  ~LocalListener();
  LocalListener(const LocalListener&) = delete;
  LocalListener& operator=(const LocalListener&) = delete;

  int port() const { return port_; }
  // True when a connection has arrived since the listener was opened (it is taken).
  bool connectionArrived();

 private:
  long long socket_ = -1;
  int port_ = 0;
};

}  // namespace vkt::test
