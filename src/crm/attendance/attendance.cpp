#include "crm/attendance/attendance.h"

namespace vt::crm {

CmdResult<void> refresh_attendance_for_booking(sqlite3*, std::int64_t) { return {}; }

CmdResult<MemberDays> series_booking_member_days(sqlite3*, const std::vector<std::int64_t>&, std::int64_t) {
    return MemberDays{};
}

CmdResult<void> refresh_attendance_pairs(sqlite3*, const MemberDays&) { return {}; }

}  // namespace vt::crm
