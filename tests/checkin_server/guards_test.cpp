// The guards at the edges of their windows: the 121st request in a minute,
// the tenth refusal and the 900 s block, the sweep past 4,096 records, the
// PIN lockout and the hourly budget of wrong PINs; and the pairing codes.
#include <gtest/gtest.h>

#include "checkin_server/pairing.h"
#include "checkin_server/guards.h"

namespace vt::test::ingressi {
namespace {

using namespace vt::ingressi;

const IpAddr kA = IpAddr::v4(192, 168, 1, 20);
const IpAddr kB = IpAddr::v4(10, 0, 0, 5);
constexpr std::int64_t T = 1'780'000'000;

TEST(IngressiGuards, RateLimitIs120PerSixtySeconds) {
    Guardie g(1, 2, 3);
    for (int i = 0; i < 120; ++i) ASSERT_EQ(g.admit_request(kA, T), Admission::admitted) << i;
    EXPECT_EQ(g.admit_request(kA, T), Admission::over_rate);
    EXPECT_EQ(g.admit_request(kA, T + 59), Admission::over_rate);
    EXPECT_EQ(g.admit_request(kB, T), Admission::admitted);
    // At T + 60 the first 120 instants are exactly 60 s old and no longer count.
    for (int i = 0; i < 120; ++i) ASSERT_EQ(g.admit_request(kA, T + 60), Admission::admitted) << i;
    EXPECT_EQ(g.admit_request(kA, T + 60), Admission::over_rate);
}

TEST(IngressiGuards, TenthRefusalBlocksFor900Seconds) {
    Guardie g;
    for (int i = 0; i < 9; ++i) g.record_refusal(kA, T + i);
    EXPECT_FALSE(g.is_blocked(kA, T + 9));
    const std::int64_t t = T + 10;
    g.record_refusal(kA, t);
    EXPECT_TRUE(g.is_blocked(kA, t));
    EXPECT_TRUE(g.is_blocked(kA, t + 899));
    EXPECT_FALSE(g.is_blocked(kA, t + 900));
    EXPECT_EQ(g.admit_request(kA, t + 5), Admission::blocked);
    EXPECT_EQ(g.admit_request(kA, t + 900), Admission::admitted);
    EXPECT_EQ(g.blocked_addresses(t + 1), std::vector<IpAddr>{kA});
    EXPECT_TRUE(g.blocked_addresses(t + 900).empty());
}

TEST(IngressiGuards, RefusalsSpreadOverMoreThanTheWindowBlockNothing) {
    Guardie g;
    // Ten refusals 34 s apart: never more than nine inside any 300 s.
    for (int i = 0; i < 10; ++i) g.record_refusal(kA, T + 34 * i);
    EXPECT_FALSE(g.is_blocked(kA, T + 306));
}

TEST(IngressiGuards, RefusalsWhileBlockedExtendTheBlock) {
    Guardie g;
    for (int i = 0; i < 10; ++i) g.record_refusal(kA, T);
    for (int i = 0; i < 10; ++i) g.record_refusal(kA, T + 600);
    EXPECT_TRUE(g.is_blocked(kA, T + 1499));
    EXPECT_FALSE(g.is_blocked(kA, T + 1500));
}

TEST(IngressiGuards, SweepPast4096Records) {
    Guardie g(7, 8, 9);
    for (std::uint32_t i = 0; i < 4096; ++i) g.record_refusal(IpAddr::v4(0x0A000000u + i), T);
    // One known address: served as usual; a new one: refused, nothing stored.
    EXPECT_EQ(g.admit_request(IpAddr::v4(0x0A000000u), T + 1), Admission::admitted);
    EXPECT_EQ(g.admit_request(kA, T + 1), Admission::over_rate);
    EXPECT_EQ(g.address_records(), 4096u);
    // Blocked records stay even when idle: block all but one and let 900 s pass.
    for (std::uint32_t i = 1; i < 4096; ++i)
        for (int k = 0; k < 9; ++k) g.record_refusal(IpAddr::v4(0x0A000000u + i), T + 10);
    EXPECT_EQ(g.admit_request(kA, T + 500), Admission::over_rate);
    // Record 0 was last seen at T + 1: idle 900 s at T + 901 and unblocked;
    // the others are blocked until T + 910.
    const IpAddr fresh = IpAddr::v4(192, 168, 9, 9);
    EXPECT_EQ(g.admit_request(fresh, T + 900), Admission::over_rate);
    EXPECT_EQ(g.admit_request(fresh, T + 901), Admission::admitted);
    EXPECT_EQ(g.address_records(), 4096u);
    // The swept record starts again from a total of 0.
    const auto entries = g.refusal_entries();
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(), [](const auto& e) { return e.first == IpAddr::v4(0x0A000000u); }),
              0);
}

TEST(IngressiGuards, RefusalEntriesInAddressOrder) {
    Guardie g;
    g.record_refusal(kA, T);
    g.record_refusal(kB, T);
    g.record_refusal(kB, T);
    g.record_refusal(IpAddr::v4(10, 0, 0, 10), T);
    g.admit_request(IpAddr::v4(10, 0, 0, 1), T);  // no refusal: not listed
    const auto e = g.refusal_entries();
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0], (std::pair<IpAddr, std::uint64_t>{kB, 2}));
    EXPECT_EQ(e[1].first, IpAddr::v4(10, 0, 0, 10));
    EXPECT_EQ(e[2].first, kA);
}

TEST(IngressiGuards, PinLockoutAfterFiveFailures) {
    Guardie g;
    for (int i = 0; i < 4; ++i) g.record_pin_failure(3, T);
    EXPECT_TRUE(g.pin_entry_allowed(3, T));
    const std::int64_t t = T + 5;
    g.record_pin_failure(3, t);
    EXPECT_FALSE(g.pin_entry_allowed(3, t + 59));
    EXPECT_TRUE(g.pin_entry_allowed(3, t + 60));
    EXPECT_TRUE(g.pin_entry_allowed(4, t));
    // Counting starts again from zero: four more do not lock.
    for (int i = 0; i < 4; ++i) g.record_pin_failure(3, t + 61);
    EXPECT_TRUE(g.pin_entry_allowed(3, t + 61));
}

TEST(IngressiGuards, HourlyWrongPinBudgetThroughTheBatchInterface) {
    Guardie g;
    crm::PinHourWindow& w = g;
    for (int i = 0; i < 59; ++i) w.record_wrong_pin(9, T + i);
    EXPECT_TRUE(w.pin_hour_allowed(9, T + 100));
    w.record_wrong_pin(9, T + 100);
    EXPECT_FALSE(w.pin_hour_allowed(9, T + 100));
    EXPECT_FALSE(w.pin_hour_allowed(9, T + 3599));
    // The oldest is 3,600 s old at T + 3600.
    EXPECT_TRUE(w.pin_hour_allowed(9, T + 3600));
    EXPECT_TRUE(w.pin_hour_allowed(10, T));
}

struct CountingRandom {
    unsigned char next = 0;
    void operator()(std::span<unsigned char> out) {
        for (auto& b : out) b = next++;
    }
};

TEST(IngressiPairingCodes, FiveCodesKeepTheLastFour) {
    std::int64_t now = T;
    auto random = std::make_shared<CountingRandom>();
    PairingCodes p([&] { return static_cast<std::uint64_t>(now); }, [random](std::span<unsigned char> o) { (*random)(o); });
    std::vector<PairingCode> codes;
    for (int i = 0; i < 5; ++i) codes.push_back(p.issue_pairing_code());
    EXPECT_EQ(codes[0].code, "000102030405060708090a0b0c0d0e0f");
    EXPECT_EQ(codes[0].expires_at, T + 600);
    EXPECT_FALSE(p.redeem_pairing_code(codes[0].code, T));
    for (int i = 1; i < 5; ++i) EXPECT_TRUE(p.redeem_pairing_code(codes[i].code, T)) << i;
    EXPECT_FALSE(p.redeem_pairing_code(codes[1].code, T));  // used once
}

TEST(IngressiPairingCodes, ExpiryWindowAndCase) {
    std::int64_t now = T;
    PairingCodes p([&] { return static_cast<std::uint64_t>(now); }, &system_random);
    EXPECT_FALSE(p.window_open());
    const auto a = p.issue_pairing_code();
    now = T + 1;
    const auto b = p.issue_pairing_code();
    EXPECT_TRUE(p.window_open());
    EXPECT_EQ(a.code.size(), 32u);
    EXPECT_NE(a.code, b.code);
    std::string upper = a.code;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper != a.code) EXPECT_FALSE(p.redeem_pairing_code(upper, T));
    EXPECT_FALSE(p.redeem_pairing_code(a.code, a.expires_at));      // in the second of expiry
    EXPECT_TRUE(p.redeem_pairing_code(b.code, b.expires_at - 1));   // one second earlier
    const auto c = p.issue_pairing_code();
    p.clear_pairing_codes();
    EXPECT_FALSE(p.window_open());
    EXPECT_FALSE(p.redeem_pairing_code(c.code, T));
    const auto d = p.issue_pairing_code();
    EXPECT_FALSE(p.redeem_pairing_code(c.code, T));
    EXPECT_TRUE(p.redeem_pairing_code(d.code, T));
}

TEST(IngressiPairingCodes, RandomHexIsLowercaseHighNibbleFirst) {
    auto fixed = [](std::span<unsigned char> o) {
        for (std::size_t i = 0; i < o.size(); ++i) o[i] = static_cast<unsigned char>(0xA0 + i);
    };
    EXPECT_EQ(random_hex(fixed, 3), "a0a1a2");
    EXPECT_EQ(random_hex(&system_random, kCredentialBytes).size(), 64u);
}

}  // namespace
}  // namespace vt::test::ingressi
