/*
 * Listens on a loopback port picked by the system and tells, without waiting, whether a client has
 * connected to it.
 */
#include <winsock2.h>

#include <stdexcept>

#include "local_listener.h"

namespace vkt::test {

LocalListener::LocalListener() {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("WSAStartup failed");
  const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) throw std::runtime_error("socket failed");
  socket_ = static_cast<long long>(s);
  // Without this, accept in connectionArrived would wait until a client connects.
  u_long nonBlocking = 1;
  ioctlsocket(s, FIONBIO, &nonBlocking);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  // The port is still zero here, so bind picks a free one and getsockname writes it back into
  // address.
  if (::bind(s, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(s, 16) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("cannot listen on the loopback address");
  port_ = ntohs(address.sin_port);
}

LocalListener::~LocalListener() {
  ::closesocket(static_cast<SOCKET>(socket_));
  WSACleanup();
}

// Each true takes one connection off the queue.
bool LocalListener::connectionArrived() {
  const SOCKET connection = ::accept(static_cast<SOCKET>(socket_), nullptr, nullptr);
  if (connection == INVALID_SOCKET) return false;
  ::closesocket(connection);
  return true;
}

}  // namespace vkt::test
