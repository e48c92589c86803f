// The monthly report through the crm command: months and range checks, the
// rows of months after today, members active, new, expired, renewed and
// lost, sales and refunds on the studio's local day, lesson places and
// fill, workouts and stays.
#include <cstdlib>
#include <ctime>
#include <string>

#include "crm/insights/monthly.h"
#include "insights_fixture.h"

namespace vt::test::crm {
namespace {

// The process's time zone for one test, put back afterwards.
class TimeZone {
public:
    explicit TimeZone(const char* tz) {
        if (const char* old = std::getenv("TZ")) saved_ = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~TimeZone() {
        if (saved_) setenv("TZ", saved_->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> saved_;
};

class Monthly : public Insights {
protected:
    json months(const char* from, const char* to, const char* today) {
        return ok("crm_report_monthly", {{"from", from}, {"to", to}, {"today", today}});
    }
    json month(const char* m, const char* today) { return months(m, m, today)[0]; }
};

TEST_F(Monthly, MonthsAndRangeAreCheckedBeforeAnyData) {
    struct Case {
        const char* from;
        const char* to;
        AppError expected;
    };
    const Case cases[] = {
        {"2024-1", "2024-13", {"crm/invalid-input", "mese non valido in from: \u00AB2024-1\u00BB"}},
        {"2024-011", "2024-01", {"crm/invalid-input", "mese non valido in from: \u00AB2024-011\u00BB"}},
        {"2024-13", "2024-01", {"crm/invalid-input", "mese non valido in from: \u00AB2024-13\u00BB"}},
        {"2024-01", "2024-00", {"crm/invalid-input", "mese non valido in to: \u00AB2024-00\u00BB"}},
        {"2024/01", "2024-01", {"crm/invalid-input", "mese non valido in from: \u00AB2024/01\u00BB"}},
        {"0000-01", "2024-01", {"crm/invalid-input", "mese non valido in from: \u00AB0000-01\u00BB"}},
        {"2024-03", "2024-02", {"crm/invalid-input", "l'intervallo finisce prima di cominciare"}},
        {"2021-01", "2024-01", {"crm/range-too-wide", "al massimo 36 mesi"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fails("crm_report_monthly", {{"from", c.from}, {"to", c.to}, {"today", "2024-03-25"}}), c.expected)
            << c.from << " " << c.to;
    // Both checks come before the data is read: a broken row changes nothing.
    sql("INSERT INTO members (first_name, last_name, created_at) VALUES ('A', 'B', 'x')");
    sql("INSERT INTO subscriptions (member_id, plan_name, price_cents, duration_n, duration_unit, start_date, end_date, "
        "created_at) VALUES (1, 'P', 0, 1, 'month', 'bad', 'bad', 'x')");
    EXPECT_EQ(fails("crm_report_monthly", {{"from", "2024-03"}, {"to", "2024-02"}, {"today", "2024-03-25"}}).code,
              "crm/invalid-input");
    EXPECT_EQ(fails("crm_report_monthly", {{"from", "2024-01"}, {"to", "2024-02"}, {"today", "2024-03-25"}}).code, "db/io");
    sql("DELETE FROM subscriptions");
    EXPECT_EQ(months("2021-02", "2024-01", "2024-03-25").size(), 36u);
    EXPECT_EQ(months("+2024-1", "2024-01", "2024-03-25").size(), 1u);
}

TEST_F(Monthly, AMonthAfterTodayIsARowOfZeros) {
    const auto m = add_member("Anna", "Rossi");
    add_sub(m, "2024-04-01", "2024-04-30", {.created_at = "2024-03-01T10:00:00Z"});
    json rows = months("2024-03", "2024-04", "2024-03-25");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1], (json{{"month", "2024-04"},   {"active", 0},        {"newMembers", 0},      {"renewals", 0},
                             {"expired", 0},         {"lost", 0},          {"renewed", 0},         {"renewalRate", nullptr},
                             {"provisional", false}, {"soldCents", 0},     {"refundCents", 0},     {"lessonsBooked", 0},
                             {"lessonsNoShow", 0},   {"lessonFillPct", nullptr}, {"workouts", 0}, {"visits", 0},
                             {"avgMinutes", nullptr}}));
    EXPECT_EQ(rows[0]["soldCents"], 5000);
    EXPECT_EQ(rows[0]["active"], 0);
}

TEST_F(Monthly, MembersActiveNewExpiredRenewedAndLost) {
    // Expired on 10 March and renewed by one starting on 9 April at the latest.
    const auto renewed = add_member("R", "Rinnova");
    const auto r1 = add_sub(renewed, "2024-02-11", "2024-03-10", {.created_at = "2024-02-10T10:00:00Z"});
    add_sub(renewed, "2024-04-09", "2024-05-08", {.created_at = "2024-03-20T10:00:00Z", .renewal_of = r1});
    // Expired on 10 March, the next one starts too late.
    const auto lost = add_member("L", "Perso");
    add_sub(lost, "2024-02-11", "2024-03-10", {.created_at = "2024-02-10T10:00:00Z"});
    add_sub(lost, "2024-04-10", "2024-05-09", {.created_at = "2024-03-20T10:00:00Z"});
    // Expired on 5 March and never came back.
    const auto gone = add_member("G", "Andato");
    add_sub(gone, "2024-02-05", "2024-03-05", {.created_at = "2024-02-05T10:00:00Z"});
    // Expired on 2 March, renewed straight away.
    const auto back = add_member("B", "Tornato");
    add_sub(back, "2024-02-02", "2024-03-02", {.created_at = "2024-02-02T10:00:00Z"});
    add_sub(back, "2024-03-03", "2024-04-02", {.created_at = "2024-03-01T10:00:00Z"});
    // Ends today: not expired yet; active.
    const auto today = add_member("T", "Oggi");
    add_sub(today, "2024-02-26", "2024-03-25", {.created_at = "2024-02-20T10:00:00Z"});
    // First subscription starts on the 3rd, sold in February: new in March.
    const auto fresh = add_member("N", "Nuovo");
    add_sub(fresh, "2024-03-03", "2024-06-02", {.created_at = "2024-02-28T10:00:00Z"});
    // Suspended on the reference day: not active.
    const auto paused = add_member("S", "Sospeso");
    const auto ps = add_sub(paused, "2024-01-01", "2024-06-30", {.created_at = "2023-12-20T10:00:00Z"});
    add_suspension(ps, "2024-03-20", std::nullopt);
    // Cancelled before its start: no period, but its sale and refund count.
    const auto never = add_member("C", "Mai");
    add_sub(never, "2024-04-01", "2024-04-30",
            {.cancelled_on = "2024-03-15", .refund = 7000, .price = 6000, .created_at = "2024-02-15T10:00:00Z"});

    json feb = month("2024-02", "2024-03-25");
    json mar = month("2024-03", "2024-03-25");
    EXPECT_EQ(mar["active"], 3);      // back's second, today, fresh; not paused, not the renewal of 9 April
    EXPECT_EQ(mar["newMembers"], 1);  // fresh
    EXPECT_EQ(mar["renewals"], 3);    // the two sold on 20 March after a first one, and back's of 1 March
    EXPECT_EQ(mar["expired"], 4);     // renewed, lost, gone, back
    EXPECT_EQ(mar["lost"], 2);        // lost, gone
    EXPECT_EQ(mar["renewed"], 2);
    EXPECT_EQ(mar["renewalRate"], 50.0);
    EXPECT_EQ(mar["provisional"], true);
    EXPECT_EQ(mar["refundCents"], 7000);
    EXPECT_EQ(mar["soldCents"], 3 * 5000 - 7000);  // sales of 1 and 20 March less the refund
    EXPECT_EQ(feb["newMembers"], 5);               // renewed, lost, gone, back, today
    EXPECT_EQ(feb["soldCents"], 6 * 5000 + 6000);
    EXPECT_EQ(feb["expired"], 0);
    (void)never;

    // Once 30 days have passed since the latest end of the month, it is final.
    EXPECT_EQ(month("2024-03", "2024-04-24")["provisional"], true);
    json later = month("2024-03", "2024-04-25");
    EXPECT_EQ(later["provisional"], false);
    EXPECT_EQ(later["expired"], 5);  // today's ended on the 25th
    EXPECT_EQ(later["lost"], 3);
}

TEST_F(Monthly, RenewalRateRoundsToOneDecimal) {
    for (int i = 0; i < 3; ++i) {
        const auto m = add_member("M", std::to_string(i));
        add_sub(m, "2024-01-01", "2024-01-31");
        if (i) add_sub(m, "2024-02-01", "2024-02-29");
    }
    json jan = month("2024-01", "2024-06-01");
    EXPECT_EQ(jan["expired"], 3);
    EXPECT_EQ(jan["lost"], 1);
    EXPECT_EQ(jan["renewalRate"], 66.7);
}

TEST_F(Monthly, LessonsWorkoutsAndStaysUpToToday) {
    const auto m = add_member("Anna", "Rossi", {.athlete = "ath-1"});
    const auto full = add_series({.capacity = 10});
    const auto none = add_series({});
    for (int i = 0; i < 5; ++i) add_booking(full, "2024-03-04", add_member("P", std::to_string(i)));
    for (int i = 0; i < 10; ++i) add_booking(full, "2024-03-05", add_member("Q", std::to_string(i)));
    add_booking(none, "2024-03-06", m, "no_show");
    add_booking(full, "2024-03-30", m);  // later in the month: not yet
    add_booking(full, "2024-03-07", m, "waiting");
    add_entry("ath-1", "2024-03-02T07:00:00Z");
    add_entry("ath-1", "2024-03-26T07:00:00Z");
    visit(m, "2024-03-02T09:00:00");
    visit(m, "2024-03-02T10:30:00", "out");
    visit(m, "2024-03-03T09:00:00");
    visit(m, "2024-03-03T09:45:00", "out");
    visit(m, "2024-03-04T09:00:00");
    visit(m, "2024-03-28T09:00:00");

    json mar = month("2024-03", "2024-03-25");
    EXPECT_EQ(mar["lessonsBooked"], 16);
    EXPECT_EQ(mar["lessonsNoShow"], 1);
    EXPECT_EQ(mar["lessonFillPct"], 75.0);
    EXPECT_EQ(mar["workouts"], 1);
    EXPECT_EQ(mar["visits"], 3);
    EXPECT_EQ(mar["avgMinutes"], 67.5);

    json feb = month("2024-02", "2024-03-25");
    EXPECT_TRUE(feb["lessonFillPct"].is_null());
    EXPECT_TRUE(feb["avgMinutes"].is_null());
}

TEST_F(Monthly, SalesCountOnTheStudiosLocalDay) {
    TimeZone rome("CET-1CEST,M3.5.0,M10.5.0/3");
    const auto m = add_member("Anna", "Rossi");
    // 23:30 UTC on 29 February is 00:30 on 1 March in the studio.
    const auto first = add_sub(m, "2024-01-01", "2024-01-31", {.created_at = "2024-01-01T10:00:00Z"});
    add_sub(m, "2024-03-01", "2024-03-31", {.price = 4000, .created_at = "2024-02-29T23:30:00Z", .renewal_of = first});
    // A time stamp of another form counts by its first ten characters.
    add_sub(m, "2024-04-01", "2024-04-30", {.price = 3000, .created_at = "2024-02-10 12:00"});
    json rows = months("2024-02", "2024-03", "2024-03-25");
    EXPECT_EQ(rows[0]["soldCents"], 3000);
    EXPECT_EQ(rows[0]["renewals"], 1);
    EXPECT_EQ(rows[1]["soldCents"], 4000);
    EXPECT_EQ(rows[1]["renewals"], 1);

    // The conversion itself, with a fixed zone.
    auto plus_one = [](std::int64_t s) -> std::optional<std::int64_t> { return (s + 3600) / 86400; };
    EXPECT_EQ(vt::crm::local_date_of_stamp("2024-02-29T23:30:00Z", plus_one), "2024-03-01");
    EXPECT_EQ(vt::crm::local_date_of_stamp("2024-02-29T22:59:59Z", plus_one), "2024-02-29");
    EXPECT_EQ(vt::crm::local_date_of_stamp("2024-02-29T24:00:00Z", plus_one), "2024-02-29");
    EXPECT_EQ(vt::crm::local_date_of_stamp("2024-02", plus_one), "2024-02");
}

TEST_F(Monthly, EmptyStudio) {
    json rows = months("2023-12", "2024-02", "2024-03-25");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]["month"], "2023-12");
    EXPECT_EQ(rows[2]["month"], "2024-02");
    EXPECT_EQ(rows[1]["active"], 0);
}

}  // namespace
}  // namespace vt::test::crm
