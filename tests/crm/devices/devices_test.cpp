// Paired devices: the name rules, pairing with token and secret, the token
// hash, authentication, the sequence that only grows (also when parallel
// jobs carry the same number), the rejected count, the list order and
// revocation, and the two sub-commands.
#include <atomic>
#include <thread>

#include "crm/devices/devices.h"
#include "crm/devices/jobs.h"
#include "crm/visits/visits_fixture.h"

namespace vt::test::crm {
namespace {

using namespace vt::crm;

// Both are well above the minimum length of 32. The different letters would expose a token and a
// secret stored in each other's place.
const std::string kToken(64, 't');
const std::string kSecret(64, 's');

TEST(DeviceNames, TrimmedCountedInCharactersAndFreeOfControls) {
    // An empty out means the name is refused, otherwise it is the cleaned name to be stored.
    struct Case {
        std::string in;
        std::optional<std::string> out;
    };
    // This letter takes two bytes in UTF-8, so 60 of them are 120 bytes. The name is accepted at
    // 60 and refused at 61, which a limit counted in bytes would not do.
    std::string sixty_accented;
    for (int i = 0; i < 60; ++i) sixty_accented += "\u00E8";
    // Trimming comes before the check for control characters, so a tab is dropped at the ends but
    // refuses the name in the middle. U+0085 follows both rules, while the no-break space U+00A0
    // is not a control character and stays inside the name.
    const Case cases[] = {
        {" \t Tablet ingresso\r\n", "Tablet ingresso"},
        {"Tablet\tingresso", std::nullopt},
        {"Tablet\ningresso", std::nullopt},
        {sixty_accented, sixty_accented},
        {sixty_accented + "\u00E8", std::nullopt},
        {"   ", std::nullopt},
        {"", std::nullopt},
        {"Tab\u0085let", std::nullopt},
        {"Tab\u007Flet", std::nullopt},
        {"\u0085Tablet\u0085", "Tablet"},
        {"Tab\u00A0let", "Tab\u00A0let"},
    };
    for (const auto& k : cases) EXPECT_EQ(clean_device_name(k.in), k.out) << k.in;
}

TEST(DeviceTokens, TheHashIsSha256InLowerCaseHex) {
    // Known digests pin the exact form. Only the hash is stored, so any change to it, even to
    // upper case, would leave devices already paired without a match.
    EXPECT_EQ(device_token_hash("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(device_token_hash(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

class Devices : public VisitsArea {
protected:
    // Returns a value, so it cannot use ASSERT, which needs a void function. A failed pairing is
    // recorded and an empty Device is returned.
    Device pair(const std::string& name = "Tablet", const std::string& token = kToken, const char* now = kNow) {
        auto d = create_device(conn(), name, token, kSecret, now);
        EXPECT_TRUE(d) << (d ? "" : d.error().message);
        return d ? *d : Device{};
    }
};

TEST_F(Devices, PairingChecksTheNameThenTheLengthsAndStoresOnlyTheHash) {
    struct Case {
        std::string name;
        std::string token;
        std::string secret;
        AppError expected;
    };
    const AppError bad_name{"crm/invalid-input", "nome del dispositivo non valido"};
    const AppError short_one{"crm/invalid-input", "token o segreto troppo corti"};
    // The first case has both a bad name and a short token and must report the name, which proves
    // the order of the checks. The other two are one character below the limit of 32.
    const Case cases[] = {
        {" ", std::string(5, 't'), kSecret, bad_name},
        {"Tablet", std::string(31, 't'), kSecret, short_one},
        {"Tablet", kToken, std::string(31, 's'), short_one},
    };
    for (const auto& k : cases) EXPECT_EQ(create_device(conn(), k.name, k.token, k.secret, kNow).error(), k.expected);

    // Exactly 32 characters are enough for each. The full comparison that follows also shows that
    // the encoded device carries no token, hash or secret.
    auto d = create_device(conn(), " Tablet ", std::string(32, 't'), std::string(32, 's'), kNow);
    ASSERT_TRUE(d);
    EXPECT_EQ(encode(*d), (json{{"id", 1},
                                {"name", "Tablet"},
                                {"pairedAt", kNow},
                                {"lastSeenAt", nullptr},
                                {"revokedAt", nullptr},
                                {"clockSkewSeconds", nullptr},
                                {"rejectedCount", 0},
                                {"needsPairing", false}}));
    EXPECT_EQ(one("SELECT token_hash FROM crm_devices"), device_token_hash(std::string(32, 't')));
    // A hexadecimal digest has no letter t, so a match could only come from the raw token.
    EXPECT_EQ(one("SELECT count(*) FROM crm_devices WHERE token_hash LIKE '%tttt%'"), "0");
    // the same token again: the unique hash refuses it
    EXPECT_EQ(create_device(conn(), "Altro", std::string(32, 't'), kSecret, kNow).error().code, "db/constraint");
    EXPECT_EQ(count("crm_devices"), 1);
}

TEST_F(Devices, OnlyALinkedDeviceWithASecretAuthenticates) {
    const Device d = pair();
    auto auth = authenticate_device(conn(), kToken);
    ASSERT_TRUE(auth);
    EXPECT_EQ(auth->id, d.id);
    EXPECT_EQ(auth->sign_secret, kSecret);
    EXPECT_EQ(auth->clock_skew_seconds, std::nullopt);
    const AppError unknown{"crm/device-unknown", "dispositivo non collegato"};
    EXPECT_EQ(authenticate_device(conn(), std::string(64, 'x')).error(), unknown);
    // A linked device without a secret gets the same error as an unknown token, so the caller
    // cannot tell the two apart. Only the loaded record shows the difference, through
    // needs_pairing.
    sql("UPDATE crm_devices SET sign_secret = NULL");
    EXPECT_EQ(authenticate_device(conn(), kToken).error(), unknown);
    EXPECT_TRUE(load_device(conn(), d.id)->needs_pairing);
    ASSERT_TRUE(device_revoke(conn(), d.id, kNow));
    EXPECT_EQ(authenticate_device(conn(), kToken).error(), unknown);
    EXPECT_FALSE(load_device(conn(), d.id)->needs_pairing);  // revoked devices never need pairing
}

TEST_F(Devices, TheSequenceOnlyGrows) {
    const Device d = pair();
    sql("UPDATE crm_devices SET seq = 5");
    struct Case {
        std::int64_t seq;
        bool accepted;
    };
    // Run in order against the stored 5, each accepted number becoming the new limit: 6 passes
    // once and is then refused, and 100 shows that gaps are allowed. A refusal is a false result,
    // not an error.
    const Case cases[] = {{5, false}, {4, false}, {6, true}, {6, false}, {-1, false}, {100, true}};
    for (const auto& k : cases) {
        auto r = advance_sequence(conn(), d.id, k.seq, "2024-03-10T10:00:00Z", 7);
        ASSERT_TRUE(r);
        EXPECT_EQ(*r, k.accepted) << k.seq;
    }
    // Sequence, last contact and clock skew are all taken from the accepted call.
    EXPECT_EQ(one("SELECT seq || ' ' || last_seen_at || ' ' || clock_skew_seconds FROM crm_devices"),
              "100 2024-03-10T10:00:00Z 7");
    // An unknown or a revoked device gives false as well, however high the number.
    EXPECT_FALSE(*advance_sequence(conn(), 99, 1000, kNow, 0));
    ASSERT_TRUE(device_revoke(conn(), d.id, kNow));
    EXPECT_FALSE(*advance_sequence(conn(), d.id, 1000, kNow, 0));
}

TEST_F(Devices, ParallelJobsWithTheSameSequenceAcceptExactlyOne) {
    const Device d = pair();
    constexpr int kThreads = 8;
    for (std::int64_t seq : {1, 2, 3}) {
        // accepted alone could be right even if jobs had failed, so ran also counts those that
        // finished with a result.
        std::atomic<int> accepted{0};
        std::atomic<int> ran{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back([&, i] {
                // Each thread has its own slot, and the time and skew differ per thread, so the
                // sequence number is all the jobs compete for.
                JobResult<bool> slot;
                auto locked = with_db_locked(db(), one_shot_job(slot, &advance_device_sequence, d.id, seq,
                                                                std::uint64_t(1710063000 + i), std::int64_t(i)));
                // Three levels are checked before the answer is read: the locked run worked, the
                // job filled its slot, and the call in it succeeded. Only then does **slot say
                // whether the number was accepted.
                if (locked && slot && *slot) {
                    ++ran;
                    if (**slot) ++accepted;
                }
            });
        for (auto& t : threads) t.join();
        EXPECT_EQ(ran.load(), kThreads);
        EXPECT_EQ(accepted.load(), 1) << seq;
        EXPECT_EQ(one("SELECT seq FROM crm_devices"), std::to_string(seq));
    }
}

TEST_F(Devices, RejectedCountsAddUp) {
    const Device d = pair();
    // Three are added directly and one through the job, hence the total of 4. The call for device
    // 99 must not change it.
    ASSERT_TRUE(add_rejected(conn(), d.id, 3));
    JobResult<void> slot;
    ASSERT_TRUE(with_db_locked(db(), one_shot_job(slot, &add_rejected_count, d.id)));
    ASSERT_TRUE(slot && *slot);
    ASSERT_TRUE(add_rejected(conn(), 99, 1));  // no such device: nothing, no error
    EXPECT_EQ(load_device(conn(), d.id)->rejected_count, 4);
}

TEST_F(Devices, TheListPutsLinkedFirstNewestFirstAndRevokingKeepsTheFirstStamp) {
    const std::int64_t a = pair("A", std::string(40, 'a'), "2024-03-01T10:00:00Z").id;
    const std::int64_t b = pair("B", std::string(40, 'b'), "2024-03-01T10:00:00Z").id;
    const std::int64_t c = pair("C", std::string(40, 'c'), "2024-02-01T10:00:00Z").id;
    const std::int64_t old = pair("Vecchio", std::string(40, 'd'), "2024-03-05T10:00:00Z").id;
    EXPECT_EQ(ok("crm_device_revoke", {{"id", old}}), nullptr);
    // The later date must not replace the first stamp. The query below also shows that revoking
    // clears the signing secret.
    ASSERT_TRUE(device_revoke(conn(), old, "2024-12-31T00:00:00Z"));  // twice: fine, the first stamp kept
    EXPECT_EQ(one("SELECT revoked_at || ' ' || (sign_secret IS NULL) FROM crm_devices WHERE id = 4"),
              std::string(kNow) + " 1");
    json list = ok("crm_devices_list", nullptr);
    std::vector<std::int64_t> ids;
    for (const auto& d : list) ids.push_back(d["id"].get<std::int64_t>());
    // B and A were paired at the same moment, so the higher id goes first, then the older C. The
    // revoked device comes last although it was paired most recently.
    EXPECT_EQ(ids, (std::vector<std::int64_t>{b, a, c, old}));
    EXPECT_EQ(list[3]["revokedAt"], kNow);
    EXPECT_EQ(list[3]["needsPairing"], false);
    EXPECT_EQ(fails("crm_device_revoke", {{"id", 99}}), (AppError{"crm/device-not-found", "dispositivo inesistente"}));
    EXPECT_EQ(load_device(conn(), 99).error(), (AppError{"crm/device-not-found", "dispositivo inesistente"}));
}

TEST_F(Devices, AStoredValueOfTheWrongTypeFailsTheList) {
    pair();
    // SQLite keeps text that cannot be turned into a number as text, even in a numeric column. The
    // list must then fail as a whole instead of reading the count as 0 or skipping the row.
    sql("UPDATE crm_devices SET rejected_count = 'molti'");
    auto r = run("crm_devices_list", nullptr);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, "db/io");
    EXPECT_NE(r.error().message.find("tipo di colonna inatteso: TEXT alla colonna 6"), std::string::npos);
}

}  // namespace
}  // namespace vt::test::crm
