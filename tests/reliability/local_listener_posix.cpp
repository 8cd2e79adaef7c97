/*
 * Implements the loopback listener as a non-blocking socket: the constructor binds and listens,
 * and connectionArrived then polls the backlog, taking at most one connection a call and never
 * waiting for one.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "local_listener.h"

namespace vkt::test {

LocalListener::LocalListener() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  socket_ = fd;
  // The port stays zero, so bind picks a free one; getsockname below reads it back for port().
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 16) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("cannot listen on the loopback address");
  port_ = ntohs(address.sin_port);
}

LocalListener::~LocalListener() { ::close(static_cast<int>(socket_)); }

bool LocalListener::connectionArrived() {
  const int connection = ::accept(static_cast<int>(socket_), nullptr, nullptr);
  if (connection < 0) return false;
  ::close(connection);
  return true;
}

}  // namespace vkt::test
