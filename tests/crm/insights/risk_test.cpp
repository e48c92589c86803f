// The members at risk through the crm command, on 2024-03-10: which
// subscription counts, the three drops with their windows, inactivity,
// expiry without a renewal, and the order of the lis
#include <functional>
#include <vector>

#include "insights_fixture.h"

namespace vt::test::crm {
namespace {

// The reference day as a number. It must stay equal to the date passed in report(), because the
// seeds are placed relative to this one and the command judges them by the other.
const std::int64_t T = day_of("2024-03-10");
std::string ago(std::int64_t n) { return date_of(T - n); }
std::string ahead(std::int64_t n) { return date_of(T + n); }

class AtRisk : public Insights {
protected:
    // One series with ten places per test, which lessons() and the booking cases share.
    std::int64_t series = 0;
    void SetUp() override { series = add_series({.capacity = 10}); }

    json report() { return ok("crm_report_at_risk", {{"today", "2024-03-10"}}); }
    // The member's row, or null when not listed.
    json row_of(std::int64_t id) {
        // The loop keeps the temporary list alive until it ends, and the row is copied out on
        // return.
        for (auto& r : report())
            if (r["memberId"] == id) return r;
        return nullptr;
    }
    // Odd days become booked and even days no_show. The expected counts include both, so a missed
    // lesson weighs the same as an attended one: days 40 and 50 are both no-shows and still give a
    // previous count of 2.
    void lessons(std::int64_t m, std::initializer_list<std::int64_t> days_ago) {
        for (auto n : days_ago) add_booking(series, ago(n), m, n % 2 ? "booked" : "no_show");
    }
    // Each visit is one arrival at 10:00 with no matching exit, which is enough to count as seen.
    void visits(std::int64_t m, std::initializer_list<std::int64_t> days_ago) {
        for (auto n : days_ago) visit(m, (ago(n) + "T10:00:00").c_str());
    }
    // A member seen today (no inactivity) with a long subscription (no expiry).
    std::int64_t regular(const char* name, const MemberSeed& seed = {}) {
        const auto m = add_member(name, "Socio", seed);
        // An end 200 days ahead lies far beyond the 14-day expiry limit.
        add_sub(m, ago(200), ahead(200));
        // Being seen today rules out inactivity, yet today lies outside the windows of the drops:
        // the "visits drop" case expects a recent count of 0 despite this visit.
        visits(m, {0});
        return m;
    }
};

// The arguments run recent first, then previous, so drop("lessons_drop", 2, 9) means 2 lessons
// lately against 9 before.
json drop(const char* kind, std::int64_t recent, std::int64_t previous) {
    return {{"kind", kind}, {"previous", previous}, {"recent", recent}};
}
// For "inactive" the days count back to the last visit, or to the start of the subscription if
// there was none. For "expiring" they count forward to its end.
json with_days(const char* kind, std::int64_t days) { return {{"days", days}, {"kind", kind}}; }

// Every case adds its own member to the same database, and one report is checked for all of them,
// so rows must not influence each other.
TEST_F(AtRisk, Signals) {
    struct Case {
        const char* name;
        std::function<std::int64_t()> seed;
        json signals;  // null: not listed
    };
    // The lesson cases fix the limits. The recent window covers days 1 to 28 back and the previous
    // one days 29 to 84, so the edges case counts day 28 as recent, days 29, 40, 60, 70 and 84 as
    // previous, and drops day 85. One previous lesson is too few for a signal. Two recent after
    // eight is exactly a quarter and passes, while two after nine falls below it.
    const Case cases[] = {
        {"lessons 0 after 2", [this] { auto m = regular("a"); lessons(m, {40, 50}); return m; },
         json::array({drop("lessons_drop", 0, 2)})},
        {"lessons 0 after 1", [this] { auto m = regular("b"); lessons(m, {40}); return m; }, nullptr},
        {"lessons 2 after 8",
         [this] { auto m = regular("c"); lessons(m, {1, 2, 30, 31, 32, 33, 34, 35, 36, 37}); return m; }, nullptr},
        {"lessons 2 after 9",
         [this] { auto m = regular("d"); lessons(m, {1, 2, 30, 31, 32, 33, 34, 35, 36, 37, 38}); return m; },
         json::array({drop("lessons_drop", 2, 9)})},
        {"window edges",
         [this] { auto m = regular("e"); lessons(m, {28, 29, 40, 60, 70, 84, 85}); return m; },
         json::array({drop("lessons_drop", 1, 5)})},
        {"workouts of a linked athlete",
         [this] {
             // The athlete key must equal the vault of the entries below, since that is the link
             // through which workouts reach a member.
             auto m = regular("f", {.athlete = "ath-f"});
             add_entry("ath-f", ago(40) + "T07:00:00Z");
             add_entry("ath-f", ago(41) + "T07:00:00Z");
             return m;
         },
         json::array({drop("workouts_drop", 0, 2)})},
        {"visits drop", [this] { auto m = regular("g"); visits(m, {30, 31, 32, 33, 34}); return m; },
         json::array({drop("visits_drop", 0, 5)})},
        {"all three drops",
         [this] {
             // Lessons, workouts and visits fall together here, which also fixes the order of the
             // signals within a row.
             auto m = regular("h", {.athlete = "ath-h"});
             lessons(m, {40, 50});
             add_entry("ath-h", ago(40) + "T07:00:00Z");
             add_entry("ath-h", ago(50) + "T07:00:00Z");
             visits(m, {40, 50});
             return m;
         },
         json::array({drop("lessons_drop", 0, 2), drop("workouts_drop", 0, 2), drop("visits_drop", 0, 2)})},
        {"started 13 days ago, never seen",
         [this] { auto m = add_member("i", "Socio"); add_sub(m, ago(13), ahead(100)); return m; }, nullptr},
        {"started 14 days ago, never seen",
         [this] { auto m = add_member("j", "Socio"); add_sub(m, ago(14), ahead(100)); return m; },
         json::array({with_days("inactive", 14)})},
        {"last seen 15 days ago",
         [this] { auto m = add_member("k", "Socio"); add_sub(m, ago(100), ahead(100)); visits(m, {15}); return m; },
         json::array({with_days("inactive", 15)})},
        {"last seen 14 days ago",
         [this] { auto m = add_member("l", "Socio"); add_sub(m, ago(100), ahead(100)); visits(m, {14}); return m; },
         nullptr},
        {"last seen long before the 84-day window",
         [this] { auto m = add_member("la", "Socio"); add_sub(m, ago(300), ahead(100)); visits(m, {150}); return m; },
         json::array({with_days("inactive", 150)})},
        {"the latest of several visits before the window",
         [this] { auto m = add_member("lb", "Socio"); add_sub(m, ago(300), ahead(100)); visits(m, {120, 90, 200}); return m; },
         json::array({with_days("inactive", 90)})},
        {"a booking tomorrow",
         [this] {
             auto m = add_member("m", "Socio");
             add_sub(m, ago(100), ahead(100));
             // Never seen in 100 days, this member would be inactive; the booking ahead is what
             // keeps the row out.
             add_booking(series, ahead(1), m);
             return m;
         },
         nullptr},
        {"a lesson today counts as upcoming",
         [this] {
             auto m = add_member("n", "Socio");
             add_sub(m, ago(100), ahead(100));
             add_booking(series, ago(0), m);
             return m;
         },
         nullptr},
        {"ends today", [this] { auto m = regular("o"); sql("UPDATE subscriptions SET end_date = '" + ago(0) + "' WHERE member_id = " + std::to_string(m)); return m; },
         json::array({with_days("expiring", 0)})},
        {"ends in 14 days",
         [this] { auto m = add_member("p", "Socio"); add_sub(m, ago(10), ahead(14)); return m; },
         json::array({with_days("expiring", 14)})},
        {"ends in 15 days",
         [this] { auto m = add_member("q", "Socio"); add_sub(m, ago(10), ahead(15)); return m; }, nullptr},
        {"renewed months later",
         [this] {
             auto m = add_member("r", "Socio");
             // A start only 10 days ago stays under the 14-day inactivity limit, so expiry is the
             // one signal that could appear.
             add_sub(m, ago(10), ahead(3));
             // The gap of 117 days does not matter: a later subscription is enough to silence the
             // expiry.
             add_sub(m, ahead(120), ahead(150));
             return m;
         },
         nullptr},
        {"a later one cancelled before its start",
         [this] {
             auto m = add_member("s", "Socio");
             add_sub(m, ago(10), ahead(3));
             // Cancelled two days before it would start, it never runs and so does not count as a
             // renewal. The first one is still reported as expiring in 3 days.
             add_sub(m, ahead(4), ahead(30), {.cancelled_on = ahead(2)});
             return m;
         },
         json::array({with_days("expiring", 3)})},
        {"suspended today",
         [this] {
             auto m = add_member("t", "Socio");
             auto s = add_sub(m, ago(100), ahead(3));
             // The open suspension covers today, so the subscription is not running. Otherwise its
             // end in 3 days and 100 days without a visit would both be signals.
             add_suspension(s, ago(2), std::nullopt);
             return m;
         },
         nullptr},
        {"not started yet",
         [this] { auto m = add_member("u", "Socio"); add_sub(m, ahead(1), ahead(5)); return m; }, nullptr},
        {"expired", [this] { auto m = add_member("v", "Socio"); add_sub(m, ago(100), ago(1)); return m; }, nullptr},
        {"cancelled today",
         [this] { auto m = add_member("w", "Socio"); add_sub(m, ago(100), ahead(3), {.cancelled_on = ago(0)}); return m; },
         nullptr},
        {"archived",
         [this] {
             // The same dates as a member who would be listed; only the archive date makes the
             // difference.
             auto m = add_member("x", "Socio", {.archived_at = "2024-01-01T00:00:00Z"});
             add_sub(m, ago(100), ahead(3));
             return m;
         },
         nullptr},
        {"no subscription", [this] { auto m = add_member("y", "Socio"); lessons(m, {40, 50}); return m; }, nullptr},
    };
    // Ids sit at the same index as their case, which the checks below rely on.
    std::vector<std::int64_t> ids;
    for (const auto& c : cases) ids.push_back(c.seed());
    // Read once, after all the seeds have run.
    const json list = report();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        json found = nullptr;
        for (const auto& r : list)
            if (r["memberId"] == ids[i]) found = r;
        if (cases[i].signals.is_null()) {
            EXPECT_TRUE(found.is_null()) << cases[i].name << ": " << found.dump();
        } else {
            // Stops the test when the row is missing, because the next check reads a field of it.
            ASSERT_FALSE(found.is_null()) << cases[i].name;
            // Arrays compare element by element, so the order of the signals matters as well as
            // their content.
            EXPECT_EQ(found["signals"], cases[i].signals) << cases[i].name;
        }
    }
}

TEST_F(AtRisk, TheRowAndTheChosenSubscription) {
    // Must stay the first member added, as the dumped text at the end spells its id as 1.
    const auto m = add_member("Anna", "Rossi", {.phone = "333", .athlete = "ath-1"});
    add_sub(m, ago(30), ahead(5));
    const auto longer = add_sub(m, ago(20), ahead(10));  // both run today; this one ends later
    (void)longer;
    json r = row_of(m);
    // Whole objects are compared, so an extra or missing field fails too.
    EXPECT_EQ(r, (json{{"memberId", m},
                       {"memberName", "Rossi Anna"},
                       {"phone", "333"},
                       {"athleteKey", "ath-1"},
                       {"subscriptionEnd", ahead(10)},
                       {"signals", json::array({with_days("inactive", 20), with_days("expiring", 10)})}}));
    // Never seen: inactive since the chosen one's start. It started later than
    // the other, so nothing counts as sold after it.
    EXPECT_EQ(r.dump(), R"({"athleteKey":"ath-1","memberId":1,"memberName":"Rossi Anna","phone":"333","signals":)"
                        R"([{"days":20,"kind":"inactive"},{"days":10,"kind":"expiring"}],"subscriptionEnd":")" +
                            ahead(10) + "\"}");
}

TEST_F(AtRisk, OrderBySignalsThenEndThenNameIgnoringCase) {
    // With no visit in 100 days and an end 3 or 9 days ahead, each of these members gets two
    // signals.
    auto two = [&](const char* first, const char* last, std::int64_t ends) {
        const auto m = add_member(first, last);
        add_sub(m, ago(100), ahead(ends));
        return m;  // inactive (never seen) and expiring
    };
    // An end 100 days ahead leaves inactivity alone, so this member sorts after those with two
    // signals.
    auto one = [&](const char* first, const char* last) {
        const auto m = add_member(first, last);
        add_sub(m, ago(100), ahead(100));
        return m;  // inactive only
    };
    const auto single = one("Uno", "Solo");
    const auto late = two("Marco", "Zeta", 9);
    const auto derossi = two("Anna", "Derossi", 3);
    // Ignoring case, the space in "de rossi" sorts before the r of "derossi". A plain byte
    // comparison would put the capital D first and swap them.
    const auto de_rossi = two("Anna", "de Rossi", 3);
    const auto upper = two("Bruno", "ALFA", 3);
    std::vector<std::int64_t> order;
    for (const auto& r : report()) order.push_back(r["memberId"].get<std::int64_t>());
    // The two-signal members ending in 3 days come first, by name; then the one ending in 9 days;
    // last the single signal. The order of insertion differs, so it cannot pass by accident.
    EXPECT_EQ(order, (std::vector<std::int64_t>{upper, de_rossi, derossi, late, single}));
}

// The result is an empty array, not null, even though SetUp has already added a series.
TEST_F(AtRisk, EmptyStudio) { EXPECT_EQ(report(), json::array()); }

}  // namespace
}  // namespace vt::test::crm
