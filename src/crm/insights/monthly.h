// The monthly report: for each month of a range of at most 36, the members
// active on its reference day, the new ones, renewals, expiries and the
// members lost, sales and refunds, lesson places booked and missed, lesson
// fill, workouts of linked athletes, check-ins and the average stay. Read
// only; all data is loaded once and each month is counted in memory.
//
// Sales and renewals are counted on the studio's local day of their sale:
// a subscription's created_at is a UTC time stamp, turned into a local date
// by the LocalDay function (the computer's time zone in the program).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "common/app_error.h"
#include "crm/args.h"
#include "crm/insights/records.h"

struct sqlite3;

namespace vt::crm {

struct Ctx;

// Seconds since 1970-01-01T00:00:00Z -> the local day number; none when the
// instant cannot be converted.
using LocalDay = std::function<std::optional<std::int64_t>(std::int64_t epoch_seconds)>;

// The computer's time zone (localtime_r).
std::optional<std::int64_t> system_local_day(std::int64_t epoch_seconds);

// "YYYY-MM" (the year may carry a sign) of a valid month -> (year, month);
// {"crm/invalid-input", "mese non valido in <field>: «<text>»"} otherwise.
CmdResult<std::pair<std::int64_t, std::int64_t>> parse_month(std::string_view field, std::string_view text);

// The local date text of a time stamp "YYYY-MM-DDTHH:MM:SSZ"; a text of any
// other form gives its own first ten characters.
std::string local_date_of_stamp(std::string_view stamp, const LocalDay& local);

CmdResult<std::vector<MonthlyReport>> monthly_report(sqlite3* conn, std::string_view from, std::string_view to,
                                                     std::int64_t today, const LocalDay& local);

// The answer as text, written straight from the months.
CmdResult<json> crm_report_monthly(const Ctx& ctx, MonthRange& arg);

}  // namespace vt::crm
