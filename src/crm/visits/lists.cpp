// Visit lists and deletion (lists.h).
#include "crm/visits/lists.h"

#include <unordered_set>

#include "crm/attendance/attendance.h"
#include "crm/dispatch/table.h"
#include "crm/errors.h"
#include "crm/record_sql.h"
#include "crm/sql.h"
#include "crm/time.h"
#include "crm/visits/registration.h"

namespace vt::crm {

namespace {

// Columns 7 to 9 are read by position in visits_of_day, so a column added before them shifts those
// indexes. The newest-first order also decides who counts as inside. The inner join leaves out
// visits that have no member row.
constexpr const char* kDayVisits =
    "SELECT v.id, v.member_id, v.at, v.direction, v.source, v.device_id, v.warnings, m.last_name, m.first_name, "
    "m.phone FROM crm_visits v JOIN members m ON m.id = v.member_id WHERE substr(v.at,1,10) = ?1 "
    "ORDER BY v.at DESC, v.id DESC";
constexpr auto kMemberVisits =
    sql::text("SELECT ", kVisitColumns, " FROM crm_visits WHERE member_id = ?1 ORDER BY at DESC, id DESC LIMIT ?2");
constexpr auto kSelectVisit = sql::text("SELECT ", kVisitColumns, " FROM crm_visits WHERE id = ?1");
constexpr const char* kDeleteVisit = "DELETE FROM crm_visits WHERE id = ?1";

}  // namespace

CmdResult<DayVisits> visits_of_day(sqlite3* conn, std::int64_t day) {
    auto rows = Stmt(conn, kDayVisits, format_day(day)).all([](const SqlRow& r) {
        VisitWithMember v;
        v.visit = visit_row_mapper(r);
        v.member_name = r.column_text(7) + " " + r.column_text(8);
        v.phone = r.column_opt_text(9);
        return v;
    });
    if (!rows) return std::unexpected(std::move(rows.error()));
    DayVisits out;
    out.visits = std::move(*rows);
    std::unordered_set<std::int64_t> met;
    for (const auto& v : out.visits)
        if (met.insert(v.visit.member_id).second && v.visit.direction == "in") out.inside.push_back(v);
    return out;
}

CmdResult<std::vector<Visit>> member_visits(sqlite3* conn, std::int64_t member_id, std::int64_t limit) {
    return Stmt(conn, kMemberVisits, member_id, limit).all(visit_row_mapper);
}

CmdResult<void> visit_delete(sqlite3* conn, std::int64_t id) {
    // The row is read before it is deleted, because its member and date are needed afterwards and
    // a missing id must answer with the not-found error.
    auto visit = Stmt(conn, kSelectVisit, id).one(visit_row_mapper, [] {
        return crm_error_new(code::kVisitNotFound, msg::kVisitNotFound);
    });
    if (!visit) return std::unexpected(std::move(visit.error()));
    if (auto r = Stmt(conn, kDeleteVisit, id).run(); !r) return r;
    const std::string date = visit->at.substr(0, 10);
    // Runs after the DELETE, so the day is recomputed without the removed visit. The first step
    // that fails ends the function with its error.
    if (auto r = recompute_day_directions(conn, visit->member_id, date); !r) return r;
    return mark_attended_for_day(conn, visit->member_id, date);
}

CmdResult<DayVisits> crm_visits_day(const Ctx& ctx, DateArg&) { return visits_of_day(ctx.conn, ctx.dates[0]); }

CmdResult<std::vector<Visit>> crm_member_visits(const Ctx& ctx, VisitsOfArg& arg) {
    return member_visits(ctx.conn, arg.member_id, arg.limit.value_or(kDefaultVisitLimit));
}

CmdResult<void> crm_visit_delete(const Ctx& ctx, Id& arg) { return visit_delete(ctx.conn, arg.id); }

}  // namespace vt::crm
