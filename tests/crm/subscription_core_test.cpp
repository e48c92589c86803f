// The subscription core as pure functions over day numbers: period ends,
// suspended days, effective ends, statuses, entries of entry passes and the
// overlap check, by tables of cases.
#include <gtest/gtest.h>

#include "crm/subscriptions/core.h"
#include "crm/time.h"

namespace vt::test::crm {
namespace {

using vt::crm::Status;
using vt::crm::StoredSuspension;
using vt::crm::Subscription;

// Turns a date into the day number the core works on. A mistyped date marks the test as failed and
// gives 0, because a function that returns a value cannot use ASSERT.
std::int64_t d(const char* text) {
    auto day = vt::crm::parse_date_text(text);
    EXPECT_TRUE(day) << text;
    return day.value_or(0);
}

// The way back from a day number to text, used so that a failed comparison shows two dates and not
// two numbers.
std::string t(std::int64_t day) { return vt::crm::format_day(day); }

// Start and end are taken as given and are not checked against the duration: several tests pass a
// three-month period here while the duration stays at one month.
Subscription sub(std::int64_t id, const char* start, const char* end) {
    Subscription s;
    s.id = id;
    s.member_id = 1;
    s.plan_id = 1;
    s.plan_name = "Mensile";
    s.duration_n = 1;
    s.duration_unit = "month";
    s.start = d(start);
    s.end = d(end);
    s.created_at = "2024-01-01T09:00:00Z";
    return s;
}

// A null `to` makes the suspension open, with no last day. Otherwise both days belong to it.
StoredSuspension susp(std::int64_t id, const char* from, const char* to) {
    return StoredSuspension{id, d(from), to ? std::optional<std::int64_t>(d(to)) : std::nullopt, ""};
}

// An entry pass with `total` entries and one "in" visit on each day listed.
Subscription pass(std::int64_t id, const char* start, const char* end, std::int64_t total,
                  std::initializer_list<const char*> visits) {
    // The days are added in the order given and repeats are kept, so two visits on one day count
    // as two entries.
    Subscription s = sub(id, start, end);
    s.entries_total = total;
    for (const char* v : visits) s.entry_days.push_back(d(v));
    return s;
}

TEST(SubscriptionCore, PeriodEnds) {
    struct Case {
        const char* start;
        std::int64_t n;
        bool months;
        const char* end;
    };
    // A period includes its first day, so 30 days from 2024-01-01 end on 01-30. For months the end
    // is the day before the same day of the target month: 2024-01-15 gives 02-14. If that month is
    // too short to have the day, its last day is the end and nothing is taken off: 2024-01-31
    // gives 02-29. Hence in 2023 the starts of January 29, 30 and 31 all end on 02-28, while
    // January 28 ends on 02-27.
    const Case cases[] = {
        {"2024-01-01", 30, false, "2024-01-30"},  {"2024-01-15", 1, false, "2024-01-15"},
        {"2023-12-31", 1, false, "2023-12-31"},   {"2023-12-20", 20, false, "2024-01-08"},
        {"2024-02-28", 2, false, "2024-02-29"},   {"2023-02-28", 2, false, "2023-03-01"},
        {"2024-01-01", 3660, false, "2034-01-07"},
        {"2024-01-15", 1, true, "2024-02-14"},    {"2024-01-01", 12, true, "2024-12-31"},
        {"2024-12-15", 2, true, "2025-02-14"},    {"2024-01-31", 1, true, "2024-02-29"},
        {"2023-01-31", 1, true, "2023-02-28"},    {"2023-01-29", 1, true, "2023-02-28"},
        {"2023-01-30", 1, true, "2023-02-28"},    {"2023-01-28", 1, true, "2023-02-27"},
        {"2024-03-31", 1, true, "2024-04-30"},    {"2024-02-29", 12, true, "2025-02-28"},
        {"2024-02-29", 48, true, "2028-02-28"},   {"2024-01-01", 1, true, "2024-01-31"},
        {"2024-12-01", 1, true, "2024-12-31"},    {"2024-11-30", 3, true, "2025-02-28"},
        {"2024-01-01", 120, true, "2033-12-31"},  {"9999-11-15", 1, true, "9999-12-14"},
    };
    for (const auto& k : cases)
        EXPECT_EQ(t(vt::crm::period_end_date(d(k.start), k.n, k.months)), k.end)
            << k.start << " + " << k.n << (k.months ? " months" : " days");

    // Past the last storable day the arithmetic goes on, and huge counts stop
    // at a far day instead of wrapping round.
    EXPECT_EQ(t(vt::crm::period_end_date(d("9999-12-15"), 1, true)), "10000-01-14");
    EXPECT_EQ(t(vt::crm::period_end_date(d("9999-12-31"), 2, false)), "10000-01-01");
    // With the largest possible count a plain addition to the start would overflow. The result
    // must lie past the last storable day in both units, so that a limit check can still refuse
    // it, and it must still format as text.
    for (bool months : {false, true}) {
        auto far = vt::crm::period_end_date(d("2024-01-01"), std::numeric_limits<std::int64_t>::max(), months);
        EXPECT_GT(far, vt::crm::kLastStorableDay);
        EXPECT_FALSE(t(far).empty());
    }

    EXPECT_EQ(*vt::crm::subscription_end_for("day", 30, d("2024-01-01")), d("2024-01-30"));
    EXPECT_EQ(*vt::crm::subscription_end_for("month", 1, d("2024-01-31")), d("2024-02-29"));
    // The unit arrives as text, so an unknown one is a possible input and must give an error that
    // names it, not a guessed period.
    auto bad = vt::crm::subscription_end_for("week", 1, d("2024-01-01"));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), (AppError{"crm/invalid-input", "unita' di durata sconosciuta: week"}));
}

TEST(SubscriptionCore, StatusAndEffectiveEndOfOneSubscription) {
    Subscription closed = sub(1, "2024-01-01", "2024-03-31");
    // February 1 to 10 is ten days with both ends counted, which moves the end from 03-31 to
    // 04-10.
    closed.suspensions = {susp(1, "2024-02-01", "2024-02-10")};
    Subscription open = sub(2, "2024-01-01", "2024-03-31");
    open.suspensions = {susp(2, "2024-03-01", nullptr)};
    Subscription open_later = sub(3, "2024-01-01", "2024-03-31");
    // The suspension begins after the period is over. The subscription is first Expired, on April
    // 1, and then Suspended from May 1 on.
    open_later.suspensions = {susp(3, "2024-05-01", nullptr)};
    Subscription over_end = sub(4, "2024-01-01", "2024-01-31");
    // January 25 to February 5 is 7 + 5 = 12 days, and 01-31 plus 12 is 02-12. The days past the
    // original end count like the others.
    over_end.suspensions = {susp(4, "2024-01-25", "2024-02-05")};
    Subscription cancelled = sub(5, "2024-01-01", "2024-03-31");
    cancelled.cancelled_on = d("2024-03-15");
    // A copy that differs in its id and refund, to show that a refund leaves both the status and
    // the end as they are.
    Subscription refunded = cancelled;
    refunded.id = 6;
    refunded.refund_cents = 2000;
    Subscription cancelled_at_start = sub(7, "2024-01-01", "2024-03-31");
    // Cancelled on its first day, it never had a usable day. Its cut end, 2023-12-31, lies before
    // its start.
    cancelled_at_start.cancelled_on = d("2024-01-01");
    Subscription plain = sub(8, "2024-01-01", "2024-01-31");

    // Two ends are checked because they answer different questions. The view's end includes
    // suspensions but ignores a cancellation; effective_end() also stops on the day before it.
    struct Case {
        const Subscription* s;
        const char* day;
        Status status;
        const char* effective_end;  // of the view, on that day
        const char* cut_end;        // effective_end() on that day
    };
    // A closed suspension counts in full even on a day in its middle: on 02-05 the end is already
    // 04-10. An open one counts up to the day asked about: on 03-05 that is five days, so 04-05,
    // and on 06-30 it is 122 days, so 07-31. That is why an open suspension keeps the subscription
    // Suspended past its original end. The day of cancellation is itself Cancelled, and the day
    // before is still Active.
    const Case cases[] = {
        // first and last day, year boundary
        {&plain, "2023-12-31", Status::Future, "2024-01-31", "2024-01-31"},
        {&plain, "2024-01-01", Status::Active, "2024-01-31", "2024-01-31"},
        {&plain, "2024-01-31", Status::Active, "2024-01-31", "2024-01-31"},
        {&plain, "2024-02-01", Status::Expired, "2024-01-31", "2024-01-31"},
        // a closed suspension pushes the end by its days, both ends counted
        {&closed, "2024-02-05", Status::Suspended, "2024-04-10", "2024-04-10"},
        {&closed, "2024-02-10", Status::Suspended, "2024-04-10", "2024-04-10"},
        {&closed, "2024-02-11", Status::Active, "2024-04-10", "2024-04-10"},
        {&closed, "2024-04-10", Status::Active, "2024-04-10", "2024-04-10"},
        {&closed, "2024-04-11", Status::Expired, "2024-04-10", "2024-04-10"},
        // an open suspension runs to the day of reference, whatever the end
        {&open, "2024-02-29", Status::Active, "2024-03-31", "2024-03-31"},
        {&open, "2024-03-01", Status::Suspended, "2024-04-01", "2024-04-01"},
        {&open, "2024-03-05", Status::Suspended, "2024-04-05", "2024-04-05"},
        {&open, "2024-06-30", Status::Suspended, "2024-07-31", "2024-07-31"},
        {&open_later, "2024-03-31", Status::Active, "2024-03-31", "2024-03-31"},
        {&open_later, "2024-04-01", Status::Expired, "2024-03-31", "2024-03-31"},
        {&open_later, "2024-05-01", Status::Suspended, "2024-04-01", "2024-04-01"},
        // a suspension over the end of the period
        {&over_end, "2024-02-01", Status::Suspended, "2024-02-12", "2024-02-12"},
        {&over_end, "2024-02-06", Status::Active, "2024-02-12", "2024-02-12"},
        {&over_end, "2024-02-12", Status::Active, "2024-02-12", "2024-02-12"},
        {&over_end, "2024-02-13", Status::Expired, "2024-02-12", "2024-02-12"},
        // cancelled, with and without refund: the view's end is not cut
        {&cancelled, "2024-03-14", Status::Active, "2024-03-31", "2024-03-14"},
        {&cancelled, "2024-03-15", Status::Cancelled, "2024-03-31", "2024-03-14"},
        {&refunded, "2024-03-15", Status::Cancelled, "2024-03-31", "2024-03-14"},
        {&cancelled_at_start, "2024-01-01", Status::Cancelled, "2024-03-31", "2023-12-31"},
        {&cancelled_at_start, "2023-12-31", Status::Future, "2024-03-31", "2023-12-31"},
    };
    for (const auto& k : cases) {
        // A list of one, viewing the subscription itself without copying it. With no other entry
        // there is no follower, so any cut of the end comes from the subscription alone.
        const vt::crm::SubscriptionList list(k.s, 1);
        EXPECT_EQ(vt::crm::subscription_status_on(*k.s, list, d(k.day)), k.status) << k.s->id << " on " << k.day;
        auto view = vt::crm::build_subscription_view(*k.s, list, d(k.day));
        EXPECT_EQ(view.status, vt::crm::status_text(k.status)) << k.s->id << " on " << k.day;
        EXPECT_EQ(view.effective_end, k.effective_end) << k.s->id << " on " << k.day;
        EXPECT_EQ(t(vt::crm::effective_end(*k.s, list, d(k.day))), k.cut_end) << k.s->id << " on " << k.day;
    }
    // Live means having kept at least one day: a cancellation on the start day takes that away, a
    // later one does not.
    EXPECT_FALSE(vt::crm::is_live(cancelled_at_start));
    EXPECT_TRUE(vt::crm::is_live(cancelled));
    // On a day before the open suspension begins there is nothing to count, and the result must be
    // 0 and not a negative number of days.
    EXPECT_EQ(vt::crm::suspended_days(open, d("2024-02-01")), 0);
}

TEST(SubscriptionCore, FollowersRenewalsAndLiveness) {
    // 1: 2024-01-01..2024-03-31 with a 10-day suspension (effective end 04-10);
    // 2 renews it from 2024-03-01; 3 was cancelled on its own start day.
    Subscription first = sub(1, "2024-01-01", "2024-03-31");
    first.suspensions = {susp(1, "2024-02-01", "2024-02-10")};
    Subscription renewal = sub(2, "2024-03-01", "2024-03-31");
    renewal.renewal_of = 1;
    Subscription dead = sub(3, "2024-02-01", "2024-02-29");
    dead.renewal_of = 1;
    dead.cancelled_on = d("2024-02-01");
    // The dead renewal stands before the live one and also starts earlier. It has to be skipped
    // for not being live; taking the first match or the earliest start would pick it.
    const std::vector<Subscription> list = {first, dead, renewal};

    // The live renewal starts on 2024-03-01, so effective_end() stops at the day before, 02-29.
    // The view below still shows the full 04-10, which is 03-31 plus the ten suspended days.
    EXPECT_EQ(t(vt::crm::effective_end(first, list, d("2024-03-10"))), "2024-02-29");
    auto v = vt::crm::build_subscription_view(first, list, d("2024-03-10"));
    EXPECT_EQ(v.effective_end, "2024-04-10");
    EXPECT_EQ(v.renewed_by, 2);
    EXPECT_EQ(v.followed_by, 2);
    // Both are active on the days the extension and the renewal share.
    EXPECT_EQ(vt::crm::subscription_status_on(first, list, d("2024-03-10")), Status::Active);
    // The cut end does not feed into the status: by it the first subscription would already be
    // over on March 10.
    EXPECT_EQ(vt::crm::subscription_status_on(renewal, list, d("2024-03-10")), Status::Active);

    // Seen from the renewal, the link back to subscription 1 is filled in, but nothing follows it.
    // An earlier subscription must not be taken for a follower.
    auto rv = vt::crm::build_subscription_view(renewal, list, d("2024-03-10"));
    EXPECT_EQ(rv.renewal_of, 1);
    EXPECT_EQ(rv.renewed_by, std::nullopt);
    EXPECT_EQ(rv.followed_by, std::nullopt);

    // Without the live renewal, the dead one is neither renewal nor follower.
    const std::vector<Subscription> without = {first, dead};
    auto w = vt::crm::build_subscription_view(first, without, d("2024-03-10"));
    EXPECT_EQ(w.renewed_by, std::nullopt);
    EXPECT_EQ(w.followed_by, std::nullopt);
    // With no live follower left, the end is no longer cut and runs to the extended 04-10 again.
    EXPECT_EQ(t(vt::crm::effective_end(first, without, d("2024-03-10"))), "2024-04-10");
}

TEST(SubscriptionCore, EntryPasses) {
    // The tenth date, February 20, is the one that uses up a pass of ten entries, so the status
    // should change on that day and not before.
    std::initializer_list<const char*> ten = {"2024-02-01", "2024-02-03", "2024-02-05", "2024-02-07", "2024-02-09",
                                              "2024-02-11", "2024-02-13", "2024-02-15", "2024-02-17", "2024-02-20"};
    Subscription used_up = pass(1, "2024-02-01", "2024-04-30", 10, ten);
    // Twelve visits on ten entries: the used count goes to 12 while the remaining count stops at
    // 0. The pass counts as used up from the tenth visit, February 10.
    Subscription twelve = pass(2, "2024-02-01", "2024-04-30", 10,
                               {"2024-02-01", "2024-02-02", "2024-02-03", "2024-02-04", "2024-02-05", "2024-02-06",
                                "2024-02-07", "2024-02-08", "2024-02-09", "2024-02-10", "2024-02-11", "2024-02-12"});
    Subscription same_day = pass(3, "2024-02-01", "2024-02-29", 2, {"2024-02-05", "2024-02-05"});
    // Two of the three visits fall after the end on February 10 and do not count, so one entry is
    // used and two remain.
    Subscription beyond_end = pass(4, "2024-02-01", "2024-02-10", 3, {"2024-02-02", "2024-02-11", "2024-02-12"});
    // A total of zero or less never makes a pass Exhausted, although the visit is still counted as
    // used and no entries remain.
    Subscription zero = pass(5, "2024-02-01", "2024-02-29", 0, {"2024-02-02"});
    Subscription negative = pass(6, "2024-02-01", "2024-02-29", -1, {"2024-02-02"});
    Subscription by_time = sub(7, "2024-02-01", "2024-02-29");

    struct Case {
        const Subscription* s;
        const char* day;
        Status status;
        // Empty for a subscription by time, which has no entries to count. When present, the
        // values are the total, the used, the remaining and the day the pass was used up.
        std::optional<vt::crm::EntriesUsage> usage;
    };
    // The counts take in visits later than the day asked about: on 02-19 the first pass already
    // shows 10 used and 0 left. The day it was used up appears only once it is reached, and the
    // status follows that day, not the remaining count. After the end of the period Expired wins
    // over Exhausted, as on 05-01.
    const Case cases[] = {
        {&used_up, "2024-02-19", Status::Active, vt::crm::EntriesUsage{10, 10, 0, std::nullopt}},
        {&used_up, "2024-02-20", Status::Exhausted, vt::crm::EntriesUsage{10, 10, 0, "2024-02-20"}},
        {&used_up, "2024-04-30", Status::Exhausted, vt::crm::EntriesUsage{10, 10, 0, "2024-02-20"}},
        {&used_up, "2024-05-01", Status::Expired, vt::crm::EntriesUsage{10, 10, 0, "2024-02-20"}},
        {&twelve, "2024-02-12", Status::Exhausted, vt::crm::EntriesUsage{10, 12, 0, "2024-02-10"}},
        {&same_day, "2024-02-05", Status::Exhausted, vt::crm::EntriesUsage{2, 2, 0, "2024-02-05"}},
        {&same_day, "2024-02-04", Status::Active, vt::crm::EntriesUsage{2, 2, 0, std::nullopt}},
        {&beyond_end, "2024-02-10", Status::Active, vt::crm::EntriesUsage{3, 1, 2, std::nullopt}},
        {&zero, "2024-02-10", Status::Active, vt::crm::EntriesUsage{0, 1, 0, std::nullopt}},
        {&negative, "2024-02-10", Status::Active, vt::crm::EntriesUsage{-1, 1, 0, std::nullopt}},
        {&by_time, "2024-02-10", Status::Active, std::nullopt},
    };
    for (const auto& k : cases) {
        const vt::crm::SubscriptionList list(k.s, 1);
        EXPECT_EQ(vt::crm::subscription_status_on(*k.s, list, d(k.day)), k.status) << k.s->id << " on " << k.day;
        EXPECT_EQ(vt::crm::entries_usage(*k.s, list, d(k.day)), k.usage) << k.s->id << " on " << k.day;
        EXPECT_EQ(vt::crm::build_subscription_view(*k.s, list, d(k.day)).entries, k.usage) << k.s->id;
    }
    // Asked for February 1, the function still answers with February 20. It gives the day itself,
    // whether or not it has come yet, unlike the last value of the usage above.
    EXPECT_EQ(vt::crm::entries_exhausted_on(used_up, {&used_up, 1}, d("2024-02-01")), d("2024-02-20"));
    EXPECT_EQ(vt::crm::entries_exhausted_on(beyond_end, {&beyond_end, 1}, d("2024-02-01")), std::nullopt);
    EXPECT_EQ(vt::crm::entries_exhausted_on(zero, {&zero, 1}, d("2024-02-01")), std::nullopt);
    // The state used before suspending never looks at entries.
    EXPECT_EQ(vt::crm::subscription_state_on(used_up, d("2024-03-01")), Status::Active);

    // A pass followed by another live subscription: visits from the follower's
    // start on do not count for it.
    Subscription early = pass(8, "2024-02-01", "2024-04-30", 3, {"2024-02-02", "2024-03-02", "2024-03-03"});
    Subscription follower = sub(9, "2024-03-01", "2024-03-31");
    const std::vector<Subscription> list = {early, follower};
    // The follower starts on March 1, so of the three visits just the one of February 2 counts.
    // The pass keeps two entries and stays Active, where counting all three would make it
    // Exhausted.
    EXPECT_EQ(vt::crm::entries_usage(early, list, d("2024-03-05")), (vt::crm::EntriesUsage{3, 1, 2, std::nullopt}));
    EXPECT_EQ(vt::crm::subscription_status_on(early, list, d("2024-03-05")), Status::Active);
}

// Each existing subscription takes up the days from its start to its last effective day, and a new
// period may touch neither of these ends. The g in the notes below is that last day.
TEST(SubscriptionCore, OverlapsOfANewPeriod) {
    Subscription running = sub(1, "2024-01-01", "2024-01-31");
    // Five suspended days, January 10 to 14, move the end from 01-31 to 02-05.
    running.suspensions = {susp(1, "2024-01-10", "2024-01-14")};  // g = 2024-02-05
    Subscription cancelled = sub(2, "2024-03-01", "2024-03-31");
    cancelled.cancelled_on = d("2024-03-15");  // g = 2024-03-14
    Subscription at_start = sub(3, "2024-05-01", "2024-05-31");
    at_start.cancelled_on = d("2024-05-01");  // takes no room
    // Two visits on two entries free the rest of June: the pass holds its days up to the second
    // visit, June 4.
    Subscription used_up = pass(4, "2024-06-01", "2024-06-30", 2, {"2024-06-03", "2024-06-04"});  // g = 2024-06-04
    const std::vector<Subscription> list = {running, cancelled, at_start, used_up};

    struct Case {
        const char* first;
        const char* last;
        const char* refused;  // nullptr: no overlap
    };
    // The rows come in pairs around each edge. A period that starts on 2024-02-05 shares one day
    // with subscription 1 and is refused, while one from 02-06 is accepted. The dates in the
    // message are the start and the last day actually held, not the stored end: subscription 2 is
    // shown up to 03-14.
    const Case cases[] = {
        {"2023-12-01", "2023-12-31", nullptr},
        {"2023-12-01", "2024-01-01", "si sovrappone all'abbonamento 1 (2024-01-01 - 2024-02-05)"},
        {"2024-02-05", "2024-02-20", "si sovrappone all'abbonamento 1 (2024-01-01 - 2024-02-05)"},
        {"2024-02-06", "2024-02-28", nullptr},
        {"2024-03-14", "2024-03-20", "si sovrappone all'abbonamento 2 (2024-03-01 - 2024-03-14)"},
        {"2024-03-15", "2024-04-14", nullptr},
        {"2024-05-01", "2024-05-31", nullptr},
        {"2024-06-04", "2024-06-10", "si sovrappone all'abbonamento 4 (2024-06-01 - 2024-06-04)"},
        {"2024-06-05", "2024-07-04", nullptr},
    };
    for (const auto& k : cases) {
        // The day of reference is January 20, long before the June visits. The pass of June is
        // nevertheless shortened to June 4, so visits ahead of the reference day count here too.
        auto r = vt::crm::check_subscription_overlap(list, d(k.first), d(k.last), d("2024-01-20"));
        if (!k.refused) {
            EXPECT_TRUE(r) << k.first << (r ? "" : r.error().message);
        } else {
            ASSERT_FALSE(r) << k.first;
            // The whole error is compared, code and message, since the message must name the right
            // subscription and its days.
            EXPECT_EQ(r.error(), (AppError{"crm/subscription-overlap", k.refused})) << k.first;
        }
    }
}

TEST(SubscriptionCore, GroupingKeepsLoadOrder) {
    Subscription a = sub(1, "2024-01-01", "2024-01-31");
    Subscription b = sub(2, "2024-02-01", "2024-02-29");
    // The subscription of the other member sits between the two of member 1, so grouping has to
    // gather entries that are not next to each other.
    b.member_id = 2;
    Subscription c = sub(3, "2024-03-01", "2024-03-31");
    auto groups = vt::crm::group_subscriptions_by_member({a, b, c});
    ASSERT_EQ(groups.size(), 2u);
    // Must stop the test on a mismatch, because the lines below read elements 0 and 1 and would
    // run past the end of a shorter group.
    ASSERT_EQ(groups[1].size(), 2u);
    EXPECT_EQ(groups[1][0].id, 1);
    // Subscription 3 comes after 1 as in the input. Code that relies on the load order inside a
    // member's group depends on this.
    EXPECT_EQ(groups[1][1].id, 3);
    EXPECT_EQ(groups[2][0].id, 2);
}

}  // namespace
}  // namespace vt::test::crm
