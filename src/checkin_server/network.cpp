// The check-in server's view of the network: address values and texts, the
// local and private ranges, the virtual-interface words and the list of
// addresses to listen on.
#include "checkin_server/network.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

namespace vt::ingressi {

// Converts between raw socket addresses, text and IpAddr values, and decides which addresses and
// interface names count as local. from_sockaddr and is_lan_address both go through normalise, so
// an IPv4 address wrapped in IPv6 is judged by the IPv4 ranges. lan_addresses takes its two system
// queries as parameters, filters, sorts and deduplicates what they give, and asks for the default
// route only when nothing was kept. The functions share no mutable state.
IpAddr IpAddr::v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    IpAddr ip;
    ip.bytes[0] = a;
    ip.bytes[1] = b;
    ip.bytes[2] = c;
    ip.bytes[3] = d;
    return ip;
}

// The high byte comes first and each cast keeps only the low eight bits: 0xC0A80105 gives 192,
// 168, 1, 5.
IpAddr IpAddr::v4(std::uint32_t v) {
    return v4(static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
              static_cast<std::uint8_t>(v));
}

std::uint32_t IpAddr::v4_value() const {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
           std::uint32_t{bytes[3]};
}

std::string to_text(const IpAddr& ip) {
    // Sized for the longest IPv6 text with its terminator, and zero-filled so that a failed
    // conversion yields an empty string.
    char buf[INET6_ADDRSTRLEN] = {0};
    inet_ntop(ip.v6 ? AF_INET6 : AF_INET, ip.bytes.data(), buf, sizeof buf);
    return buf;
}

std::optional<IpAddr> parse_ip(std::string_view text) {
    // The constant counts the terminator, so the longest valid IPv6 text, 45 characters, still
    // passes.
    if (text.size() >= INET6_ADDRSTRLEN) return std::nullopt;
    // inet_pton needs a terminated string, which a string_view does not promise.
    std::string s(text);
    IpAddr ip;
    if (inet_pton(AF_INET, s.c_str(), ip.bytes.data()) == 1) return ip;
    ip.v6 = true;
    if (inet_pton(AF_INET6, s.c_str(), ip.bytes.data()) == 1) return ip;
    return std::nullopt;
}

namespace {
bool is_v4_mapped(const IpAddr& ip) {
    if (!ip.v6) return false;
    for (int i = 0; i < 10; ++i)
        if (ip.bytes[i] != 0) return false;
    return ip.bytes[10] == 0xFF && ip.bytes[11] == 0xFF;
}
}  // namespace

IpAddr normalise(const IpAddr& ip) {
    if (!is_v4_mapped(ip)) return ip;
    return IpAddr::v4(ip.bytes[12], ip.bytes[13], ip.bytes[14], ip.bytes[15]);
}

std::optional<SocketAddr> from_sockaddr(const sockaddr* sa) {
    if (!sa) return std::nullopt;
    SocketAddr out;
    if (sa->sa_family == AF_INET) {
        // Copied into a local structure rather than read through a cast pointer, which avoids
        // alignment and aliasing trouble. The caller must pass storage as large as the family's
        // structure.
        sockaddr_in in;
        std::memcpy(&in, sa, sizeof in);
        // The address is already in network order, the order that bytes uses; only the port needs
        // swapping.
        std::memcpy(out.ip.bytes.data(), &in.sin_addr, 4);
        out.port = ntohs(in.sin_port);
        return out;
    }
    if (sa->sa_family == AF_INET6) {
        sockaddr_in6 in6;
        std::memcpy(&in6, sa, sizeof in6);
        out.ip.v6 = true;
        std::memcpy(out.ip.bytes.data(), &in6.sin6_addr, 16);
        // A dual-stack socket reports IPv4 peers in mapped form; folding them here lets them
        // compare equal to plain IPv4 values.
        out.ip = normalise(out.ip);
        out.port = ntohs(in6.sin6_port);
        return out;
    }
    return std::nullopt;
}

bool is_private_v4(const IpAddr& ip) {
    if (ip.v6) return false;
    const auto a = ip.bytes[0], b = ip.bytes[1];
    // The mask keeps the high four bits, so the second byte may be 16 to 31: 31 is 0x1F and gives
    // 0x10, while 32 is 0x20 and fails.
    return a == 10 || (a == 172 && (b & 0xF0) == 0x10) || (a == 192 && b == 168);
}

bool is_lan_address(const IpAddr& raw) {
    const IpAddr ip = normalise(raw);
    if (!ip.v6) return is_private_v4(ip) || ip.bytes[0] == 127;
    // Fifteen zero bytes and a final 1 leave only ::1; the unspecified address :: fails on the
    // last byte, and link-local addresses fail on the first.
    for (int i = 0; i < 15; ++i)
        if (ip.bytes[i] != 0) return false;
    return ip.bytes[15] == 1;
}

namespace {

// Lower case by Unicode rules as far as the words can tell: ASCII letters,
// and the two characters whose lower case holds an ASCII letter (KELVIN
// SIGN gives k, CAPITAL I WITH DOT ABOVE gives i and a combining dot). Every
// other byte is kept; no word can match it.
std::string lower_for_words(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c >= 'A' && c <= 'Z') {
            out.push_back(static_cast<char>(c + 32));
        } else if (name.substr(i, 3) == "\xE2\x84\xAA") {  // U+212A
            out.push_back('k');
            // With the loop's own increment this passes all three bytes of the character. Near the
            // end of the name substr returns a shorter piece, which cannot match.
            i += 2;
        } else if (name.substr(i, 2) == "\xC4\xB0") {  // U+0130
            out += "i\xCC\x87";
            i += 1;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

// Every word matches at the start; one of four or more characters also
// anywhere inside the name.
constexpr std::string_view kVirtualWords[] = {
    "docker", "br-",  "veth",   "virbr",  "vbox",    "virtualbox", "vmnet",   "vmware", "vethernet", "hyper-v",
    "wsl",    "tailscale", "zerotier", "zt", "tun",  "tap",        "wg",      "utun",   "ppp",       "vpn",
    "lxc",    "lxd",  "podman", "cni",    "flannel", "kube",       "bluetooth", "npcap", "loopback"};

}  // namespace

bool is_virtual_interface(std::string_view name) {
    const std::string lower = lower_for_words(name);
    const std::string_view l(lower);
    for (std::string_view w : kVirtualWords) {
        if (l.starts_with(w)) return true;
        // "my-veth0" matches through this line, while "my-tun0" does not, because "tun" is too
        // short to be searched for inside a name.
        if (w.size() >= 4 && l.find(w) != std::string_view::npos) return true;
    }
    return false;
}

Result<std::vector<InterfaceEntry>, std::string> system_interfaces() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return std::unexpected(std::string(std::strerror(errno)));
    std::vector<InterfaceEntry> out;
    for (ifaddrs* it = list; it; it = it->ifa_next) {
        // getifaddrs lists interfaces without an address with a null ifa_addr.
        if (!it->ifa_addr || !it->ifa_name) continue;
        const int fam = it->ifa_addr->sa_family;
        if (fam != AF_INET && fam != AF_INET6) continue;
        IpAddr ip;
        if (fam == AF_INET) {
            std::memcpy(ip.bytes.data(), &reinterpret_cast<const sockaddr_in*>(it->ifa_addr)->sin_addr, 4);
        } else {
            ip.v6 = true;
            std::memcpy(ip.bytes.data(), &reinterpret_cast<const sockaddr_in6*>(it->ifa_addr)->sin6_addr, 16);
        }
        // The name is copied into a string, so the entries stay valid after freeifaddrs. An
        // interface with several addresses yields several entries.
        out.push_back({it->ifa_name, ip});
    }
    freeifaddrs(list);
    return out;
}

std::optional<IpAddr> system_default_route() {
    // /proc/net/route: Iface Destination Gateway Flags RefCnt Use Metric Mask ...
    std::ifstream in("/proc/net/route");
    if (!in) return std::nullopt;
    std::string line, best_iface;
    unsigned long best_metric = std::numeric_limits<unsigned long>::max();
    std::getline(in, line);  // the column names
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string iface, dest, gateway, flags, refcnt, use, metric, mask;
        if (!(fields >> iface >> dest >> gateway >> flags >> refcnt >> use >> metric >> mask)) continue;
        const unsigned long f = std::strtoul(flags.c_str(), nullptr, 16);
        if (dest != "00000000" || mask != "00000000" || (f & RTF_UP) == 0) continue;
        const unsigned long m = std::strtoul(metric.c_str(), nullptr, 10);
        // The lowest metric wins, and on a tie the strict comparison keeps the route listed first.
        if (m < best_metric) {
            best_metric = m;
            best_iface = iface;
        }
    }
    if (best_iface.empty()) return std::nullopt;
    auto entries = system_interfaces();
    if (!entries) return std::nullopt;
    for (const auto& e : *entries)
        if (e.name == best_iface && !e.address.v6) return e.address;
    return std::nullopt;
}

std::vector<std::string> lan_addresses(const InterfaceQuery& interfaces, const DefaultRouteQuery& default_route) {
    std::vector<InterfaceEntry> entries;
    // Calling an empty std::function would throw. A missing or failed query leaves the entries
    // empty, and the result is then empty too, since the fallback also needs a matching entry.
    if (interfaces) {
        if (auto r = interfaces()) entries = std::move(*r);
    }
    std::vector<IpAddr> kept;
    for (const auto& e : entries)
        if (is_private_v4(e.address) && !is_virtual_interface(e.name)) kept.push_back(e.address);
    std::sort(kept.begin(), kept.end(), [](const IpAddr& a, const IpAddr& b) { return a.v4_value() < b.v4_value(); });
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    if (kept.empty() && default_route) {
        if (auto route = default_route(); route && is_private_v4(*route)) {
            for (const auto& e : entries)
                if (is_private_v4(e.address) && e.address == *route) {
                    kept.push_back(*route);
                    break;
                }
        }
    }
    std::vector<std::string> out;
    out.reserve(kept.size());
    for (const auto& ip : kept) out.push_back(to_text(ip));
    return out;
}

std::vector<IpAddr> read_addresses(const std::vector<std::string>& texts) {
    std::vector<IpAddr> out;
    for (const auto& t : texts)
        if (auto ip = parse_ip(t)) out.push_back(*ip);
    return out;
}

}  // namespace vt::ingressi
