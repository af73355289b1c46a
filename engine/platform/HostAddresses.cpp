/*
 * Lists the machine's IPv4 and IPv6 addresses as text by walking the interface list the system
 * hands out. Entries are sorted into two lists, which are joined at the end; if the system gives
 * no list, the result is empty.
 */
#include "engine/platform/HostAddresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace engine {

std::vector<HostAddress> HostAddresses() {
    std::vector<HostAddress> outside, loopback;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return {};
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // An interface can be listed without an address, so the pointer is tested before its
        // family is read.
        if (!entry->ifa_addr || !(entry->ifa_flags & IFF_UP)) continue;
        char text[INET6_ADDRSTRLEN] = {};
        HostAddress address{AddressFamily::IPv4, {}};
        if (entry->ifa_addr->sa_family == AF_INET) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
            if (!::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) continue;
        } else if (entry->ifa_addr->sa_family == AF_INET6) {
            const auto* in6 = reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr);
            if (!::inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text)) continue;
            address.family = AddressFamily::IPv6;
        } else {
            continue;
        }
        // Copied into a string, so nothing returned points into the list freed below.
        address.text = text;
        ((entry->ifa_flags & IFF_LOOPBACK) ? loopback : outside).push_back(std::move(address));
    }
    ::freeifaddrs(list);
    // Loopback goes last, so a caller taking the first entry gets an outside address whenever
    // there is one.
    outside.insert(outside.end(), loopback.begin(), loopback.end());
    return outside;
}

}  // namespace engine
