// Attendance from check-ins: the marks (`attended_at`) that the entrance
// visits put on the bookings of the lessons they fall in. The bookings call
// these after every change of a booking's place or mark, the series edits
// after moving lessons; each writes only while attendance from check-ins is
// switched on.
//
// For now the marking is not there: the writers do what they do with the
// setting off (nothing), and the reader of the pairs finds none.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/app_error.h"

struct sqlite3;

namespace vt::crm {

// (member id, lesson day as "YYYY-MM-DD"), ordered.
using MemberDays = std::set<std::pair<std::int64_t, std::string>>;

// Refreshes the attendance marks of the booking's member on the day its
// lesson takes place; nothing when the booking does not exist.
CmdResult<void> refresh_attendance_for_booking(sqlite3* conn, std::int64_t booking_id);

// The (member, day) pairs of the series' bookings that are not cancelled and
// whose lesson day is on or before `today`, or that are already marked.
CmdResult<MemberDays> series_booking_member_days(sqlite3* conn, const std::vector<std::int64_t>& series_ids,
                                                 std::int64_t today);

// Refreshes the marks of every pair, in order, when attendance from
// check-ins is switched on.
CmdResult<void> refresh_attendance_pairs(sqlite3* conn, const MemberDays& pairs);

}  // namespace vt::crm
