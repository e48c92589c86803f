// The two readings both insights make of a subscription, as the module's
// list loads its period once per report (list_subscriptions with
// ListParts::Periods): its own end (end plus suspended days, cut at the day
// before a cancellation, never cut by a following subscription) and whether
// it runs on a day.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "crm/subscriptions/subscriptions.h"

namespace vt::crm::insights {

// Open suspensions count up to `reference`.
inline std::int64_t own_end(const Subscription& s, std::int64_t reference) {
    std::int64_t e = s.end + suspended_days(s, reference);
    if (s.cancelled_on) e = std::min(e, *s.cancelled_on - 1);
    return e;
}

// Started, not cancelled on or before the day, not suspended on it, and its
// end plus the days suspended up to the day reaches it.
inline bool runs_on(const Subscription& s, std::int64_t day) {
    if (s.start > day) return false;
    if (s.cancelled_on && *s.cancelled_on <= day) return false;
    for (const auto& p : s.suspensions)
        if (p.from <= day && (!p.to || day <= *p.to)) return false;
    return s.end + suspended_days(s, day) >= day;
}

}  // namespace vt::crm::insights
