#include "corvexa/server/content/address_guard.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace corvexa::server {
namespace {

struct Block4 {
  uint32_t base;
  int bits;
};

// Ranges no fetch may reach (the special-purpose registry, without the
// globally reachable ones).
constexpr Block4 kRefused4[] = {
    {0x00000000, 8},   // "this network", 0.0.0.0 among it
    {0x0A000000, 8},   // private
    {0x64400000, 10},  // shared address space (carrier NAT)
    {0x7F000000, 8},   // loopback
    {0xA9FE0000, 16},  // link-local, 169.254.169.254 among it
    {0xAC100000, 12},  // private
    {0xC0000000, 24},  // protocol assignments
    {0xC0000200, 24},  // documentation
    {0xC0586300, 24},  // 6to4 relay anycast
    {0xC0A80000, 16},  // private
    {0xC6120000, 15},  // benchmarking
    {0xC6336400, 24},  // documentation
    {0xCB007100, 24},  // documentation
    {0xE0000000, 4},   // multicast
    {0xF0000000, 4},   // reserved, the broadcast address among it
};

bool publicV4(uint32_t a) {
  for (const auto& b : kRefused4) {
    uint32_t mask = b.bits == 0 ? 0 : ~uint32_t{0} << (32 - b.bits);
    if ((a & mask) == b.base) return false;
  }
  return true;
}

uint32_t v4At(const uint8_t* bytes) {
  return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
         uint32_t{bytes[3]};
}

bool publicV6(const uint8_t* a) {
  static const uint8_t zeros[16] = {};
  // ::/96 holds the unspecified address, loopback and IPv4-compatible ones.
  if (std::memcmp(a, zeros, 12) == 0) return false;
  // ::ffff:0:0/96, IPv4-mapped: the IPv4 address decides.
  if (std::memcmp(a, zeros, 10) == 0 && a[10] == 0xff && a[11] == 0xff)
    return publicV4(v4At(a + 12));
  // 64:ff9b::/96 and 64:ff9b:1::/48, NAT64: the IPv4 address decides.
  static const uint8_t nat64[12] = {0x00, 0x64, 0xff, 0x9b};
  if (std::memcmp(a, nat64, 12) == 0) return publicV4(v4At(a + 12));
  if (a[0] == 0x00 && a[1] == 0x64 && a[2] == 0xff && a[3] == 0x9b && a[4] == 0 && a[5] == 1) {
    return false;
  }
  // 2002::/16, 6to4: the IPv4 address in bits 16 to 47 decides.
  if (a[0] == 0x20 && a[1] == 0x02) return publicV4(v4At(a + 2));
  if (a[0] == 0xff) return false;                           // multicast
  if ((a[0] & 0xfe) == 0xfc) return false;                  // unique local, fc00::/7
  if (a[0] == 0xfe && (a[1] & 0xc0) == 0x80) return false;  // link-local, fe80::/10
  if (a[0] == 0xfe && (a[1] & 0xc0) == 0xc0) return false;  // site-local, fec0::/10
  if (a[0] == 0x20 && a[1] == 0x01 && a[2] == 0x0d && a[3] == 0xb8) return false;       // docs
  if (a[0] == 0x01 && a[1] == 0x00 && std::memcmp(a + 2, zeros, 6) == 0) return false;  // discard
  // 2001::/23 holds Teredo and other special-purpose blocks.
  if (a[0] == 0x20 && a[1] == 0x01 && a[2] < 0x02) return false;
  return true;
}

}  // namespace

bool isPublicAddress(const sockaddr* address) {
  if (!address) return false;
  if (address->sa_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(address);
    return publicV4(ntohl(in->sin_addr.s_addr));
  }
  if (address->sa_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
    return publicV6(in6->sin6_addr.s6_addr);
  }
  return false;
}

bool isPublicAddressText(std::string_view address) {
  std::string text(address);
  sockaddr_in in{};
  if (inet_pton(AF_INET, text.c_str(), &in.sin_addr) == 1) {
    in.sin_family = AF_INET;
    return isPublicAddress(reinterpret_cast<const sockaddr*>(&in));
  }
  sockaddr_in6 in6{};
  if (inet_pton(AF_INET6, text.c_str(), &in6.sin6_addr) == 1) {
    in6.sin6_family = AF_INET6;
    return isPublicAddress(reinterpret_cast<const sockaddr*>(&in6));
  }
  return false;
}

}  // namespace corvexa::server
