// The attendance's face (with day_marks.h, which it brings).
// Attendance of booked lessons from the entrance check-ins, as the bookings
// and the lesson series edits refresh it: one booking, the member-days of
// some series, and a set of member-days. Each runs inside the caller's
// transaction and does nothing while the attendance setting is off.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/app_error.h"
#include "crm/attendance/day_marks.h"

struct sqlite3;

namespace vt::crm {

// (member id, "YYYY-MM-DD"), in member, then day order.
using MemberDay = std::pair<std::int64_t, std::string>;
using MemberDays = std::set<MemberDay>;

// The booking's member on the day its lesson takes place (a move applied);
// nothing when the booking does not exist.
CmdResult<void> refresh_attendance_for_booking(sqlite3* conn, std::int64_t booking_id);

// The member-days of the series' bookings that are not cancelled and fall on
// or before `day`, or that carry a mark on any day.
CmdResult<MemberDays> series_booking_member_days(sqlite3* conn, const std::vector<std::int64_t>& series_ids,
                                                 std::int64_t day);

// Marks each member-day in order (nothing at all for an empty set).
CmdResult<void> refresh_attendance_pairs(sqlite3* conn, const MemberDays& pairs);

}  // namespace vt::crm
