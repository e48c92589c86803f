// The records of subscriptions: the arguments of the sale and of the life of
// a subscription (renewal, suspension, resumption, cancellation), the expiry
// window, and the SubscriptionView with its suspensions and entries usage.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "crm/record_engine.h"

namespace vt::crm {

// ---- arguments ---------------------------------------------------------------

struct SellInput {
    std::int64_t member_id = 0;
    std::int64_t plan_id = 0;
    std::string start_date;
    std::optional<std::int64_t> enrollment_fee_cents;  // none: the CRM setting

    static constexpr const char* kRecord = "SellInput";
    static constexpr auto fields() {
        using namespace rec;
        return std::tuple{req("memberId", &SellInput::member_id), req("planId", &SellInput::plan_id),
                          req("startDate", &SellInput::start_date),
                          opt("enrollmentFeeCents", &SellInput::enrollment_fee_cents)};
    }
};

struct Sell {
    SellInput input;
    std::string today;
    static constexpr const char* kRecord = "Sell";
    static constexpr auto fields() { return std::tuple{rec::req("input", &Sell::input), rec::req("today", &Sell::today)}; }
};

struct Renew {
    std::int64_t id = 0;
    std::string mode;  // "fromEnd" or "fromToday"
    std::optional<std::int64_t> plan_id;
    std::string today;
    static constexpr const char* kRecord = "Renew";
    static constexpr auto fields() {
        using namespace rec;
        return std::tuple{req("id", &Renew::id), req("mode", &Renew::mode), opt_in_place("planId", &Renew::plan_id),
                          req("today", &Renew::today)};
    }
};

struct Suspend {
    std::int64_t id = 0;
    std::string from_date;
    std::string reason;
    std::string today;
    static constexpr const char* kRecord = "Suspend";
    static constexpr auto fields() {
        using namespace rec;
        return std::tuple{req("id", &Suspend::id), req("fromDate", &Suspend::from_date), def("reason", &Suspend::reason),
                          req("today", &Suspend::today)};
    }
};

struct Resume {
    std::int64_t id = 0;
    std::string to_date;
    std::string today;
    static constexpr const char* kRecord = "Resume";
    static constexpr auto fields() {
        using namespace rec;
        return std::tuple{req("id", &Resume::id), req("toDate", &Resume::to_date), req("today", &Resume::today)};
    }
};

struct Cancel {
    std::int64_t id = 0;
    std::string cancelled_on;
    std::string reason;
    std::optional<std::int64_t> refund_cents;
    std::string today;
    static constexpr const char* kRecord = "Cancel";
    static constexpr auto fields() {
        using namespace rec;
        return std::tuple{req("id", &Cancel::id), req("cancelledOn", &Cancel::cancelled_on), def("reason", &Cancel::reason),
                          opt_in_place("refundCents", &Cancel::refund_cents), req("today", &Cancel::today)};
    }
};

// crm_certificates_expiring, crm_subscriptions_expiring: days 0..366 after today.
struct Window {
    std::string today;
    std::int64_t days = 0;
    static constexpr const char* kRecord = "Window";
    static constexpr auto fields() { return std::tuple{rec::req("today", &Window::today), rec::req("days", &Window::days)}; }
};

// ---- results -------------------------------------------------------------------

struct Suspension {
    std::int64_t id = 0;
    std::string from_date;
    std::optional<std::string> to_date;  // none while open
    std::string reason;
    static constexpr const char* kRecord = "Suspension";
    static constexpr auto fields() {
        using namespace rec;
        return std::tuple{req("id", &Suspension::id), req("fromDate", &Suspension::from_date),
                          opt("toDate", &Suspension::to_date), req("reason", &Suspension::reason)};
    }
    bool operator==(const Suspension&) const = default;
};

struct EntriesUsage {
    std::int64_t total = 0;
    std::int64_t used = 0;
    std::int64_t remaining = 0;
    std::optional<std::string> exhausted_on;
    static constexpr const char* kRecord = "EntriesUsage";
    static constexpr auto fields() {
        using namespace rec;
        return std::tuple{req("total", &EntriesUsage::total), req("used", &EntriesUsage::used),
                          req("remaining", &EntriesUsage::remaining), opt("exhaustedOn", &EntriesUsage::exhausted_on)};
    }
    bool operator==(const EntriesUsage&) const = default;
};

// What a subscription keeps as it was sold, the same in the stored row, the
// loaded Subscription and the answered view: its member, the plan's terms
// copied at the sale (the plan may change or go later), the subscription it
// renews, the enrollment fee, the cancellation's reason and refund, and its
// creation stamp.
struct SubscriptionData {
    std::int64_t member_id = 0;
    std::optional<std::int64_t> plan_id;
    std::string plan_name;
    std::int64_t price_cents = 0;
    std::int64_t duration_n = 0;
    std::string duration_unit;
    std::optional<std::int64_t> renewal_of;
    std::int64_t enrollment_fee_cents = 0;
    std::optional<std::string> cancel_reason;
    std::optional<std::int64_t> refund_cents;
    std::string created_at;

    static constexpr const char* kRecord = "SubscriptionData";
    static constexpr auto fields() {
        using namespace rec;
        using D = SubscriptionData;
        return std::tuple{req("memberId", &D::member_id),
                          opt("planId", &D::plan_id),
                          req("planName", &D::plan_name),
                          req("priceCents", &D::price_cents),
                          req("durationN", &D::duration_n),
                          req("durationUnit", &D::duration_unit),
                          opt("renewalOf", &D::renewal_of),
                          req("enrollmentFeeCents", &D::enrollment_fee_cents),
                          opt("cancelReason", &D::cancel_reason),
                          opt("refundCents", &D::refund_cents),
                          req("createdAt", &D::created_at)};
    }
    bool operator==(const SubscriptionData&) const = default;
};

// A subscription as answered: its id and data, its days as date texts, its
// state on the day asked about, its links to the subscriptions after it, its
// suspensions and the entries usage of an entry pass.
struct SubscriptionView : SubscriptionData {
    std::int64_t id = 0;
    std::string start_date;
    std::string end_date;
    std::string effective_end;
    std::string status;
    std::optional<std::int64_t> renewed_by;
    std::optional<std::int64_t> followed_by;
    std::optional<std::string> cancelled_on;
    std::vector<Suspension> suspensions;
    std::optional<EntriesUsage> entries;

    static constexpr const char* kRecord = "SubscriptionView";
    static constexpr auto fields() {
        using namespace rec;
        using V = SubscriptionView;
        return std::tuple_cat(std::tuple{req("id", &V::id)}, SubscriptionData::fields(),
                              std::tuple{req("startDate", &V::start_date), req("endDate", &V::end_date),
                                         req("effectiveEnd", &V::effective_end), req("status", &V::status),
                                         opt("renewedBy", &V::renewed_by), opt("followedBy", &V::followed_by),
                                         opt("cancelledOn", &V::cancelled_on), req("suspensions", &V::suspensions),
                                         opt("entries", &V::entries)});
    }
    bool operator==(const SubscriptionView&) const = default;
};

}  // namespace vt::crm
