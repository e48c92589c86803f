// The check-in server's view of the network: IP address values, which
// addresses count as local, which interfaces count as virtual, and the list
// of the computer's private IPv4 addresses that the server listens on.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

struct sockaddr;

namespace vt::ingressi {

// An IPv4 or IPv6 address: the family and its bytes (4 for IPv4, kept in
// the first four places, 16 for IPv6). Two addresses are equal when family
// and bytes are equal; they sort IPv4 first, then by their bytes read as one
// big-endian number.
struct IpAddr {
    bool v6 = false;
    std::array<std::uint8_t, 16> bytes{};

    static IpAddr v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d);
    static IpAddr v4(std::uint32_t host_order);
    std::uint32_t v4_value() const;  // the four bytes as one number (IPv4 only)

    bool operator==(const IpAddr&) const = default;
    bool operator<(const IpAddr& o) const { return v6 != o.v6 ? !v6 : bytes < o.bytes; }
};

// An IP address and a TCP port.
struct SocketAddr {
    IpAddr ip;
    std::uint16_t port = 0;
    bool operator==(const SocketAddr&) const = default;
};

// Dotted decimal for IPv4, the standard text form for IPv6.
std::string to_text(const IpAddr& ip);
// Reads an IPv4 text in dotted decimal or an IPv6 text; nullopt otherwise.
std::optional<IpAddr> parse_ip(std::string_view text);
// An IPv4-mapped IPv6 address (::ffff:a.b.c.d) becomes the IPv4 address of
// its last four bytes; every other address stays as it is.
IpAddr normalise(const IpAddr& ip);
// The address of a socket address structure (AF_INET or AF_INET6),
// normalised; nullopt for another family.
std::optional<SocketAddr> from_sockaddr(const sockaddr* sa);

// 10/8, 172.16/12, 192.168/16.
bool is_private_v4(const IpAddr& ip);

// Peers that may talk to the server: IPv4 10/8, 127/8, 172.16/12,
// 192.168/16; IPv6 ::1 and the IPv4-mapped form of those ranges.
bool is_lan_address(const IpAddr& ip);

// True when a word of the virtual-interface table matches the name,
// lower-cased by Unicode rules.
bool is_virtual_interface(std::string_view name);

// One address of one interface, as the interface query gives it.
struct InterfaceEntry {
    std::string name;
    IpAddr address;
};

// The computer's interfaces and addresses (getifaddrs); a failure text.
using InterfaceQuery = std::function<Result<std::vector<InterfaceEntry>, std::string>()>;
// The IPv4 address of the interface that carries the default route in the
// kernel's route table, or none.
using DefaultRouteQuery = std::function<std::optional<IpAddr>()>;

Result<std::vector<InterfaceEntry>, std::string> system_interfaces();
std::optional<IpAddr> system_default_route();

// The private IPv4 addresses of the non-virtual interfaces, ascending, no
// duplicates; when none, the default route's address if it is private and
// held by one of the entries (virtual ones included); each in dotted decimal.
std::vector<std::string> lan_addresses(const InterfaceQuery& interfaces, const DefaultRouteQuery& default_route);

// The texts read back as addresses (a text that does not read is skipped).
std::vector<IpAddr> read_addresses(const std::vector<std::string>& texts);

}  // namespace vt::ingressi
