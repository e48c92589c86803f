// Check-in credentials: codes and PINs from fixed random bytes, the four
// sub-commands (get, codes, regenerate, set PIN) and the order of their
// checks, the lookup of a presented credential, and drawing a PIN when the
// random ones are taken or every PIN is.
#include "crm/checkin/credentials.h"
#include "crm/visits/visits_fixture.h"

namespace vt::test::crm {
namespace {

using namespace vt::crm;

TEST(CheckinCodes, EachByteIndexesTheAlphabetByItsLowFiveBits) {
    struct Case {
        std::uint8_t byte;
        char letter;
    };
    const Case cases[] = {{0, 'A'}, {32, 'A'}, {64, 'A'}, {224, 'A'}, {31, '9'}, {255, '9'}, {8, 'J'}, {13, 'P'}};
    for (const auto& k : cases) {
        FixedRandom random(std::vector<std::uint8_t>(20, k.byte));
        EXPECT_EQ(generate_checkin_code(random), std::string(20, k.letter)) << int(k.byte);
    }
    // 13 is odd, so the twenty multiples 0 to 247 differ in their low five bits and reach twenty
    // different letters of the alphabet. One byte is used per letter, which the count of 20 taken
    // bytes confirms.
    std::vector<std::uint8_t> all(20);
    for (int i = 0; i < 20; ++i) all[i] = static_cast<std::uint8_t>(i * 13);
    FixedRandom random(all);
    const std::string code = generate_checkin_code(random);
    EXPECT_EQ(code.size(), 20u);
    EXPECT_EQ(code.find_first_of("IO01"), std::string::npos);
    EXPECT_EQ(random.taken(), 20u);
}

// The remainder is padded to six digits: 1000000 leaves 0 and becomes "000000", and the largest
// 32-bit word, 4294967295, leaves 967295.
TEST(CheckinCodes, APinIsTheWordModuloAMillionWithLeadingZeros) {
    struct Case {
        std::uint32_t word;
        const char* pin;
    };
    const Case cases[] = {{42, "000042"}, {1000000, "000000"}, {4294967295u, "967295"}, {999999, "999999"}};
    for (const auto& k : cases) EXPECT_EQ(pin_from_word(k.word), k.pin) << k.word;
}

using Credentials = VisitsArea;

TEST_F(Credentials, CodesAreMadeOnceAndKept) {
    const std::int64_t m = member();
    EXPECT_EQ(ok("crm_member_checkin_get", {{"memberId", m}}), nullptr);
    // The bytes are queued in the order they are drawn: twenty for the code, where byte 1 gives
    // 'B', then one word for the PIN. Swapping them would change both expected values.
    FixedRandom random(std::vector<std::uint8_t>(20, 1));
    random.word(42);
    auto first = member_checkin_codes(conn(), m, random);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->code, std::string(20, 'B'));
    EXPECT_EQ(first->pin, "000042");
    auto second = member_checkin_codes(conn(), m, random);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->code, first->code);
    EXPECT_EQ(second->pin, first->pin);
    // 20 bytes for the code plus 4 for the PIN word. The second call finds both stored, so the
    // count stays at 24.
    EXPECT_EQ(random.taken(), 24u);  // nothing drawn the second time
    EXPECT_EQ(ok("crm_member_checkin_get", {{"memberId", m}}), (json{{"code", first->code}, {"pin", "000042"}}));
}

TEST_F(Credentials, ACodeWithoutPinReadsAsNoneUntilThePinIsAdded) {
    const std::int64_t m = member();
    // The direct update relies on the member just added having id 1. It leaves checkin_pin null, a
    // half-filled state in which the get command answers null rather than a code alone.
    sql("UPDATE members SET checkin_code = 'AAAAAAAAAAAAAAAAAAAA' WHERE id = 1");
    EXPECT_EQ(ok("crm_member_checkin_get", {{"memberId", m}}), nullptr);
    // The codes command fills in what is absent: the stored code comes back unchanged and a
    // six-digit PIN is added beside it.
    json codes = ok("crm_member_checkin_codes", {{"memberId", m}});
    EXPECT_EQ(codes["code"], "AAAAAAAAAAAAAAAAAAAA");
    EXPECT_EQ(codes["pin"].get<std::string>().size(), 6u);
    EXPECT_EQ(ok("crm_member_checkin_get", {{"memberId", m}}), codes);
}

TEST_F(Credentials, RegeneratingChangesTheCodeAndKeepsThePin) {
    const std::int64_t m = member();
    credentials(m, "AAAAAAAAAAAAAAAAAAAA", "123456");
    // Just the twenty code bytes are supplied, since the existing PIN is kept and no word is
    // needed for it. Byte 2 gives 'C'.
    FixedRandom random(std::vector<std::uint8_t>(20, 2));
    auto r = member_regenerate_code(conn(), m, random);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->code, std::string(20, 'C'));
    EXPECT_EQ(r->pin, "123456");
    // A presented code carries the "vtz1:" prefix, while the table holds the bare twenty letters.
    // Once regenerated, the old code no longer finds the member.
    EXPECT_EQ(find_member_by_credential(conn(), {Credential::Kind::Code, "vtz1:AAAAAAAAAAAAAAAAAAAA"}).error().code,
              "crm/checkin-unknown");
    EXPECT_EQ(*find_member_by_credential(conn(), {Credential::Kind::Code, "vtz1:CCCCCCCCCCCCCCCCCCCC"}), m);
    // through the command: a new code of the alphabet, the PIN kept
    json again = ok("crm_member_regenerate_code", {{"memberId", m}});
    EXPECT_NE(again["code"], r->code);
    EXPECT_EQ(again["pin"], "123456");
}

TEST_F(Credentials, SettingAPinChecksItsFormFirstThenTheMemberThenOthers) {
    const std::int64_t m = member();
    const std::int64_t gone = member("Gina", "Verdi");
    credentials(gone, "GGGGGGGGGGGGGGGGGGGG", "555555");
    // Gina is the second member, hence id 2. She is archived while holding 555555, so the last
    // case below shows that an archived member's PIN still counts as taken.
    sql("UPDATE members SET archived_at = '2024-01-01T00:00:00Z' WHERE id = 2");
    const AppError form{"crm/invalid-input", "il PIN deve avere 6 cifre"};
    struct Case {
        std::int64_t member;
        const char* pin;
        AppError expected;
    };
    // Member 99 does not exist, yet a malformed PIN for it is answered with the format error; the
    // missing member is reported once the PIN is well formed. Spaces are not trimmed, so " 123456"
    // is refused, and so are six full-width digits, which are not ASCII. The last case passes both
    // earlier checks and reaches the one on other members.
    const Case cases[] = {
        {99, "12345", form},
        {99, "1234567", form},
        {99, " 12345", form},
        {99, " 123456", form},
        {99, "12a456", form},
        {99, "\uFF11\uFF12\uFF13\uFF14\uFF15\uFF16", form},
        {99, "123456", {"crm/member-not-found", "iscritto inesistente"}},
        {m, "555555", {"crm/pin-taken", "PIN gia' usato da un altro iscritto"}},
    };
    for (const auto& k : cases)
        EXPECT_EQ(fails("crm_member_set_pin", {{"memberId", k.member}, {"pin", k.pin}}), k.expected) << k.pin;
    json set = ok("crm_member_set_pin", {{"memberId", m}, {"pin", "012345"}});
    EXPECT_EQ(set["pin"], "012345");
    EXPECT_EQ(set["code"].get<std::string>().size(), 20u);  // a code is made too
    // The check for a taken PIN leaves out the member itself, so setting the same PIN again
    // succeeds and changes neither value.
    EXPECT_EQ(ok("crm_member_set_pin", {{"memberId", m}, {"pin", "012345"}}), set);  // its own PIN again
    for (const char* cmd : {"crm_member_checkin_get", "crm_member_checkin_codes", "crm_member_regenerate_code"})
        EXPECT_EQ(fails(cmd, {{"memberId", 99}}), (AppError{"crm/member-not-found", "iscritto inesistente"})) << cmd;
}

TEST_F(Credentials, AnArchivedMembersCredentialsWorkAgainAfterTheRestore) {
    const std::int64_t m = member();
    sql("UPDATE members SET archived_at = '2024-01-01T00:00:00Z' WHERE id = 1");
    // Codes can be created for an archived member. The lookup below refuses them while the member
    // is archived, and the same PIN finds the member after the restore.
    json codes = ok("crm_member_checkin_codes", {{"memberId", m}});
    const Credential pin{Credential::Kind::Pin, codes["pin"].get<std::string>()};
    EXPECT_EQ(find_member_by_credential(conn(), pin).error().code, "crm/checkin-unknown");
    ok("crm_member_restore", {{"id", m}});
    EXPECT_EQ(*find_member_by_credential(conn(), pin), m);
}

TEST_F(Credentials, TakenRandomPinsGiveWayToTheLowestFreeOne) {
    const std::int64_t m = member();
    const std::int64_t other = member("Bruno", "Bianchi");
    credentials(other, "BBBBBBBBBBBBBBBBBBBB", "000000");
    // every random word is 0: PIN 000000, held by the other member
    FixedRandom zeros;
    auto pin = draw_pin(conn(), m, zeros);
    ASSERT_TRUE(pin);
    EXPECT_EQ(*pin, "000001");
    // All kPinDraws attempts are used up, at 4 bytes each, before the search for the lowest free
    // PIN, which draws nothing more.
    EXPECT_EQ(zeros.taken(), 4u * kPinDraws);
    // the member's own PIN is free for it
    credentials(m, "AAAAAAAAAAAAAAAAAAAA", "000001");
    FixedRandom ones;
    // Each attempt yields the member's own 000001. If that counted as taken, the fallback would
    // return 000002 instead, as 000000 belongs to the other member.
    for (int i = 0; i < kPinDraws; ++i) ones.word(1);
    EXPECT_EQ(*draw_pin(conn(), m, ones), "000001");
}

TEST_F(Credentials, WhenEveryPinIsTakenDrawingFailsWithItsOwnCode) {
    const std::int64_t m = member();
    // The recursive query counts from 0 to 999999 and inserts one member per number, zero-padded,
    // so the million possible PINs are all held. The member under test has none of its own to fall
    // back on.
    sql("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 999999) "
        "INSERT INTO members (first_name, last_name, created_at, checkin_pin) "
        "SELECT 'X', 'Y', '2024-01-01T00:00:00Z', printf('%06d', i) FROM n");
    FixedRandom random;
    auto pin = draw_pin(conn(), m, random);
    ASSERT_FALSE(pin);
    EXPECT_EQ(pin.error(), (AppError{"crm/no-free-pin", "nessun PIN libero: tutti i PIN sono gia' assegnati"}));
    // The member has neither code nor PIN, so the command needs both. A failed PIN must leave no
    // code behind, or the member would be left with half a credential.
    auto codes = fails("crm_member_checkin_codes", {{"memberId", m}});
    EXPECT_EQ(codes.code, "crm/no-free-pin");
    EXPECT_EQ(one("SELECT checkin_code IS NULL FROM members WHERE id = 1"), "1");  // rolled back with it
}

}  // namespace
}  // namespace vt::test::crm
