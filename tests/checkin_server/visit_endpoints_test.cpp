// The pairing, visit and batch endpoints over TLS on loopback, against a
// real studio database: pairing codes, signed requests and their refusals,
// the PIN guards, and batches of queued check-ins.
#include <gtest/gtest.h>

#include <barrier>
#include <future>

#include "checkin_server/bodies.h"
#include "checkin_server/visit_endpoints.h"
#include "studio_support.h"

namespace vt::test::ingressi {
namespace {

// A server on a studio with the tablet switch on and one member.
class Endpoints : public ::testing::Test {
protected:
    // The switch and the member are in the database before the server starts. A failed start ends
    // the test before its body, which would otherwise ask for an address the server does not have.
    void SetUp() override {
        s.settings(true);
        anna = s.member("Anna", "123456");
        ASSERT_TRUE(s.start());
    }
    // Each test gets its own studio, so ids start at 1 and the counts begin at zero. Its
    // destructor stops the server and waits for the connection threads.
    Studio s;
    Studio::Member anna;

    // Read from the studio's clock, so the device time follows whatever the test adds with
    // advance.
    std::string now_text() { return time_text(s.clock.local_now()); }
    Answer send(const std::string& bytes, const std::string& source = "127.0.0.2") {
        return exchange(s.address(), source, bytes);
    }
    // The tablet is taken by reference because next() raises its sequence number. The number is
    // spent on the tablet's side even when the server refuses the request.
    Answer visit(Tablet& t, const json& body) { return send(t.next("/api/visit", body.dump(), now_text()), t.source); }
    // The default is the id of the first device paired in a fresh database.
    std::int64_t rejected(std::int64_t device = 1) {
        return s.number("SELECT rejected_count FROM crm_devices WHERE id = " + std::to_string(device));
    }
    // An address without an entry counts as zero, so a test can expect 0 for one that was not
    // refused yet. The guard's keys are compared as text.
    std::uint64_t refusals(const std::string& ip) {
        for (const auto& [addr, n] : s.context().guardie.refusal_entries())
            if (to_text(addr) == ip) return n;
        return 0;
    }
};

// ---- pairing ---------------------------------------------------------------

TEST_F(Endpoints, PairingAnswersTheCredentialsAndAnnouncesTheDevice) {
    // The code and the name both carry outer whitespace. The pairing still succeeds and the stored
    // name is the bare "Ingresso", so both are trimmed.
    const json body = {{"codice", "  " + s.pairing_code() + "\n"}, {"nome", " Ingresso "}};
    Answer a = send(post("/api/pair", body.dump()));
    ASSERT_EQ(a.status, 200) << a.body;
    // Keys in ascending order, exactly three.
    const json j = body_of(a);
    // Key order has to be read from the raw body: the parsed json object sorts its keys and would
    // hide a different order.
    EXPECT_EQ(a.body.find("{\"certFingerprint\":"), 0u);
    EXPECT_EQ(j.size(), 3u);
    EXPECT_EQ(j["certFingerprint"], status_record(s.stato())["impronta"]);
    EXPECT_EQ(j["token"].get<std::string>().size(), 64u);
    EXPECT_EQ(j["signSecret"].get<std::string>().size(), 64u);
    EXPECT_EQ(s.one("SELECT name FROM crm_devices"), "Ingresso");
    // The row must not hold the token as it was sent to the tablet, only a value derived from it.
    EXPECT_NE(s.one("SELECT token_hash FROM crm_devices"), j["token"].get<std::string>());
    const auto events = s.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, "ingressi-abbinato");
    EXPECT_EQ(events[0].second, json({{"id", 1}, {"ip", "127.0.0.2"}, {"name", "Ingresso"}}));
    const auto map = device_addresses(s.stato());
    ASSERT_EQ(map.count(1), 1u);
    EXPECT_EQ(to_text(map.at(1)), "127.0.0.2");
}

TEST_F(Endpoints, BadBodiesAndNamesLeaveTheCodeLive) {
    // One code serves all the cases, so the successful pairing after the loop shows that none of
    // them consumed it.
    const std::string code = s.pairing_code();
    struct Case {
        std::string body;
        int status;
        const char* error;
    };
    // The body with "nome" twice is written as text, because a json object would keep a single
    // one. The name limit is tried from both sides: 61 letters fail here, 60 pass below.
    const Case cases[] = {
        {"", 400, "bad-request"},
        {"not json", 400, "bad-request"},
        {json({{"codice", code}}).dump(), 400, "bad-request"},
        {json({{"codice", code}, {"nome", "A"}, {"extra", 1}}).dump(), 400, "bad-request"},
        {"{\"codice\":\"" + code + "\",\"nome\":\"A\",\"nome\":\"B\"}", 400, "bad-request"},
        {json({{"codice", code}, {"nome", nullptr}}).dump(), 400, "bad-request"},
        {json({{"codice", code}, {"nome", "A"}}).dump() + " x", 400, "bad-request"},
        {json({{"codice", code}, {"nome", "   "}}).dump(), 400, "bad-name"},
        {json({{"codice", code}, {"nome", std::string(61, 'a')}}).dump(), 400, "bad-name"},
        {json({{"codice", "00000000000000000000000000000000"}, {"nome", "A"}}).dump(), 403, "unauthorized"},
    };
    for (const auto& c : cases) {
        Answer a = send(post("/api/pair", c.body));
        EXPECT_EQ(a.status, c.status) << c.body;
        EXPECT_EQ(body_of(a), json({{"error", c.error}})) << c.body;
    }
    // Every one was a refusal of the address; none used the code.
    EXPECT_EQ(refusals("127.0.0.2"), std::size(cases));
    // The array form gives the code, then the name. It comes from a second address because the
    // first one has ten refusals by now and could be blocked.
    Answer a = send(post("/api/pair", json::array({code, std::string(60, 'n')}).dump()), "127.0.0.3");
    EXPECT_EQ(a.status, 200) << a.body;
    // Used once: the second time it is refused.
    a = send(post("/api/pair", json({{"codice", code}, {"nome", "B"}}).dump()), "127.0.0.3");
    EXPECT_EQ(a.status, 403);
    // A single row: neither the refused bodies nor the second use of the code left a device
    // behind.
    EXPECT_EQ(s.number("SELECT count(*) FROM crm_devices"), 1);
}

TEST_F(Endpoints, ACodeIsUsedUpByADatabaseFailureAndAnUppercaseCodeIsRefused) {
    const std::string code = s.pairing_code();
    std::string upper = code;
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(send(post("/api/pair", json({{"codice", upper}, {"nome", "A"}}).dump())).status, 403);
    // The trigger aborts the insert, so the request gets past the code check and fails only when
    // the device is stored.
    s.sql("CREATE TRIGGER no_devices BEFORE INSERT ON crm_devices BEGIN SELECT RAISE(ABORT, 'full'); END");
    Answer a = send(post("/api/pair", json({{"codice", code}, {"nome", "A"}}).dump()));
    EXPECT_EQ(a.status, 500);
    EXPECT_EQ(body_of(a), json({{"error", "internal"}}));
    // With the trigger gone an insert would work again, so the 403 that follows can only come from
    // the code having been spent.
    s.sql("DROP TRIGGER no_devices");
    a = send(post("/api/pair", json({{"codice", code}, {"nome", "A"}}).dump()));
    EXPECT_EQ(a.status, 403);
    // The event belongs to a stored device; a pairing that failed in the database announces
    // nothing.
    EXPECT_TRUE(s.events().empty());
}

TEST_F(Endpoints, WithTheSwitchOffEveryPostIsDisabledBeforeTheBody) {
    // The server is already running, so the switch has to take effect without a restart.
    s.settings(false);
    for (const char* path : {"/api/pair", "/api/visit", "/api/visits/batch"}) {
        // The body is not JSON and there are no credentials. A 503 instead of 400 or 401 shows
        // that the switch is looked at before either.
        Answer a = send(post(path, "garbage"));
        EXPECT_EQ(a.status, 503) << path;
        EXPECT_EQ(body_of(a), json({{"error", "disabled"}})) << path;
    }
    // A disabled server does not hold the attempt against the address, so a tablet that keeps
    // trying is not blocked once the switch is on again.
    EXPECT_EQ(refusals("127.0.0.2"), 0u);
}

// ---- signed requests -------------------------------------------------------

TEST_F(Endpoints, ASignedQrCheckInRegistersAtTheServersTime) {
    Tablet t = pair_tablet(s);
    // With a running clock, a second passing between signing and handling would make the skew 3601
    // instead of 3600.
    s.clock.hold();
    // The device's clock is one hour behind the server's.
    const std::string device_time = time_text(s.clock.local_now() - std::chrono::hours(1));
    Answer a = send(t.next("/api/visit", json({{"code", "vtz1:" + anna.code}, {"pin", nullptr}}).dump(), device_time),
                    t.source);
    ASSERT_EQ(a.status, 200) << a.body;
    const json j = body_of(a);
    EXPECT_EQ(j["direction"], "in");
    EXPECT_EQ(j["firstName"], "Anna");
    // The skew is the server's time minus the device's, so a device that is behind gives a
    // positive number.
    EXPECT_EQ(j["skewSeconds"], 3600);
    EXPECT_EQ(a.body.find("{\"direction\":"), 0u);
    EXPECT_EQ(s.one("SELECT source || ' ' || device_id FROM crm_visits"), "qr 1");
    // The visit's time is the server's, to within the request's second.
    const std::string at = s.one("SELECT at FROM crm_visits");
    // The first 13 characters end with the hour. The device is a full hour behind, so equal text
    // would mean that its time had been stored.
    EXPECT_NE(at.substr(0, 13), device_time.substr(0, 13));
    EXPECT_EQ(s.number("SELECT seq FROM crm_devices"), 1);
    EXPECT_EQ(s.number("SELECT clock_skew_seconds FROM crm_devices"), 3600);
}

// The cases fall in two groups. A bad token, sequence or time is refused without touching the
// device's count; a bad signature under a known token also adds one to it. Both count against the
// address.
TEST_F(Endpoints, RefusedHeadersAndSignaturesRegisterNothing) {
    Tablet t = pair_tablet(s);
    const std::string body = json({{"code", anna.code}}).dump();
    const std::string now = now_text();
    const std::string sig_path = "/api/visit";
    // The other headers are valid and the sequence number is unused, so the signature alone can be
    // the cause of the refusal.
    auto with_signature = [&](const std::string& sig) {
        return post(sig_path, body,
                    "Authorization: Bearer " + t.token + "\r\nX-VT-Time: " + now + "\r\nX-VT-Seq: 50\r\nX-VT-Signature: " +
                        sig + "\r\n");
    };
    std::string date_day = now;
    // Overwrites the month and day after "YYYY-": the shape stays right, but the date does not
    // exist.
    date_day.replace(5, 5, "02-30");
    std::string spaced = now;
    spaced[10] = ' ';
    struct Case {
        const char* what;
        std::string request;
        bool refusal;
        std::int64_t rejected;  // added to the device's count
    };
    const Case cases[] = {
        {"no token", post(sig_path, body), true, 0},
        {"token of 129 bytes",
         post(sig_path, body, "Authorization: Bearer " + std::string(129, 'a') + "\r\nX-VT-Time: " + now +
                                  "\r\nX-VT-Seq: 1\r\nX-VT-Signature: " + std::string(64, '0') + "\r\n"),
         true, 0},
        {"unknown token", Tablet{std::string(64, 'b'), t.secret}.signed_request(sig_path, body, now, "40"), true, 0},
        {"seq 0", t.signed_request(sig_path, body, now, "0"), true, 0},
        {"seq 007", t.signed_request(sig_path, body, now, "007"), true, 0},
        {"seq +5", t.signed_request(sig_path, body, now, "+5"), true, 0},
        {"seq past int64", t.signed_request(sig_path, body, now, "9223372036854775808"), true, 0},
        {"30 February", t.signed_request(sig_path, body, date_day, "41"), true, 0},
        {"space for T", t.signed_request(sig_path, body, spaced, "42"), true, 0},
        {"62 digits", with_signature(std::string(62, 'a')), true, 1},
        {"66 digits", with_signature(std::string(66, 'a')), true, 1},
        {"wrong signature", with_signature(std::string(64, 'a')), true, 1},
        {"body one byte off", t.signed_request(sig_path, body, now, "43", body + " ", true), true, 1},
    };
    // The totals are compared after each case and not once at the end, so a wrong count is
    // reported with the case that caused it.
    std::uint64_t expected_refusals = 0;
    std::int64_t expected_rejected = 0;
    for (const auto& c : cases) {
        Answer a = send(c.request, "127.0.0.7");
        EXPECT_EQ(a.status, 401) << c.what;
        EXPECT_EQ(body_of(a), json({{"error", "unauthorized"}})) << c.what;
        expected_refusals += c.refusal ? 1 : 0;
        expected_rejected += c.rejected;
        EXPECT_EQ(refusals("127.0.0.7"), expected_refusals) << c.what;
        EXPECT_EQ(rejected(), expected_rejected) << c.what;
        // Nine cases come before the signature cases, so this runs once, between the two groups.
        // The totals keep rising across the jump: moving the clock does not reset the address's
        // count.
        if (expected_refusals == 9) s.clock.advance(kBlockSeconds + kRefusalWindow);  // keep the address unblocked
    }
    EXPECT_EQ(s.visits(), 0);
    // The refused requests carried numbers up to 50. Storing one of them would let a forged
    // request lock out the tablet's own lower numbers.
    EXPECT_EQ(s.number("SELECT seq FROM crm_devices"), 0);
    EXPECT_EQ(s.one("SELECT last_seen_at FROM crm_devices"), "NULL");
    // Uppercase hex and the largest sequence number pass.
    std::string upper = t.signed_request(sig_path, body, now_text(), "9223372036854775807");
    // The header name with its colon and space is 16 characters long, and the 64 hex digits
    // follow.
    const auto p = upper.find("X-VT-Signature: ") + 16;
    for (std::size_t i = p; i < p + 64; ++i) upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[i])));
    // The largest number goes last, since no later request from this device could exceed it.
    EXPECT_EQ(send(upper, "127.0.0.8").status, 200);
}

TEST_F(Endpoints, ReplaysAndReorderedSequencesAreRefusedWithoutARefusal) {
    Tablet t = pair_tablet(s);
    std::vector<Studio::Member> members;
    for (int i = 0; i < 4; ++i) members.push_back(s.member(("M" + std::to_string(i)).c_str()));
    // 100 accepted requests from rotating addresses (inside the rate guard).
    std::vector<std::string> sent;
    for (int i = 0; i < 100; ++i) {
        sent.push_back(t.next("/api/visit", json({{"code", members[i % 4].code}}).dump(), now_text()));
        Answer a = send(sent.back(), "127.0.3." + std::to_string(i / 50 + 1));
        ASSERT_EQ(a.status, 200) << i << a.body;
    }
    const auto rows = s.visits();
    const std::string last_seen = s.one("SELECT last_seen_at FROM crm_devices");
    // Without this step a replay that updated last_seen_at within the same second would go
    // unnoticed.
    s.clock.advance(5);
    // Each resent ten times: all refused, none counted against the address.
    for (int round = 0; round < 10; ++round) {
        const std::string from = "127.0.4." + std::to_string(round + 1);
        for (const auto& r : sent) ASSERT_EQ(send(r, from).status, 401);
        EXPECT_EQ(refusals(from), 0u);
    }
    EXPECT_EQ(s.visits(), rows);
    // Ten rounds of 100 requests. The device's count rises although the address's does not, so
    // replays stay visible without blocking the tablet's address.
    EXPECT_EQ(rejected(), 1000);
    EXPECT_EQ(s.one("SELECT last_seen_at FROM crm_devices"), last_seen);
    // A lower number after a higher one.
    t.seq = 200;
    // Both requests are signed before either is sent. next() adds one first, so they carry 201 and
    // 151, and the lower one arrives late.
    const std::string high = t.next("/api/visit", json({{"code", anna.code}}).dump(), now_text());
    t.seq = 150;
    const std::string low = t.next("/api/visit", json({{"code", anna.code}}).dump(), now_text());
    EXPECT_EQ(send(high, "127.0.5.1").status, 200);
    EXPECT_EQ(send(low, "127.0.5.1").status, 401);
    // The late request with 151 did not pull the stored number back.
    EXPECT_EQ(s.number("SELECT seq FROM crm_devices"), 201);
}

TEST_F(Endpoints, OfEightParallelCopiesOfOneSequenceNumberOneIsAccepted) {
    Tablet t = pair_tablet(s);
    constexpr int kRounds = 200;
    constexpr int kCopies = 8;
    std::vector<int> accepted(kRounds, 0);
    // Holds all eight threads until each has its answer from the round before. Without it a later
    // number could be accepted first, and the earlier round would then have no accepted copy.
    std::barrier sync(kCopies);
    // Signed beforehand by one thread, because next() changes the tablet's sequence number without
    // a lock.
    std::vector<std::string> requests(kRounds);
    for (int r = 0; r < kRounds; ++r)
        requests[r] = t.next("/api/visit", json({{"code", anna.code}}).dump(), now_text());
    std::mutex mu;
    std::vector<std::thread> threads;
    for (int c = 0; c < kCopies; ++c)
        threads.emplace_back([&, c] {
            for (int r = 0; r < kRounds; ++r) {
                sync.arrive_and_wait();
                // A new address every 100 rounds keeps each inside the rate guard.
                const std::string from = "127.0." + std::to_string(10 + r / 100) + "." + std::to_string(c + 1);
                // Rounds 0 to 99 use 127.0.10.x and rounds 100 to 199 use 127.0.11.x, with x being
                // the thread's number plus one.
                Answer a = exchange(s.address(), from, requests[r]);
                // Taken after the exchange, so the lock guards the tally without putting the
                // requests in line.
                std::lock_guard lk(mu);
                if (a.status == 200) {
                    ++accepted[r];
                } else {
                    EXPECT_EQ(a.status, 401);
                }
            }
        });
    for (auto& th : threads) th.join();
    for (int r = 0; r < kRounds; ++r) EXPECT_EQ(accepted[r], 1) << "round " << r;
    EXPECT_EQ(s.number("SELECT seq FROM crm_devices"), kRounds);
    // Seven losers in each of 200 rounds, 1400 in all: each lost copy is counted, even when it
    // raced the winner.
    EXPECT_EQ(rejected(), kRounds * (kCopies - 1));
}

TEST_F(Endpoints, ASignedCheckInIsOneJobAndARevokedDeviceIsRefused) {
    Tablet t = pair_tablet(s);
    // The switch, the device, its sequence step and the visit: one job of
    // the shared host, none of the plain one.
    auto shared = std::make_shared<std::atomic<int>>(0);
    // The wrappers stay in the server's context after this test body has returned, so they hold
    // the counters by shared pointer and not by reference.
    auto plain = std::make_shared<std::atomic<int>>(0);
    auto& ctx = s.context();
    auto real_shared = ctx.shared_host;
    auto real_plain = ctx.database_host;
    // Installed after the pairing, so the jobs of the pairing itself are not counted. The wrapper
    // still runs the real host.
    ctx.shared_host = [real_shared, shared](const vt::crm::SharedJob& job) {
        ++*shared;
        return real_shared(job);
    };
    ctx.database_host = [real_plain, plain](const ConnJob& job) {
        ++*plain;
        return real_plain(job);
    };
    Answer a = visit(t, {{"code", anna.code}});
    EXPECT_EQ(a.status, 200) << a.body;
    EXPECT_EQ(shared->load(), 1);
    EXPECT_EQ(plain->load(), 0);
    EXPECT_EQ(s.visits(), 1);
    // Revoked since: the token is of no linked device, and nothing moves.
    s.sql("UPDATE crm_devices SET revoked_at = '2026-01-01T00:00:00Z'");
    a = visit(t, {{"code", anna.code}});
    EXPECT_EQ(a.status, 401);
    // Unlike a replay, a token without a linked device does count against the address.
    EXPECT_EQ(refusals(t.source), 1u);
    EXPECT_EQ(s.visits(), 1);
    EXPECT_EQ(s.number("SELECT seq FROM crm_devices"), 1);
    // The refused request took one job as well: the device is looked up inside the same job that
    // would have stored the visit.
    EXPECT_EQ(shared->load(), 2);
}

TEST_F(Endpoints, BodiesOfTheVisitRoute) {
    Tablet t = pair_tablet(s);
    struct Case {
        std::string body;
        int status;
        const char* error;  // null: accepted
    };
    // A visit needs exactly one of code and pin: neither and both are refused alike. In the array
    // form the pin comes first, so a code needs a null before it.
    const Case cases[] = {
        {"{}", 400, "bad-request"},
        {json({{"code", anna.code}, {"pin", anna.pin}}).dump(), 400, "bad-request"},
        {json({{"code", anna.code}, {"name", "x"}}).dump(), 400, "bad-request"},
        {json({{"code", 5}}).dump(), 400, "bad-request"},
        {json::array({nullptr, "ZZZZZZZZZZZZZZZZZZZZ"}).dump(), 404, "unknown"},
        {json::array({nullptr, anna.code}).dump(), 200, nullptr},
    };
    std::int64_t seq = 0;
    for (const auto& c : cases) {
        Answer a = visit(t, json::parse(c.body));
        ++seq;
        EXPECT_EQ(a.status, c.status) << c.body;
        if (c.error) {
            EXPECT_EQ(body_of(a), json({{"error", c.error}})) << c.body;
        }
        // The sequence number stays used, whatever the body.
        EXPECT_EQ(s.number("SELECT seq FROM crm_devices"), seq) << c.body;
    }
    // The signatures were valid, so bad bodies and unknown codes are not held against the address.
    EXPECT_EQ(refusals(t.source), 0u);
    // A QR code of no member leaves the PIN tables alone.
    EXPECT_EQ(s.context().guardie.charge_pin_attempt(1, s.context().unix_now()), PinCharge::charged);
}

// ---- the PIN guards --------------------------------------------------------

TEST_F(Endpoints, FiveWrongPinsInAMinuteLockTheSixthEvenARightOne) {
    // The right PIN of the sixth attempt is answered as locked, so the guard decides before the
    // PIN is looked up, and the answer does not reveal whether it was right.
    Tablet t = pair_tablet(s);
    for (int i = 0; i < 5; ++i) {
        Answer a = visit(t, {{"pin", "00000" + std::to_string(i)}});
        EXPECT_EQ(a.status, 404) << i;
        EXPECT_EQ(body_of(a), json({{"error", "unknown"}}));
    }
    Answer a = visit(t, {{"pin", anna.pin}});
    EXPECT_EQ(a.status, 429);
    EXPECT_EQ(body_of(a), json({{"error", "pin-locked"}}));
    // Moves exactly to the end of the lock, which shows that the last second is no longer part of
    // it.
    s.clock.advance(kPinLockSeconds);
    EXPECT_EQ(visit(t, {{"pin", " " + anna.pin}}).status, 200);
    // One visit from two right PINs: the locked attempt registered nothing.
    EXPECT_EQ(s.visits(), 1);
}

TEST_F(Endpoints, SixtyWrongPinsInAnHourAreLimitedAndCounted) {
    Tablet t = pair_tablet(s);
    for (int i = 0; i < 60; ++i) {
        ASSERT_EQ(visit(t, {{"pin", "9" + std::to_string(10000 + i)}}).status, 404) << i;
        // Four failures per window stay below the five that lock the minute. The last step falls
        // after the sixtieth failure, so the minute is clear and the refusal below comes from the
        // hourly limit.
        if (i % 4 == 3) s.clock.advance(kPinFailureWindow);
    }
    const auto before = rejected();
    Answer a = visit(t, {{"pin", anna.pin}});
    EXPECT_EQ(a.status, 429);
    EXPECT_EQ(body_of(a), json({{"error", "limited"}}));
    EXPECT_EQ(rejected(), before + 1);
    // A QR code still passes.
    EXPECT_EQ(visit(t, {{"code", anna.code}}).status, 200);
}

TEST_F(Endpoints, WithPinsOffAPinIsRefusedAndTouchesNoTable) {
    s.settings(true, false);
    Tablet t = pair_tablet(s);
    // Six tries are one more than the minute allows. If any table were touched, the last would be
    // answered as locked and not as disabled.
    for (int i = 0; i < 6; ++i) {
        Answer a = visit(t, {{"pin", "000000"}});
        EXPECT_EQ(a.status, 403);
        EXPECT_EQ(body_of(a), json({{"error", "pin-disabled"}}));
    }
    // Charges the guard directly: six counted attempts would have left no room here.
    EXPECT_EQ(s.context().guardie.charge_pin_attempt(1, s.context().unix_now()), PinCharge::charged);
}

TEST_F(Endpoints, OverFourParallelConnectionsAtMostFiveWrongPinsPassAMinute) {
    Tablet t = pair_tablet(s);
    // Twenty wrong PINs and one right one, signed in order, sent four at a time.
    std::vector<std::string> requests;
    for (int i = 0; i < 21; ++i) {
        // The third request carries the right PIN; the other twenty are distinct and wrong.
        const std::string pin = i == 2 ? anna.pin : "8" + std::to_string(10000 + i);
        requests.push_back(t.next("/api/visit", json({{"pin", pin}}).dump(), now_text()));
    }
    std::atomic<std::size_t> next{0};
    std::atomic<int> unknown{0}, ok{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < 4; ++c)
        threads.emplace_back([&, c] {
            // Each index is handed out once. Requests can overtake each other, and one that
            // arrives after a higher number is refused for its sequence, so other statuses are
            // expected and not counted.
            for (std::size_t i; (i = next.fetch_add(1)) < requests.size();) {
                Answer a = exchange(s.address(), "127.0.6." + std::to_string(c + 1), requests[i]);
                if (a.status == 404) ++unknown;
                if (a.status == 200) ++ok;
            }
        });
    for (auto& th : threads) th.join();
    // An upper bound and not an exact count, because the sequence check may drop some wrong PINs
    // before they are tried.
    EXPECT_LE(unknown.load(), 5);
    // The right PIN may be locked out or overtaken, so the visits are compared with the accepted
    // answers and not with 1.
    EXPECT_EQ(s.visits(), ok.load());
    // Every wrong PIN that was answered is a failure; the right one is not.
    Guardie& g = s.context().guardie;
    const auto now = s.context().unix_now();
    // One more charge reads the guard's count: with fewer than five failures there is room, with
    // five the minute is full.
    EXPECT_EQ(g.charge_pin_attempt(1, now), unknown.load() < 5 ? PinCharge::charged : PinCharge::locked);
}

// ---- batches ---------------------------------------------------------------

json item(const std::string& id, const std::string& code, const std::string& at) {
    return {{"id", id}, {"code", code}, {"deviceAt", at}};
}

// The count limit covers the whole batch: one item too many stores none, while 500 are answered
// one by one.
TEST_F(Endpoints, FiveHundredItemsPassAndFiveHundredOneAreRefusedWhole) {
    Tablet t = pair_tablet(s);
    const auto base = s.clock.local_now();
    json items = json::array();
    for (int i = 0; i < 501; ++i)
        items.push_back(json::array({"p" + std::to_string(i), nullptr, anna.code, time_text(base - std::chrono::minutes(i + 1))}));
    json over = {{"deviceNow", now_text()}, {"items", items}};
    std::string body = over.dump();
    // Keeps the body below the size limit, so the 413 that follows is due to the number of items.
    ASSERT_LT(body.size(), kMaxBody);
    // The time in the body has to equal the signed header's time, so it is taken from the body
    // itself.
    Answer a = send(t.next("/api/visits/batch", body, over["deviceNow"]), t.source);
    EXPECT_EQ(a.status, 413);
    EXPECT_EQ(body_of(a), json({{"error", "too-many-items"}}));
    EXPECT_EQ(s.visits(), 0);

    items.erase(items.end() - 1);
    const std::string now = now_text();
    // The array form of a batch: the device's time, then the items.
    body = json::array({now, items}).dump();
    a = send(t.next("/api/visits/batch", body, now), t.source);
    ASSERT_EQ(a.status, 200) << a.body.substr(0, 200);
    json j = body_of(a);
    ASSERT_EQ(j["results"].size(), 500u);
    // The results keep the order of the items, each with the id it was sent under.
    for (int i = 0; i < 500; ++i) EXPECT_EQ(j["results"][i], json({{"esito", "ok"}, {"id", "p" + std::to_string(i)}}));
    EXPECT_EQ(s.visits(), 500);

    // The answer was lost: the same batch again adds nothing.
    a = send(t.next("/api/visits/batch", json({{"deviceNow", now_text()}, {"items", items}}).dump(), now_text()),
             t.source);
    // (deviceNow is re-read above; a differing second would give 400, so compare both ways.)
    if (a.status == 400) {
        // Read once and used for both the body and the header, so the two cannot differ by a
        // second.
        const std::string again = now_text();
        a = send(t.next("/api/visits/batch", json({{"deviceNow", again}, {"items", items}}).dump(), again), t.source);
    }
    ASSERT_EQ(a.status, 200);
    j = body_of(a);
    // A duplicate is reported per item and not as an error, so a tablet that resends can tell that
    // its items are already stored.
    for (const auto& r : j["results"]) EXPECT_EQ(r["esito"], "duplicate");
    EXPECT_EQ(s.visits(), 500);
}

TEST_F(Endpoints, ADatabaseFailureInOneItemStoresNothingOfTheBatch) {
    Tablet t = pair_tablet(s);
    const auto base = s.clock.local_now();
    json items = json::array();
    for (int i = 0; i < 10; ++i) items.push_back(item("k" + std::to_string(i), anna.code, time_text(base - std::chrono::minutes(i + 1))));
    // Only the seventh item fails. No visit remaining at the end means that those stored before it
    // were rolled back with it.
    s.sql("CREATE TRIGGER fail_k6 BEFORE INSERT ON crm_visits WHEN NEW.client_id = 'k6' BEGIN SELECT RAISE(ABORT, 'disk'); END");
    const std::string now = now_text();
    Answer a = send(t.next("/api/visits/batch", json({{"deviceNow", now}, {"items", items}}).dump(), now), t.source);
    EXPECT_EQ(a.status, 500);
    EXPECT_EQ(body_of(a), json({{"error", "internal"}}));
    EXPECT_EQ(s.visits(), 0);
    // The failure was the server's, so it is not counted against the device.
    EXPECT_EQ(rejected(), 0);
    // The sequence number stays used.
    EXPECT_EQ(s.number("SELECT seq FROM crm_devices"), 1);
}

TEST_F(Endpoints, BatchItemsAtTheClockLimitsAndTheirOutcomes) {
    Tablet t = pair_tablet(s);
    // The skew and the limits are compared to the second, which a running clock would shift.
    s.clock.hold();
    // The device is 100 s behind; its items are corrected by that skew.
    const auto device_now = s.clock.local_now() - std::chrono::seconds(100);
    const std::string now = time_text(device_now);
    // Offsets are from the device's own time. With the 100 s correction the item at 302 s is 302 s
    // ahead of the server and refused; uncorrected it would seem 202 s ahead and pass the 300 s
    // limit. The past limit is 604800 s, seven days.
    auto at = [&](std::int64_t seconds) { return time_text(device_now + std::chrono::seconds(seconds)); };
    const json items = json::array({
        item("past-limit", anna.code, at(-604800 + 2)),
        item("past-over", anna.code, at(-604800 - 2)),
        item("future-limit", anna.code, at(300 - 2)),
        item("future-over", anna.code, at(300 + 2)),
        item(std::string(65, 'x'), anna.code, at(-3000)),
        json({{"id", "both"}, {"code", anna.code}, {"pin", anna.pin}, {"deviceAt", at(-4000)}}),
        json({{"id", "pin"}, {"pin", anna.pin}, {"deviceAt", at(-5000)}}),
        item("nobody", "ZZZZZZZZZZZZZZZZZZZZ", at(-6000)),
    });
    Answer a = send(t.next("/api/visits/batch", json({{"deviceNow", now}, {"items", items}}).dump(), now), t.source);
    ASSERT_EQ(a.status, 200) << a.body;
    const json j = body_of(a);
    EXPECT_EQ(j["skewSeconds"], 100);
    std::vector<std::string> got;
    for (const auto& r : j["results"]) got.push_back(r["id"].get<std::string>() + " " + r["esito"].get<std::string>());
    const std::vector<std::string> want = {"past-limit ok",  "past-over out-of-range", "future-limit ok",
                                           "future-over out-of-range", std::string(65, 'x') + " unknown",
                                           "both unknown", "pin ok", "nobody unknown"};
    EXPECT_EQ(got, want);
    // Five of the eight items were not ok: two out of range and three unknown. Each adds one to
    // the device's count although the request itself was accepted.
    EXPECT_EQ(rejected(), 5);
}

TEST_F(Endpoints, BatchBodiesRefusedWhole) {
    Tablet t = pair_tablet(s);
    const std::string now = now_text();
    std::string other = now;
    // Changes the last digit of the seconds, so the text stays a valid time and merely differs
    // from the signed one.
    other[18] = other[18] == '0' ? '1' : '0';
    struct Case {
        json body;
        int status;
        const char* error;
    };
    // An item of the wrong shape refuses the whole batch, unlike an item with an unknown member or
    // a time out of range, which gets its own result. An empty list is accepted.
    const Case cases[] = {
        {{{"deviceNow", other}, {"items", json::array()}}, 400, "bad-request"},
        {{{"deviceNow", now}}, 400, "bad-request"},
        {{{"deviceNow", now}, {"items", json::array({{{"id", "a"}, {"deviceAt", now}, {"extra", 1}}})}}, 400, "bad-request"},
        {{{"deviceNow", now}, {"items", json::array({{{"id", 1}, {"deviceAt", now}}})}}, 400, "bad-request"},
        {{{"deviceNow", now}, {"items", json::array()}}, 200, nullptr},
    };
    for (const auto& c : cases) {
        Answer a = send(t.next("/api/visits/batch", c.body.dump(), now), t.source);
        EXPECT_EQ(a.status, c.status) << c.body.dump();
        if (c.error) {
            EXPECT_EQ(body_of(a), json({{"error", c.error}}));
        } else {
            // Compared as raw text to fix the key order and spacing. The skew is taken from the
            // answer because the clock is running here.
            EXPECT_EQ(a.body, "{\"results\":[],\"skewSeconds\":" + std::to_string(body_of(a)["skewSeconds"].get<std::int64_t>()) + "}");
        }
    }
    // All five requests used up their number, the four refused ones included.
    EXPECT_EQ(s.number("SELECT seq FROM crm_devices"), 5);
    EXPECT_EQ(refusals(t.source), 0u);
}

// ---- pieces ----------------------------------------------------------------

TEST(IngressiSigning, TheSigningTextAndItsMac) {
    // Four lines with a newline after each, then the body's SHA-256 in lowercase hex with none
    // after it. The body enters only through its digest.
    EXPECT_EQ(signing_text("POST", "/api/visit", "2026-01-02T03:04:05", "7", ""),
              "POST\n/api/visit\n2026-01-02T03:04:05\n7\n"
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // RFC 4231, case 2 is keyed with 4 bytes; here a 32-byte key of 0x0b.
    Digest key;
    key.fill(0x0b);
    const Digest mac = hmac_sha256(key, "Hi There");
    EXPECT_EQ(lower_hex(mac.data(), mac.size()).size(), 64u);
    EXPECT_TRUE(same_digest(mac, hmac_sha256(key, "Hi There")));
    EXPECT_FALSE(same_digest(mac, hmac_sha256(key, "Hi there")));
    struct Seq {
        const char* text;
        std::optional<std::int64_t> want;
    };
    // One spelling per number: decimal digits from 1 to the largest int64, without sign or leading
    // zero. The twenty nines exceed even 64 unsigned bits, so a parser that wraps around would be
    // caught.
    for (const Seq& c : {Seq{"1", 1}, Seq{"9223372036854775807", INT64_MAX}, Seq{"0", {}}, Seq{"007", {}},
                         Seq{"+5", {}}, Seq{"9223372036854775808", {}}, Seq{"99999999999999999999", {}}, Seq{"", {}},
                         Seq{"1a", {}}})
        EXPECT_EQ(parse_sequence(c.text), c.want) << c.text;
}

TEST(IngressiBodies, TheVoceKeysAndTheVisitArrayForm) {
    // The index is the field's place in an item's array form: id, pin, code, deviceAt. Key names
    // are matched with their case.
    EXPECT_EQ(voce_field_index("id"), 0);
    EXPECT_EQ(voce_field_index("deviceAt"), 3);
    EXPECT_EQ(voce_field_index("deviceat"), std::nullopt);
    // A shorter array leaves the fields at its end absent, here the code; one longer than the two
    // fields is refused.
    auto v = decode_corpo_visita("[\"1234\"]");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->pin, "1234");
    EXPECT_FALSE(v->code);
    EXPECT_FALSE(decode_corpo_visita("[null, null, null]"));
    EXPECT_FALSE(decode_corpo_visita(" "));
    EXPECT_TRUE(decode_corpo_visita(" \t{\"code\":\"x\"}\r\n"));
    // The inner item stops after the code. Its deviceAt is missing and cannot be left out, so the
    // whole batch fails to decode.
    EXPECT_FALSE(decode_corpo_lotto("[\"t\", [[\"a\", null, \"c\"]]]"));
}

TEST(IngressiGuards, ChargedPinAttemptsCountUntilTheyEnd) {
    Guardie g;
    constexpr std::int64_t T = 1'780'000'000;
    // A charge takes its place before the PIN is checked, so parallel attempts cannot all slip in
    // while none has failed yet. It ends with a refund or a confirmed failure.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(g.charge_pin_attempt(1, T), PinCharge::charged);
    // Five attempts are being checked: a sixth waits for one of them to end.
    EXPECT_EQ(g.charge_pin_attempt(1, T), PinCharge::locked);
    g.refund_pin_attempt(1);  // that PIN matched
    EXPECT_EQ(g.charge_pin_attempt(1, T), PinCharge::charged);
    // Turns the five open charges into failures at T. The lock then holds at T + 59 and is over at
    // T + 60.
    for (int i = 0; i < 5; ++i) g.confirm_wrong_pin(1, T);
    EXPECT_FALSE(g.pin_entry_allowed(1, T + 59));
    EXPECT_EQ(g.charge_pin_attempt(1, T + 59), PinCharge::locked);
    EXPECT_EQ(g.charge_pin_attempt(1, T + 60), PinCharge::charged);
    // Parallel charges from four threads: at most five pass.
    Guardie h;
    std::atomic<int> charged{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < 4; ++c)
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i)
                if (h.charge_pin_attempt(2, T) == PinCharge::charged) {
                    ++charged;
                    // Confirming keeps the place taken. With a refund here, more than five of the
                    // 200 tries could pass.
                    h.confirm_wrong_pin(2, T);
                }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(charged.load(), 5);
}

TEST(IngressiGuards, TheHourlyBudgetCountsChargedAttempts) {
    Guardie g;
    constexpr std::int64_t T = 1'780'000'000;
    // 59 failures and one open charge make 60, so the hour is full before that attempt has even
    // been answered.
    for (int i = 0; i < 59; ++i) g.record_wrong_pin(3, T);
    EXPECT_EQ(g.charge_pin_attempt(3, T), PinCharge::charged);
    EXPECT_FALSE(g.pin_hour_allowed(3, T));
    // The hourly refusal gives the minute's charge back.
    Guardie h;
    for (int i = 0; i < 60; ++i) h.record_wrong_pin(4, T);
    // Six tries, one more than the minute allows. If a limited attempt kept its minute charge, the
    // sixth would be answered as locked.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(h.charge_pin_attempt(4, T), PinCharge::limited);
    EXPECT_TRUE(h.pin_entry_allowed(4, T));
}

TEST(IngressiPairingCodes, FiveInARowAndTheExpirySecond) {
    std::atomic<std::uint64_t> now{1'780'000'000};
    PairingCodes codes([&] { return now.load(); }, &system_random);
    std::vector<PairingCode> issued;
    // Nothing is redeemed in between, so the fifth code pushes out the oldest: four stay live, and
    // the first is refused although it has not expired.
    for (int i = 0; i < 5; ++i) issued.push_back(codes.issue_pairing_code());
    const std::int64_t t = static_cast<std::int64_t>(now.load());
    EXPECT_FALSE(codes.redeem_pairing_code(issued[0].code, t));
    for (int i = 1; i < 5; ++i) {
        EXPECT_TRUE(codes.redeem_pairing_code(issued[i].code, t)) << i;
        EXPECT_FALSE(codes.redeem_pairing_code(issued[i].code, t)) << i;
    }
    const PairingCode a = codes.issue_pairing_code();
    const PairingCode b = codes.issue_pairing_code();
    EXPECT_EQ(a.expires_at, t + 600);
    // With expiry at t + 600 a code is still good at t + 599, and the other one is refused at t +
    // 600 itself.
    EXPECT_TRUE(codes.redeem_pairing_code(a.code, a.expires_at - 1));
    EXPECT_FALSE(codes.redeem_pairing_code(b.code, b.expires_at));
    const PairingCode c = codes.issue_pairing_code();
    // Clearing ends a code that is unused and well within its time.
    codes.clear_pairing_codes();
    EXPECT_FALSE(codes.redeem_pairing_code(c.code, t));
}

}  // namespace
}  // namespace vt::test::ingressi
