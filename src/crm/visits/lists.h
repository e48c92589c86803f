// The day's visits with the members inside, a member's latest visits, and
// the deletion of a visit registered in error (which re-alternates the
// member's day and its attendance marks).
#pragma once

#include <cstdint>
#include <vector>

#include "common/app_error.h"
#include "crm/args.h"
#include "crm/visits/records.h"

struct sqlite3;

namespace vt::crm {

struct Ctx;

// Newest first (equal times: higher id first); `inside` holds each member
// whose latest visit of the day is an entry.
CmdResult<DayVisits> visits_of_day(sqlite3* conn, std::int64_t day);

// A negative limit lists them all; an unknown member has none.
CmdResult<std::vector<Visit>> member_visits(sqlite3* conn, std::int64_t member_id, std::int64_t limit);

CmdResult<void> visit_delete(sqlite3* conn, std::int64_t id);

// The rows' handlers (the day parsed by the row into ctx.dates[0]).
CmdResult<DayVisits> crm_visits_day(const Ctx& ctx, DateArg& arg);
CmdResult<std::vector<Visit>> crm_member_visits(const Ctx& ctx, VisitsOfArg& arg);
CmdResult<void> crm_visit_delete(const Ctx& ctx, Id& arg);

}  // namespace vt::crm
