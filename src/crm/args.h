// Argument records that several CRM areas share: an id alone, an id with a
// day of reference (required or optional), the catalogue list switch, the
// day alone, a range of months and the import document.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "crm/record_engine.h"

namespace vt::crm {

// Lookups and deletions by row id.
struct Id {
    std::int64_t id = 0;
    static constexpr const char* kRecord = "Id";
    static constexpr auto fields() { return std::tuple{rec::req("id", &Id::id)}; }
};

// crm_member_overview (a member), crm_booking_cancel (a booking).
struct IdToday {
    std::int64_t id = 0;
    std::string today;
    static constexpr const char* kRecord = "IdToday";
    static constexpr auto fields() { return std::tuple{rec::req("id", &IdToday::id), rec::req("today", &IdToday::today)}; }
};

// crm_member_archive, crm_member_delete (a member), crm_booking_delete (a
// booking); none for `today` takes the UTC date of the command.
struct IdMaybeToday {
    std::int64_t id = 0;
    std::optional<std::string> today;
    static constexpr const char* kRecord = "IdMaybeToday";
    static constexpr auto fields() {
        return std::tuple{rec::req("id", &IdMaybeToday::id), rec::opt("today", &IdMaybeToday::today)};
    }
};

// The room, instructor and course lists.
struct ListArg {
    bool include_archived = false;
    std::optional<std::string> today;
    static constexpr const char* kRecord = "ListArg";
    static constexpr auto fields() {
        return std::tuple{rec::def("includeArchived", &ListArg::include_archived), rec::opt("today", &ListArg::today)};
    }
};

// crm_report_at_risk, crm_bookings_to_notify.
struct TodayOnly {
    std::string today;
    static constexpr const char* kRecord = "TodayOnly";
    static constexpr auto fields() { return std::tuple{rec::req("today", &TodayOnly::today)}; }
};

// crm_report_monthly: months "YYYY-MM", read by the report itself.
struct MonthRange {
    std::string from;
    std::string to;
    std::string today;
    static constexpr const char* kRecord = "MonthRange";
    static constexpr auto fields() {
        return std::tuple{rec::req("from", &MonthRange::from), rec::req("to", &MonthRange::to),
                          rec::req("today", &MonthRange::today)};
    }
};

// crm_import: the backup document, any JSON value (null included), judged
// by the import.
struct Import {
    json data;
    static constexpr const char* kRecord = "Import";
    static constexpr auto fields() { return std::tuple{rec::req("data", &Import::data)}; }
};

}  // namespace vt::crm
