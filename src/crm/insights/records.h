// The result records of the insights: one month of the monthly report, and
// a member at risk with the signals that put it there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "crm/record_engine.h"

namespace vt::crm {

// Counts and cent sums start at 0, while the rate, the fill and the average start absent, so "no
// value" can be told from a true 0.
struct MonthlyReport {
    std::string month;  // "YYYY-MM"
    std::int64_t active = 0;
    std::int64_t new_members = 0;
    std::int64_t renewals = 0;
    std::int64_t expired = 0;
    std::int64_t lost = 0;
    std::int64_t renewed = 0;
    std::optional<double> renewal_rate;  // per cent, none when nothing expired
    bool provisional = false;
    std::int64_t sold_cents = 0;
    std::int64_t refund_cents = 0;
    std::int64_t lessons_booked = 0;
    std::int64_t lessons_no_show = 0;
    std::optional<double> lesson_fill_pct;
    std::int64_t workouts = 0;
    std::int64_t visits = 0;
    std::optional<double> avg_minutes;

    static constexpr const char* kRecord = "MonthlyReport";
    // Pairs each answer key with its member. A new member stays out of this list until it gets an
    // entry here.
    static constexpr auto fields() {
        using namespace rec;
        using R = MonthlyReport;
        return std::tuple{req("month", &R::month),
                          req("active", &R::active),
                          req("newMembers", &R::new_members),
                          req("renewals", &R::renewals),
                          req("expired", &R::expired),
                          req("lost", &R::lost),
                          req("renewed", &R::renewed),
                          opt("renewalRate", &R::renewal_rate),
                          req("provisional", &R::provisional),
                          req("soldCents", &R::sold_cents),
                          req("refundCents", &R::refund_cents),
                          req("lessonsBooked", &R::lessons_booked),
                          req("lessonsNoShow", &R::lessons_no_show),
                          opt("lessonFillPct", &R::lesson_fill_pct),
                          req("workouts", &R::workouts),
                          req("visits", &R::visits),
                          opt("avgMinutes", &R::avg_minutes)};
    }
};

// kind: "lessons_drop", "workouts_drop", "visits_drop", "inactive", "expiring";
// the three counts are left out of the answer when absent.
struct ActivitySignal {
    std::string kind;
    // The drop kinds fill recent and previous with the counts of the last 28 days and of the 56
    // days before them. A drop needs previous of at least 2 and 4 * recent below previous: with 8
    // before, 1 recent signals (4 < 8) and 2 does not (8 < 8). The signals are built by position,
    // so reordering these three members of one type would still compile and swap their values.
    std::optional<std::int64_t> recent;
    std::optional<std::int64_t> previous;
    // For "inactive", the days since the last activity, or since the subscription's start when
    // there is none; for "expiring", the days left, 0 to 14.
    std::optional<std::int64_t> days;

    static constexpr const char* kRecord = "ActivitySignal";
    static constexpr auto fields() {
        using namespace rec;
        return std::tuple{req("kind", &ActivitySignal::kind), opt_omitted("recent", &ActivitySignal::recent),
                          opt_omitted("previous", &ActivitySignal::previous), opt_omitted("days", &ActivitySignal::days)};
    }
    bool operator==(const ActivitySignal&) const = default;
};

struct AtRiskMember {
    std::int64_t member_id = 0;
    std::string member_name;  // last name, a blank, first name
    std::optional<std::string> phone;
    std::optional<std::string> athlete_key;
    // The effective end, with suspended days added and cut at the day before a cancellation: a
    // cancellation on the 5th gives the 4th at the latest. The sort by urgency compares it as
    // text, so its form must keep date order.
    std::string subscription_end;
    // Holds at least one entry, as members without signals are skipped; the number of entries is
    // the first sort key.
    std::vector<ActivitySignal> signals;

    static constexpr const char* kRecord = "AtRiskMember";
    static constexpr auto fields() {
        using namespace rec;
        using R = AtRiskMember;
        return std::tuple{req("memberId", &R::member_id),     req("memberName", &R::member_name),
                          opt("phone", &R::phone),            opt("athleteKey", &R::athlete_key),
                          req("subscriptionEnd", &R::subscription_end), req("signals", &R::signals)};
    }
};

}  // namespace vt::crm
