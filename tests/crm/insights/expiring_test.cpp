// The two expiry lists through the crm command, on 2024-03-10: which
// subscriptions are upcoming or expired (suspensions, renewals,
// cancellations, used-up entry passes, archived members), which members'
// certificates expire or are missing, the window's limits and the orders.
#include <vector>

#include "insights_fixture.h"

namespace vt::test::crm {
namespace {

// Both commands get this date explicitly, so the dates in the tables hold whatever day the tests
// run.
constexpr const char* kToday = "2024-03-10";

class Expiring : public Insights {
protected:
    // Where a case's subscription is listed, for the tables of cases.
    enum Where { Upcoming, Expired, Nowhere };
    // One row of a table of cases: start and end are the dates stored with the subscription,
    // before suspensions or used-up entries move its real end, and where is the list it must then
    // appear in.
    struct Case {
        const char* name;
        const char* start;
        const char* end;
        Where where;
    };

    // The default window of 30 days reaches forward to 2024-04-09 and, for the expired list, back
    // to 2024-02-09 (2024 is a leap year). The boundary cases below sit on these two dates and one
    // day beyond them.
    json subscriptions(std::int64_t days = 30) { return ok("crm_subscriptions_expiring", {{"today", kToday}, {"days", days}}); }
    json certificates(std::int64_t days = 30) { return ok("crm_certificates_expiring", {{"today", kToday}, {"days", days}}); }
    // Keeps the order of the rows, so comparing the result with a vector checks the sorting as
    // well as the content.
    static std::vector<std::int64_t> sub_ids(const json& list) {
        std::vector<std::int64_t> out;
        for (const auto& r : list) out.push_back(r["subscription"]["id"].get<std::int64_t>());
        return out;
    }
    static std::vector<std::int64_t> member_ids(const json& list) {
        std::vector<std::int64_t> out;
        for (const auto& r : list) out.push_back(r["member"]["id"].get<std::int64_t>());
        return out;
    }
};

TEST_F(Expiring, WindowLimits) {
    // Both limits belong to the allowed range.
    for (std::int64_t days : {0, 366}) {
        EXPECT_TRUE(run("crm_subscriptions_expiring", {{"today", kToday}, {"days", days}})) << days;
        EXPECT_TRUE(run("crm_certificates_expiring", {{"today", kToday}, {"days", days}})) << days;
    }
    const AppError refused{"crm/invalid-input", "finestra fuori dai limiti (0-366 giorni)"};
    // The first value outside each limit; both commands must give the very same refusal, code and
    // message.
    for (std::int64_t days : {-1, 367}) {
        EXPECT_EQ(fails("crm_subscriptions_expiring", {{"today", kToday}, {"days", days}}), refused) << days;
        EXPECT_EQ(fails("crm_certificates_expiring", {{"today", kToday}, {"days", days}}), refused) << days;
    }
}

TEST_F(Expiring, SubscriptionsArePlacedByTheirExtendedEndAndStatus) {
    // One member each; special seeds below by name.
    const Case cases[] = {
        {"ends today", "2024-02-11", "2024-03-10", Upcoming},
        {"ended yesterday", "2024-02-09", "2024-03-09", Expired},
        {"ended 30 days ago", "2024-01-10", "2024-02-09", Expired},
        {"ended 31 days ago", "2024-01-09", "2024-02-08", Nowhere},
        {"ends within the window", "2024-03-01", "2024-04-09", Upcoming},
        {"ends after the window", "2024-03-01", "2024-04-10", Nowhere},
        {"future, short", "2024-03-20", "2024-03-25", Upcoming},
        {"closed suspension moves the end", "2024-01-05", "2024-03-05", Upcoming},
        {"open suspension moves the end", "2024-02-08", "2024-03-08", Upcoming},
        {"cancelled", "2024-03-01", "2024-03-20", Nowhere},
        {"archived member", "2024-03-01", "2024-03-11", Nowhere},
        {"renewed", "2024-02-01", "2024-03-05", Nowhere},
        {"renewal cancelled at its start", "2024-02-01", "2024-03-05", Expired},
        {"pass used up 10 days ago", "2024-02-01", "2024-05-31", Expired},
        {"pass used up 40 days ago", "2024-01-01", "2024-06-30", Nowhere},
    };
    // Filled in the order of the cases, not of the dates, so the indexes below refer to the table:
    // upcoming is today, within the window, future, closed suspension, open suspension; expired is
    // yesterday, 30 days ago, cancelled renewal, used-up pass.
    std::vector<std::int64_t> upcoming, expired;
    std::int64_t renewal_listed = 0;
    for (const auto& c : cases) {
        const std::string name = c.name;
        MemberSeed seed;
        // The subscription ends on 03-11, inside the window, so only the archiving keeps it out of
        // the list.
        if (name == "archived member") seed.archived_at = "2024-03-01T00:00:00Z";
        const auto m = add_member(name, "Socio", seed);
        SubSeed s;
        // The cancellation date is still ahead of today and before the end of 03-20: a
        // subscription that is due to be cancelled is already left out.
        if (name == "cancelled") s.cancelled_on = "2024-03-15";
        if (name.starts_with("pass")) s.entries = 2;
        const auto id = add_sub(m, c.start, c.end, s);
        // Both ends of a suspension count: 02-01 to 02-10 is 10 days, which moves the end from
        // 03-05 to 03-15 and the row from expired to upcoming.
        if (name == "closed suspension moves the end") add_suspension(id, "2024-02-01", "2024-02-10");
        // Without an end date the suspension counts up to today, so the end of 03-08, already
        // past, becomes 03-12.
        if (name == "open suspension moves the end") add_suspension(id, "2024-03-07", std::nullopt);
        // By its own end of 03-05 the first subscription would be in the expired list; the renewal
        // that follows it takes it out.
        if (name == "renewed") {
            // The renewal ends after the window: the member is in neither list.
            add_sub(m, "2024-03-06", "2024-06-30", {.renewal_of = id});
        }
        // A renewal cancelled on the day it starts does not replace the subscription before it,
        // which stays listed with its end of 03-05. The renewal itself, being cancelled, is not
        // listed although 03-20 lies in the window.
        if (name == "renewal cancelled at its start")
            add_sub(m, "2024-03-06", "2024-03-20", {.cancelled_on = "2024-03-06", .renewal_of = id});
        // The second visit uses the last of the 2 entries, so the pass ends in effect on 02-29, 10
        // days ago, although its stored end is 05-31.
        if (name == "pass used up 10 days ago") {
            visit(m, "2024-02-25T10:00:00");
            visit(m, "2024-02-29T10:00:00");
        }
        // Used up on 01-30, 40 days before today and so outside the window; the stored end of
        // 06-30 does not bring it back.
        if (name == "pass used up 40 days ago") {
            visit(m, "2024-01-20T10:00:00");
            visit(m, "2024-01-30T10:00:00");
        }
        if (c.where == Upcoming) upcoming.push_back(id);
        if (c.where == Expired) expired.push_back(id);
        if (name == "renewal cancelled at its start") renewal_listed = id;
    }

    json lists = subscriptions();
    // Upcoming by extended end: today (1), 03-12 (9), 03-15 (8), 03-25 (7), 04-09 (5).
    EXPECT_EQ(sub_ids(lists["upcoming"]), (std::vector<std::int64_t>{upcoming[0], upcoming[4], upcoming[3], upcoming[2], upcoming[1]}));
    // Expired, the most recent first: 03-09, 03-05 (renewal cancelled), 02-29 (pass), 02-09.
    EXPECT_EQ(sub_ids(lists["expired"]), (std::vector<std::int64_t>{expired[0], renewal_listed, expired[3], expired[1]}));

    // The rows carry the member's summary and the view on today.
    const json& open = lists["upcoming"][1];
    // The open suspension is the ninth case, hence member 9. Comparing the whole object also fails
    // if the summary gains or loses a key.
    EXPECT_EQ(open["member"], (json{{"id", 9}, {"firstName", "open suspension moves the end"}, {"lastName", "Socio"}, {"phone", nullptr}}));
    EXPECT_EQ(open["subscription"]["effectiveEnd"], "2024-03-12");  // 4 days from 03-07 to today
    // A suspended subscription is still listed as upcoming; the suspension only moves its end.
    EXPECT_EQ(open["subscription"]["status"], "suspended");
    // The third expired row is the pass: its stored end is still ahead, so the status tells that
    // the entries ran out.
    EXPECT_EQ(lists["expired"][2]["subscription"]["status"], "exhausted");
    EXPECT_EQ(lists["expired"][2]["subscription"]["entries"]["exhaustedOn"], "2024-02-29");

    // A window of 0 days: only what ends today.
    EXPECT_EQ(sub_ids(subscriptions(0)["upcoming"]), (std::vector<std::int64_t>{upcoming[0]}));
}

TEST_F(Expiring, EqualEndsAreOrderedBySubscriptionId) {
    const auto a = add_member("A", "Uno");
    const auto b = add_member("B", "Due");
    // B's subscription is added before A's, so ordering by member would give the opposite of what
    // is expected below.
    const auto sb = add_sub(b, "2024-03-01", "2024-03-20");
    const auto sa = add_sub(a, "2024-03-01", "2024-03-20");
    // It has the highest id of A's two but the earlier start. That sa stays listed shows that the
    // latest start, not the latest row, decides which one stands for the member.
    const auto ea = add_sub(a, "2023-01-01", "2023-01-31");  // superseded by the later one
    (void)ea;
    const auto c = add_member("C", "Tre");
    const auto sc1 = add_sub(c, "2024-01-01", "2024-03-01");
    const auto d = add_member("D", "Quattro");
    // Added between C's two subscriptions, so that the ids alternate between members: grouping by
    // member would give sc1, sc2, sd instead of sc1, sd, sc2.
    const auto sd = add_sub(d, "2024-01-01", "2024-03-01");
    // Two not cancelled ones with the same latest start are both candidates.
    const auto sc2 = add_sub(c, "2024-01-01", "2024-03-01");
    json lists = subscriptions();
    EXPECT_EQ(sub_ids(lists["upcoming"]), (std::vector<std::int64_t>{sb, sa}));
    EXPECT_EQ(sub_ids(lists["expired"]), (std::vector<std::int64_t>{sc1, sd, sc2}));
}

TEST_F(Expiring, CertificatesUpcomingAndMissing) {
    const auto today = add_member("Oggi", "Alfa");
    // A certificate that expires today is still valid today: it goes to upcoming and not to
    // missing, though the subscription is active.
    add_certificate(today, kToday);
    add_sub(today, "2024-03-01", "2024-03-31");
    const auto none = add_member("Senza", "Beta");
    add_sub(none, "2024-03-01", "2024-03-31");
    const auto suspended = add_member("Sospeso", "Gamma");
    // The open suspension covers today, so the subscription is not active and the absent
    // certificate is not reported.
    add_suspension(add_sub(suspended, "2024-03-01", "2024-03-31"), "2024-03-05", std::nullopt);
    const auto future = add_member("Futuro", "Delta");
    // Starts after today: no certificate is needed yet.
    add_sub(future, "2024-04-01", "2024-04-30");
    const auto ended = add_member("Scaduto", "Epsilon");
    add_sub(ended, "2024-01-01", "2024-01-31");
    // With an active subscription and an expired certificate this member would be missing one, if
    // not archived.
    const auto archived = add_member("Archiviato", "Zeta", {.archived_at = "2024-02-01T00:00:00Z"});
    add_sub(archived, "2024-03-01", "2024-03-31");
    add_certificate(archived, "2024-01-01");
    const auto lapsed = add_member("Vecchio", "Eta");
    add_sub(lapsed, "2024-03-01", "2024-03-31");
    // Expired yesterday: it counts as missing, and the row still carries the old certificate.
    const auto lapsed_cert = add_certificate(lapsed, "2024-03-09");
    const auto unreadable = add_member("Illeggibile", "Theta");
    add_sub(unreadable, "2024-03-01", "2024-03-31");
    // Not in the stored date format, so it counts as no valid certificate. Read as 31 December
    // 2024 it would keep the member out of the missing list.
    const auto bad_cert = add_certificate(unreadable, "31/12/2024");
    // Lower case on purpose: in byte order "e" comes after "T", so this row follows "Theta"
    // instead of standing beside "Eta".
    const auto lower = add_member("Minuscolo", "eta");
    add_sub(lower, "2024-03-01", "2024-03-31");
    const auto no_sub = add_member("Libero", "Iota");
    // The upcoming list does not ask for a subscription, unlike the missing one.
    add_certificate(no_sub, "2024-03-20");
    const auto twin = add_member("Gemello", "Kappa");
    add_certificate(twin, "2024-03-20");
    // Neither certificate nor subscription: in no list.
    add_member("Nessuno", "Lambda");
    const auto far = add_member("Lontano", "Mu");
    // 31 days ahead, one more than the default window; the last check widens the window to reach
    // it.
    add_certificate(far, "2024-04-10");

    json lists = certificates();
    EXPECT_EQ(member_ids(lists["upcoming"]), (std::vector<std::int64_t>{today, no_sub, twin}));
    // By last name, byte by byte: "Beta", "Eta", "Theta", "eta".
    EXPECT_EQ(member_ids(lists["missing"]), (std::vector<std::int64_t>{none, lapsed, unreadable, lower}));
    EXPECT_TRUE(lists["missing"][0]["certificate"].is_null());
    EXPECT_EQ(lists["missing"][1]["certificate"]["id"], lapsed_cert);
    EXPECT_EQ(lists["missing"][2]["certificate"]["id"], bad_cert);
    EXPECT_EQ(lists["upcoming"][0]["certificate"]["expiresOn"], kToday);

    EXPECT_EQ(member_ids(certificates(0)["upcoming"]), (std::vector<std::int64_t>{today}));
    EXPECT_EQ(member_ids(certificates(31)["upcoming"]), (std::vector<std::int64_t>{today, no_sub, twin, far}));
}

// Rows whose stored end lies far from the window: ends long ago carried
// into it by suspensions, and entry passes running long after it but used
// up lately; beside them what stays out.
TEST_F(Expiring, EndsFarFromTheWindowAreFoundThroughSuspensionsAndEntries) {
    const Case cases[] = {
        {"long closed suspension", "2023-01-01", "2023-01-31", Upcoming},   // +430 days: 2024-04-05
        {"long open suspension", "2023-06-01", "2023-06-30", Upcoming},     // +265 days: 2024-03-21
        {"several suspensions", "2023-10-01", "2023-10-31", Expired},       // +110 days: 2024-02-18
        {"short suspension", "2023-01-01", "2023-01-31", Nowhere},          // +10 days
        {"pass used up lately", "2024-01-01", "2025-06-30", Expired},
        {"pass not used up", "2024-01-01", "2025-06-30", Nowhere},
        {"followed pass used up lately", "2024-01-01", "2025-06-30", Nowhere},
    };
    std::vector<std::int64_t> upcoming, expired;
    for (const auto& c : cases) {
        const std::string name = c.name;
        const auto m = add_member(name, "Socio");
        SubSeed seed;
        // Matches anywhere in the name, because "followed pass used up lately" does not begin with
        // "pass".
        if (name.find("pass") != std::string::npos) seed.entries = 2;
        const auto id = add_sub(m, c.start, c.end, seed);
        // A closed suspension counts whole, including the days after today: 430 days up to 03-14.
        // Stopping at today would give 426 days and an end of 04-01.
        if (name == "long closed suspension") add_suspension(id, "2023-01-10", "2024-03-14");
        if (name == "long open suspension") add_suspension(id, "2023-06-20", std::nullopt);
        // The days of separate suspensions add up: 50 and 60 move the end from 2023-10-31 to
        // 2024-02-18, inside the 30 days before today.
        if (name == "several suspensions") {
            add_suspension(id, "2023-10-05", "2023-11-23");  // 50 days
            add_suspension(id, "2023-12-01", "2024-01-29");  // 60 days
        }
        // Moves the end only to 2023-02-10, still far before the window.
        if (name == "short suspension") add_suspension(id, "2023-01-10", "2023-01-19");
        if (name.find("pass") != std::string::npos) {
            // One visit leaves an entry free; the second, on 03-05, uses up the pass.
            visit(m, "2024-03-01T10:00:00");
            if (name != "pass not used up") visit(m, "2024-03-05T10:00:00");
        }
        // Not linked as a renewal: a later start is enough to replace the used-up pass. Its own
        // end of 12-31 is beyond the window, so the member is in neither list.
        if (name == "followed pass used up lately") add_sub(m, "2024-03-06", "2024-12-31");
        if (c.where == Upcoming) upcoming.push_back(id);
        if (c.where == Expired) expired.push_back(id);
    }

    json lists = subscriptions();
    EXPECT_EQ(sub_ids(lists["upcoming"]), (std::vector<std::int64_t>{upcoming[1], upcoming[0]}));
    EXPECT_EQ(sub_ids(lists["expired"]), (std::vector<std::int64_t>{expired[1], expired[0]}));
    EXPECT_EQ(lists["upcoming"][1]["subscription"]["effectiveEnd"], "2024-04-05");
    EXPECT_EQ(lists["upcoming"][0]["subscription"]["effectiveEnd"], "2024-03-21");
    EXPECT_EQ(lists["expired"][0]["subscription"]["entries"]["exhaustedOn"], "2024-03-05");
    EXPECT_EQ(lists["expired"][1]["subscription"]["effectiveEnd"], "2024-02-18");

    // Only the members with a subscription active today miss a certificate:
    // the two carried to today by their suspensions are suspended, the pass
    // used up is exhausted, the pass not used up and the follower are active.
    json certs = certificates();
    std::vector<std::string> names;
    for (const auto& r : certs["missing"]) names.push_back(r["member"]["firstName"].get<std::string>());
    // All share the last name "Socio", so the first name decides. By id the order would be
    // reversed, as the pass not used up was added first.
    EXPECT_EQ(names, (std::vector<std::string>{"followed pass used up lately", "pass not used up"}));
}

// The latest certificate decides, wherever the earlier ones expire.
TEST_F(Expiring, OnlyTheLatestCertificateCounts) {
    const auto renewed = add_member("Rinnovato", "Alfa");
    // The active subscription makes this a real check: without a valid certificate the member
    // would show up as missing.
    add_sub(renewed, "2024-03-01", "2024-03-31");
    add_certificate(renewed, "2024-03-20");
    // Takes the place of the certificate expiring on 03-20, which alone would have put the member
    // in the upcoming list.
    add_certificate(renewed, "2025-03-20");
    const auto earlier = add_member("Anticipato", "Beta");
    add_sub(earlier, "2024-03-01", "2024-03-31");
    add_certificate(earlier, "2025-03-20");
    // The latest certificate is the one that expires last, not the one recorded last: this one
    // lies in the window and yet must not list the member.
    const auto soon = add_certificate(earlier, "2024-03-15");  // recorded later, expires earlier
    (void)soon;
    const auto twice = add_member("Doppio", "Gamma");
    add_certificate(twice, "2024-03-25");
    // With equal expiry dates the one with the higher id is shown, and the member appears only
    // once.
    const auto second = add_certificate(twice, "2024-03-25");
    const auto lapsed = add_member("Scaduto", "Delta");
    add_sub(lapsed, "2024-03-01", "2024-03-31");
    add_certificate(lapsed, "2024-03-09");
    // Recorded last but expired a year earlier, so the missing row must carry the other
    // certificate.
    const auto older = add_certificate(lapsed, "2023-03-09");

    json lists = certificates();
    EXPECT_EQ(member_ids(lists["upcoming"]), (std::vector<std::int64_t>{twice}));
    EXPECT_EQ(lists["upcoming"][0]["certificate"]["id"], second);
    EXPECT_EQ(member_ids(lists["missing"]), (std::vector<std::int64_t>{lapsed}));
    EXPECT_NE(lists["missing"][0]["certificate"]["id"], older);
    EXPECT_EQ(lists["missing"][0]["certificate"]["expiresOn"], "2024-03-09");
}

}  // namespace
}  // namespace vt::test::crm
