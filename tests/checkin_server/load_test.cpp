// Load on the whole check-in path: eight tablets on distinct 127.0.x.y
// addresses (each address kept inside the rate guard) sending signed single
// and batch check-ins of distinct members while the desk runs its commands
// through crm; every request answered, every visit stored once, and the
// server's threads and descriptors back where they were. Standard error
// never sees a secret.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "studio_support.h"

namespace vt::test::ingressi {
namespace {

constexpr int kTablets = 8;
constexpr int kPerTablet = 2500;       // 20,000 requests
constexpr int kBatchEvery = 10;        // every tenth request is a batch
constexpr int kItemsPerBatch = 4;
constexpr int kPerAddress = 100;       // well inside 120 a minute

// A code of the issued form (20 letters of the check-in alphabet), one per member.
std::string member_code(int i) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "LXAD%016d", i);
    std::string code = buf;
    for (char& c : code) c = c == '0' ? 'A' : c == '1' ? 'B' : c;
    return code;
}

// The studio's folder in memory when the system has one (/dev/shm): the
// same SQLite file, without a disk's flush per transaction, so that the
// run measures the server rather than the disk.
struct MemoryTempFolder {
    std::optional<std::string> saved;
    MemoryTempFolder() {
        if (const char* t = std::getenv("TMPDIR")) saved = t;
        if (std::filesystem::is_directory("/dev/shm")) ::setenv("TMPDIR", "/dev/shm", 1);
    }
    void restore() {
        if (saved)
            ::setenv("TMPDIR", saved->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
};

TEST(IngressiSoak, TwentyThousandSignedRequestsFromEightTabletsBesideTheDesk) {
    MemoryTempFolder memory;
    Studio s;
    memory.restore();
    s.settings(true);
    constexpr int kBatches = kPerTablet / kBatchEvery;
    constexpr int kVisitsPerTablet = (kPerTablet - kBatches) + kBatches * kItemsPerBatch;
    constexpr int kMembers = kTablets * kVisitsPerTablet;
    {
        std::string sql = "BEGIN;";
        for (int i = 0; i < kMembers; ++i)
            sql += "INSERT INTO members (first_name, last_name, created_at, checkin_code) VALUES ('M" + std::to_string(i) +
                   "', 'Carico', '2024-01-01T00:00:00Z', '" + member_code(i) + "');";
        sql += "COMMIT;";
        s.sql(sql);
    }
    ASSERT_TRUE(s.start());
    std::vector<Tablet> tablets;
    for (int t = 0; t < kTablets; ++t) tablets.push_back(pair_tablet(s, "127.0.7." + std::to_string(t + 1)));
    const int threads_at_start = count_threads();
    const int fds_at_start = count_fds();

    testing::internal::CaptureStderr();
    std::atomic<int> ok{0}, server_errors{0}, other{0};
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kTablets; ++t)
        threads.emplace_back([&, t] {
            Tablet& tab = tablets[t];
            int member = t * kVisitsPerTablet;
            for (int i = 0; i < kPerTablet; ++i) {
                const std::string from =
                    "127." + std::to_string(50 + t) + "." + std::to_string(i / kPerAddress / 250) + "." +
                    std::to_string(i / kPerAddress % 250 + 1);
                const std::string now = time_text(s.clock.local_now());
                std::string request;
                if (i % kBatchEvery == kBatchEvery - 1) {
                    json items = json::array();
                    for (int k = 0; k < kItemsPerBatch; ++k, ++member)
                        items.push_back({{"id", "t" + std::to_string(t) + "-" + std::to_string(i) + "-" + std::to_string(k)},
                                         {"code", member_code(member)},
                                         {"deviceAt", now}});
                    request = tab.next("/api/visits/batch", json({{"deviceNow", now}, {"items", items}}).dump(), now);
                } else {
                    request = tab.next("/api/visit", json({{"code", member_code(member++)}}).dump(), now);
                }
                const Answer a = exchange(s.address(), from, request);
                if (a.status == 200) {
                    const json j = body_of(a);
                    if (j.contains("results"))
                        for (const auto& r : j["results"])
                            if (r["esito"] != "ok") ++other;
                    ++ok;
                } else if (a.status >= 500) {
                    ++server_errors;
                } else {
                    ++other;
                }
            }
        });
    // The desk, through crm and the status command, meanwhile.
    std::atomic<int> desk_calls{0}, desk_failures{0};
    std::thread desk([&] {
        const std::string today = time_text(s.clock.local_now()).substr(0, 10);
        while (!done.load()) {
            auto r = vt::crm::crm(s.db(), "crm_visits_day", {{"date", today}},
                                  [] { return std::chrono::system_clock::now(); });
            if (!r) ++desk_failures;
            if (!call(s.app, "ingressi_stato", json::object()).ok) ++desk_failures;
            ++desk_calls;
            // The desk's pace: a few calls a second, like a person at it.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    for (auto& th : threads) th.join();
    done = true;
    desk.join();
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(ok.load(), kTablets * kPerTablet);
    EXPECT_EQ(server_errors.load(), 0);
    EXPECT_EQ(other.load(), 0);
    EXPECT_GT(desk_calls.load(), 0);
    EXPECT_EQ(desk_failures.load(), 0);
    // No visit lost, none doubled.
    EXPECT_EQ(s.visits(), kMembers);
    EXPECT_EQ(s.number("SELECT count(DISTINCT member_id) FROM crm_visits"), kMembers);
    for (int t = 0; t < kTablets; ++t)
        EXPECT_EQ(s.number("SELECT seq FROM crm_devices WHERE id = " + std::to_string(t + 1)), kPerTablet);
    // Nothing secret on standard error.
    for (const auto& tab : tablets) {
        EXPECT_EQ(err.find(tab.token), std::string::npos);
        EXPECT_EQ(err.find(tab.secret), std::string::npos);
    }
    EXPECT_EQ(err.find("LOAD"), std::string::npos);
    const bool back = wait_until(
        [&] {
            return count_threads(kConnectionThreadName) == 0 && count_threads() <= threads_at_start &&
                   count_fds() <= fds_at_start;
        },
        std::chrono::seconds(15));
    EXPECT_TRUE(back) << "threads " << count_threads() << " (start " << threads_at_start << "), descriptors "
                      << count_fds() << " (start " << fds_at_start << ")";
}

// Every refusal path once, with its secrets in the request: none of them
// reaches standard error.
TEST(IngressiSecrets, NoBodyTokenSignaturePinOrCodeOnStandardError) {
    Studio s;
    s.settings(true);
    auto anna = s.member("Anna", "654321");
    ASSERT_TRUE(s.start());
    testing::internal::CaptureStderr();
    const std::string code = s.pairing_code();
    exchange(s.address(), "127.0.0.2", post("/api/pair", json({{"codice", code}, {"nome", std::string(70, 'n')}}).dump()));
    Tablet t = pair_tablet(s);
    const std::string now = time_text(s.clock.local_now());
    std::vector<std::string> requests = {
        t.next("/api/visit", json({{"pin", anna.pin}}).dump(), now),
        t.next("/api/visit", json({{"pin", "111111"}}).dump(), now),
        t.next("/api/visit", json({{"code", anna.code}}).dump(), now),
        t.signed_request("/api/visit", json({{"code", anna.code}}).dump(), now, "1"),
        t.next("/api/visit", "{broken", now),
        t.next("/api/visits/batch", json({{"deviceNow", now}, {"items", json::array({{{"id", "x"}, {"pin", anna.pin}, {"deviceAt", now}}})}}).dump(), now),
    };
    s.sql("CREATE TRIGGER fail BEFORE INSERT ON crm_visits BEGIN SELECT RAISE(ABORT, 'disk'); END");
    requests.push_back(t.next("/api/visit", json({{"code", anna.code}}).dump(), now));
    for (const auto& r : requests) exchange(s.address(), "127.0.0.2", r);
    const std::string err = testing::internal::GetCapturedStderr();
    for (const std::string& secret : {t.token, t.secret, anna.pin, anna.code, code, std::string("111111")})
        EXPECT_EQ(err.find(secret), std::string::npos) << secret;
    EXPECT_EQ(err.find("X-VT-Signature"), std::string::npos);
}

}  // namespace
}  // namespace vt::test::ingressi
