/*
 * Tells who is at the other end of the connection on descriptor 0, as text of the address and
 * port; an empty string stands for a descriptor without a connected socket, a failed conversion or
 * a peer that is neither IPv4 nor IPv6.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <string>

#include "platform/link_io.h"

namespace link_io {

std::string peer_address() {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getpeername(0, reinterpret_cast<sockaddr*>(&address), &length) != 0) return {};
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    const auto& in = reinterpret_cast<const sockaddr_in&>(address);
    if (!inet_ntop(AF_INET, &in.sin_addr, text, sizeof text)) return {};
    return std::string(text) + ":" + std::to_string(ntohs(in.sin_port));
  }
  if (address.ss_family == AF_INET6) {
    const auto& in6 = reinterpret_cast<const sockaddr_in6&>(address);
    const std::string port = std::to_string(ntohs(in6.sin6_port));
    // An IPv4 peer of a dual-stack socket is told as IPv4.
    if (IN6_IS_ADDR_V4MAPPED(&in6.sin6_addr) && inet_ntop(AF_INET, &in6.sin6_addr.s6_addr[12], text, sizeof text))
      return std::string(text) + ":" + port;
    if (!inet_ntop(AF_INET6, &in6.sin6_addr, text, sizeof text)) return {};
    // The brackets part the port from the address's own colons: port 80 on ::1 gives [::1]:80.
    return "[" + std::string(text) + "]:" + port;
  }
  return {};
}

}  // namespace link_io
