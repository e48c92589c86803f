// The warnings stored with a new visit: which subscription covers the day
// (start, end, cancellation, suspensions, an entry pass's entries with the
// new visit counted only when it will be an entry), then the certificate.
#include "crm/visits/warnings.h"
#include "crm/visits/visits_fixture.h"

namespace vt::test::crm {
namespace {

using vt::crm::visit_warnings;

using Warnings = std::vector<std::string>;
const Warnings kNone{};
const Warnings kSub{"subscription"};
const Warnings kCert{"certificate"};
const Warnings kBoth{"subscription", "certificate"};

class VisitWarnings : public VisitsArea {
protected:
    // A member with a certificate valid through 2030; its id.
    std::int64_t certified() {
        const std::int64_t m = member();
        sql("INSERT INTO medical_certificates (member_id, kind, expires_on, created_at) VALUES (" + std::to_string(m) +
            ", 'agonistico', '2030-01-01', '2024-01-01T00:00:00Z')");
        return m;
    }
    // A stored subscription from `start` to `end`; its id.
    std::int64_t sub(std::int64_t m, const char* start, const char* end, const char* cancelled = nullptr,
                     std::optional<int> entries = std::nullopt) {
        sql("INSERT INTO subscriptions (member_id, plan_id, plan_name, price_cents, duration_n, duration_unit, "
            "start_date, end_date, enrollment_fee_cents, cancelled_on, created_at, entries_total) VALUES (" +
            std::to_string(m) + ", NULL, 'Piano', 5000, 1, 'month', '" + start + "', '" + end + "', 0, " +
            (cancelled ? "'" + std::string(cancelled) + "'" : "NULL") + ", '2024-01-01T00:00:00Z', " +
            (entries ? std::to_string(*entries) : "NULL") + ")");
        return std::stoll(one("SELECT max(id) FROM subscriptions"));
    }
    void suspension(std::int64_t s, const char* from, const char* to) {
        sql("INSERT INTO subscription_suspensions (subscription_id, from_date, to_date) VALUES (" + std::to_string(s) +
            ", '" + from + "', " + (to ? "'" + std::string(to) + "'" : "NULL") + ")");
    }
    Warnings at(std::int64_t m, const char* when) {
        auto w = visit_warnings(conn(), m, when);
        EXPECT_TRUE(w) << (w ? "" : w.error().message);
        return w ? *w : Warnings{"error"};
    }
};

TEST_F(VisitWarnings, NothingAtAllGivesBothInOrder) { EXPECT_EQ(at(member(), "2024-03-10T10:00:00"), kBoth); }

TEST_F(VisitWarnings, ASubscriptionCoversItsDaysOnly) {
    const std::int64_t m = certified();
    sub(m, "2024-03-01", "2024-03-10");
    struct Case {
        const char* when;
        Warnings expected;
    };
    const Case cases[] = {
        {"2024-02-29T10:00:00", kSub}, {"2024-03-01T00:00:00", kNone}, {"2024-03-10T23:59:59", kNone},
        {"2024-03-11T00:00:00", kSub},
    };
    for (const auto& k : cases) EXPECT_EQ(at(m, k.when), k.expected) << k.when;
}

TEST_F(VisitWarnings, CancellationAndSuspensions) {
    const std::int64_t cancelled = certified();
    sub(cancelled, "2024-03-01", "2024-03-31", "2024-03-10");
    EXPECT_EQ(at(cancelled, "2024-03-10T10:00:00"), kSub);
    EXPECT_EQ(at(cancelled, "2024-03-09T10:00:00"), kNone);

    const std::int64_t open = certified();
    suspension(sub(open, "2024-03-01", "2024-03-31"), "2024-03-08", nullptr);
    EXPECT_EQ(at(open, "2024-03-10T10:00:00"), kSub);
    EXPECT_EQ(at(open, "2024-03-07T10:00:00"), kNone);

    // a closed suspension of 5 days, even one after the day, moves the end
    const std::int64_t moved = certified();
    suspension(sub(moved, "2024-03-01", "2024-03-10"), "2024-04-01", "2024-04-05");
    EXPECT_EQ(at(moved, "2024-03-15T10:00:00"), kNone);
    EXPECT_EQ(at(moved, "2024-03-16T10:00:00"), kSub);
}

TEST_F(VisitWarnings, TheFirstCoveringSubscriptionEndsTheSearch) {
    const std::int64_t m = certified();
    sub(m, "2024-01-01", "2024-01-31");
    sub(m, "2024-03-01", "2024-03-31");
    EXPECT_EQ(at(m, "2024-03-10T10:00:00"), kNone);
}

TEST_F(VisitWarnings, AnEntryPassCountsTheNewVisitOnlyWhenItWillBeAnEntry) {
    const std::int64_t m = certified();
    sub(m, "2024-03-01", "2024-03-31", nullptr, 10);
    for (int d = 1; d <= 9; ++d) {
        char when[20];
        std::snprintf(when, sizeof when, "2024-03-%02dT09:00:00", d);
        visit(m, when, "in");
    }
    EXPECT_EQ(at(m, "2024-03-10T09:00:00"), kNone);  // 9 + 1 <= 10
    visit(m, "2024-03-10T09:00:00", "in");
    EXPECT_EQ(at(m, "2024-03-11T09:00:00"), kSub);   // 10 + 1 > 10: an entry
    EXPECT_EQ(at(m, "2024-03-10T12:00:00"), kNone);  // one visit before it that day: an exit
    visit(m, "2024-03-10T12:00:00", "out");
    EXPECT_EQ(at(m, "2024-03-10T18:00:00"), kSub);   // a second entry of the day counts
    // an exhausted pass does not stop the search: a later covering subscription
    sub(m, "2024-03-05", "2024-04-30");
    EXPECT_EQ(at(m, "2024-03-11T09:00:00"), kNone);
}

TEST_F(VisitWarnings, TheLatestCertificateMustNotExpireBeforeTheDay) {
    const std::int64_t m = member();
    sub(m, "2024-03-01", "2024-03-31");
    sql("INSERT INTO medical_certificates (member_id, kind, expires_on, created_at) VALUES (1, 'agonistico', "
        "'2024-03-10', '2024-01-01T00:00:00Z')");
    EXPECT_EQ(at(m, "2024-03-10T23:00:00"), kNone);
    EXPECT_EQ(at(m, "2024-03-11T00:00:00"), kCert);
}

TEST_F(VisitWarnings, ABadVisitTimeIsAnswered) {
    auto w = visit_warnings(conn(), member(), "2024-03-10T24:00:00");
    ASSERT_FALSE(w);
    EXPECT_EQ(w.error(), (AppError{"crm/invalid-input", "orario non valido: serve AAAA-MM-GGTHH:MM:SS"}));
}

}  // namespace
}  // namespace vt::test::crm
