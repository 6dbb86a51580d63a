// Address guard: whether the server may open a connection to an address it
// resolved for a user-named web address. Loopback, private, shared (carrier
// NAT), link-local (cloud metadata services live there), multicast,
// unspecified, reserved and documentation ranges are refused, for IPv4 and
// IPv6, including IPv4 addresses carried inside IPv6 ones (mapped,
// compatible, NAT64 and 6to4).
//
// Pure functions; safe from any thread.
#pragma once

#include <sys/socket.h>

#include <string_view>

namespace corvexa::server {

// True when a connection to `address` may be made on a user's behalf. False
// for every family other than IPv4 and IPv6.
bool isPublicAddress(const sockaddr* address);

// The same for an address written as text ("10.0.0.1", "::1"); false for a
// text that is not an address.
bool isPublicAddressText(std::string_view address);

}  // namespace corvexa::server
