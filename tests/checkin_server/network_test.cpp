// Which addresses the server listens on and which peers count as local:
// the virtual-interface words on Windows and Linux names, the private
// ranges, the order and the default-route fallback.
#include <gtest/gtest.h>

#include "checkin_server/network.h"

namespace vt::test::ingressi {
namespace {

using namespace vt::ingressi;

// Dereferences the parse result unchecked, so pass just texts that parse_ip accepts; the refused
// ones are tested on parse_ip directly.
IpAddr ip(const char* t) { return *parse_ip(t); }

// The list is captured by value, so the query stays valid after the argument is gone. Addresses
// are parsed when the query runs, and one name may appear twice, as an interface with an IPv4 and
// an IPv6 address does.
InterfaceQuery entries(std::vector<std::pair<std::string, std::string>> list) {
    return [list]() -> Result<std::vector<InterfaceEntry>, std::string> {
        std::vector<InterfaceEntry> out;
        for (const auto& [name, addr] : list) out.push_back({name, ip(addr.c_str())});
        return out;
    };
}

// An empty optional, written route({}) below, stands for a machine without a default route.
DefaultRouteQuery route(std::optional<std::string> a) {
    return [a]() -> std::optional<IpAddr> {
        if (!a) return std::nullopt;
        return ip(a->c_str());
    };
}

TEST(IngressiAddresses, VirtualInterfaceWords) {
    // Near pairs show where a word must stand: "tun0" matches but "Ethernet tun" does not,
    // "br-3f2a9c" matches but "abr-1" does not, while "Bluetooth" is found at the end of a name.
    // "lo" is not virtual here, so the address list has to drop loopback by another test. The
    // KELVIN SIGN literal is split because E is a hex digit and would otherwise join the \xAA
    // escape.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"Ethernet", false},          {"vEthernet (WSL)", true},     {"Tunnel adapter", true},
        {"Ethernet tun", false},      {"My VPN link", false},        {"Connessione Bluetooth", true},
        {"Wi-Fi", false},             {"VirtualBox Host-Only", true}, {"docker0", true},
        {"br-3f2a9c", true},          {"abr-1", false},              {"veth12ab", true},
        {"virbr0", true},             {"wlp2s0", false},             {"eth0", false},
        {"enp3s0", false},            {"tun0", true},                {"tap0", true},
        {"wg0", true},                {"lxcbr0", true},              {"cni0", true},
        {"flannel.1", true},          {"tailscale0", true},          {"zt5u4y2x", true},
        {"kube-ipvs0", true},         {"podman0", true},             {"lo", false},
        {"Npcap Loopback Adapter", true}, {"utun3", true},           {"ppp0", true},
        {"DOC\xE2\x84\xAA" "ER", true},  // KELVIN SIGN lower-cases to k
        {"Hyper-V Virtual Ethernet", true},
    };
    for (const auto& [name, virt] : cases) EXPECT_EQ(is_virtual_interface(name), virt) << name;
}

TEST(IngressiAddresses, LocalPeers) {
    const std::vector<std::pair<const char*, bool>> cases = {
        {"172.15.0.1", false}, {"172.31.255.255", true}, {"172.16.0.0", true}, {"172.32.0.1", false},
        {"127.0.0.1", true},   {"127.255.0.9", true},    {"10.1.2.3", true},   {"192.168.0.1", true},
        {"192.169.0.1", false}, {"8.8.8.8", false},      {"::ffff:10.1.2.3", true}, {"::ffff:8.8.8.8", false},
        {"::1", true},         {"fe80::1", false},       {"fd00::1", false},   {"169.254.1.1", false},
    };
    for (const auto& [text, lan] : cases) EXPECT_EQ(is_lan_address(ip(text)), lan) << text;
}

TEST(IngressiAddresses, ListIsPrivateNonVirtualSortedAndUnique) {
    EXPECT_EQ(lan_addresses(entries({{"Ethernet", "192.168.1.20"}, {"vEthernet (WSL)", "172.28.0.1"}}), route({})),
              (std::vector<std::string>{"192.168.1.20"}));
    EXPECT_EQ(lan_addresses(entries({{"eth0", "192.168.1.20"}, {"eth1", "10.0.0.5"}, {"wlan0", "192.168.1.3"}}),
                            route({})),
              (std::vector<std::string>{"10.0.0.5", "192.168.1.3", "192.168.1.20"}));
    // One address on two interfaces is listed once. Loopback is left out here although
    // is_lan_address accepts it as a peer, so the two rules must not be merged.
    EXPECT_EQ(lan_addresses(entries({{"eth0", "192.168.1.20"}, {"eth1", "192.168.1.20"}, {"lo", "127.0.0.1"},
                                     {"eth0", "fd00::5"}, {"eth2", "8.8.8.8"}, {"eth3", "169.254.3.3"}}),
                            route({})),
              (std::vector<std::string>{"192.168.1.20"}));
}

// The route's address is used when it is private and some interface holds it, even a virtual one.
// Each of the two empty results after the first case breaks one of these conditions.
TEST(IngressiAddresses, DefaultRouteFallback) {
    // Only a virtual interface holds a private address and carries the route.
    EXPECT_EQ(lan_addresses(entries({{"docker0", "172.17.0.1"}, {"lo", "127.0.0.1"}}), route("172.17.0.1")),
              (std::vector<std::string>{"172.17.0.1"}));
    // The route goes through an interface without a private address.
    EXPECT_TRUE(lan_addresses(entries({{"docker0", "172.17.0.1"}}), route("8.8.8.8")).empty());
    // A private route address that no interface holds.
    EXPECT_TRUE(lan_addresses(entries({{"docker0", "172.17.0.1"}}), route("10.9.9.9")).empty());
    // A failed interface query is an empty list.
    InterfaceQuery failing = []() -> Result<std::vector<InterfaceEntry>, std::string> {
        return std::unexpected(std::string("no"));
    };
    EXPECT_TRUE(lan_addresses(failing, route("10.9.9.9")).empty());
}

TEST(IngressiAddresses, SystemQueryAnswersWithoutTraffic) {
    // The real query reads the kernel's tables; loopback is among them and
    // never in the list.
    auto list = system_interfaces();
    // Fatal on failure, because the loop below dereferences the result.
    ASSERT_TRUE(list) << list.error();
    bool has_loopback = false;
    for (const auto& e : *list) has_loopback |= (!e.address.v6 && e.address.bytes[0] == 127);
    EXPECT_TRUE(has_loopback);
    // On a machine with no private address the loop has no rounds and the test still passes, so it
    // needs no network.
    for (const auto& t : lan_addresses(&system_interfaces, &system_default_route))
        EXPECT_TRUE(is_private_v4(ip(t.c_str()))) << t;
}

TEST(IngressiAddresses, TextsAndNormalising) {
    EXPECT_EQ(to_text(normalise(ip("::ffff:192.168.1.20"))), "192.168.1.20");
    EXPECT_EQ(to_text(ip("fe80::1")), "fe80::1");
    EXPECT_FALSE(parse_ip("192.168.1"));
    EXPECT_FALSE(parse_ip("localhost"));
    EXPECT_LT(ip("10.0.0.2"), ip("10.0.0.10"));
    // IPv4 sorts before IPv6 whatever the bytes; comparing bytes first would put ::1, which starts
    // with zeros, ahead.
    EXPECT_LT(ip("192.168.1.1"), ip("::1"));
}

}  // namespace
}  // namespace vt::test::ingressi
