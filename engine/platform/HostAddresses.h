#pragma once
// The machine's own network addresses, read from its interfaces without any lookup that could wait on the
// network: addresses of interfaces that are up, non-loopback ones first (in the system's interface order),
// then loopback ones.
#include <string>
#include <vector>

namespace engine {

enum class AddressFamily { IPv4, IPv6 };

struct HostAddress {
    AddressFamily family;
    std::string text;  // dotted decimal for IPv4, the usual text form for IPv6
};

std::vector<HostAddress> HostAddresses();

}  // namespace engine
