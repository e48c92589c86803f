// Visit registration (registration.h).
#include "crm/visits/registration.h"

#include <cstdlib>

#include "crm/attendance/attendance.h"
#include "crm/errors.h"
#include "crm/members/members.h"
#include "crm/record_sql.h"
#include "crm/time.h"
#include "crm/visits/warnings.h"

namespace vt::crm {

namespace {

// Stores a member's passage and answers with the visit, the member's summary and the warnings.
// register_visit is the core: it refuses bad input and unknown or archived members, answers a near
// duplicate from its stored row, and otherwise inserts, recomputes the day's directions and marks
// attendance. register_device_visit first looks up the client id, and register_visit_by_credential
// first finds the member. No transaction is opened here, so the caller must hold one around the
// several writes.
constexpr auto kSelectVisit = sql::text("SELECT ", kVisitColumns, " FROM crm_visits WHERE id = ?1");
constexpr const char* kMemberArchivedAt = "SELECT archived_at FROM members WHERE id = ?1";
constexpr const char* kDayVisitTimes = "SELECT id, at FROM crm_visits WHERE member_id = ?1 AND substr(at,1,10) = ?2";
constexpr const char* kInsertVisit =
    "INSERT INTO crm_visits (member_id, at, direction, source, device_id, warnings, created_at, client_id, device_at) "
    "VALUES (?1, ?2, 'in', ?3, ?4, ?5, ?6, ?7, ?8)";
constexpr const char* kDayVisitIds =
    "SELECT id FROM crm_visits WHERE member_id = ?1 AND substr(at,1,10) = ?2 ORDER BY at, id";
constexpr const char* kSetDirection = "UPDATE crm_visits SET direction = ?1 WHERE id = ?2 AND direction <> ?1";
constexpr const char* kVisitOfClient = "SELECT id, member_id, device_id FROM crm_visits WHERE client_id = ?1";

constexpr const char* kBadSource = "sorgente del passaggio non valida";
// Inclusive, compared with the distance in seconds: 10:00:00 and 10:00:59 are one passage,
// 10:01:00 is a new one.
constexpr std::int64_t kDuplicateSeconds = 59;

AppError visit_not_found() { return crm_error_new(code::kVisitNotFound, msg::kVisitNotFound); }

bool known_source(std::string_view source) { return source == "reception" || source == "qr" || source == "pin"; }

// Compact JSON of the texts; "[]" should the encoding fail.
std::string warnings_json(const std::vector<std::string>& warnings) {
    try {
        return json(warnings).dump();
    } catch (...) {
        return "[]";
    }
}

std::vector<std::string> warnings_from(std::string_view text) {
    json v = json::parse(text, nullptr, false);
    std::vector<std::string> out;
    if (!v.is_array()) return out;
    for (const auto& w : v) {
        if (!w.is_string()) return {};
        out.push_back(w.get<std::string>());
    }
    return out;
}

struct ClientVisit {
    std::int64_t id = 0;
    std::int64_t member_id = 0;
    std::optional<std::int64_t> device_id;
};

}  // namespace

Visit visit_row_mapper(const SqlRow& row) {
    Visit v;
    v.id = row.column_int(0);
    v.member_id = row.column_int(1);
    v.at = row.column_text(2);
    v.direction = row.column_text(3);
    v.source = row.column_text(4);
    v.device_id = row.column_opt_int(5);
    v.warnings = warnings_from(row.column_view(6));
    return v;
}

CmdResult<Visit> load_visit(sqlite3* conn, std::int64_t id) {
    return Stmt(conn, kSelectVisit, id).one(visit_row_mapper, visit_not_found);
}

// Direction and warnings come from the visit as passed and are not computed again, while the
// member is read now. A duplicate therefore shows the warnings stored at its first registration
// beside the member's current name and phone.
CmdResult<VisitRegistration> visit_registration_result(sqlite3* conn, const Visit& visit, bool duplicate) {
    auto member = crm_member_get(conn, visit.member_id);
    if (!member) return std::unexpected(std::move(member.error()));
    VisitRegistration out;
    out.visit = visit;
    out.member = MemberSummary{member->id, member->first_name, member->last_name, member->phone};
    out.direction = visit.direction;
    out.warnings = visit.warnings;
    out.duplicate = duplicate;
    return out;
}

CmdResult<void> recompute_day_directions(sqlite3* conn, std::int64_t member_id, std::string_view date) {
    auto ids = Stmt(conn, kDayVisitIds, member_id, date).all([](const SqlRow& r) { return r.column_int(0); });
    if (!ids) return std::unexpected(std::move(ids.error()));
    Stmt update(conn, kSetDirection);
    for (std::size_t i = 0; i < ids->size(); ++i) {
        // One statement serves the whole loop; SQLite refuses new bindings on a statement that has
        // run until it is reset.
        update.reset();
        // Positions count from 0, so the first, third and fifth visits are entries. A visit
        // inserted between 09:00 in and 11:00 out becomes out and turns the 11:00 one into in.
        update.bind(1, i % 2 == 0 ? "in" : "out").bind(2, (*ids)[i]);
        if (auto r = update.run(); !r) return r;
    }
    return {};
}

CmdResult<VisitRegistration> register_visit(sqlite3* conn, std::int64_t member_id, std::string_view source,
                                            std::optional<std::int64_t> device_id, std::string_view at,
                                            std::string_view now, std::optional<std::string_view> client_id,
                                            std::optional<std::string_view> device_at) {
    auto when = parse_visit_time(at);
    if (!when) return std::unexpected(std::move(when.error()));
    if (!known_source(source)) return std::unexpected(err_invalid_input(kBadSource));

    auto archived = Stmt(conn, kMemberArchivedAt, member_id).one([](const SqlRow& r) { return !r.column_is_null(0); });
    if (!archived) return std::unexpected(std::move(archived.error()));
    if (!*archived) return std::unexpected(crm_error_new(code::kMemberNotFound, msg::kMemberNotFound));
    if (**archived) return std::unexpected(crm_error_new(code::kCheckinUnknown, msg::kCheckinUnknownMember));

    const std::string date = format_day(when->first);
    const std::int64_t second = when->second;
    // Only visits with the same date are compared, so 23:59:50 and 00:00:10 of the next day stay
    // two visits. A stored time that cannot be parsed never counts as near.
    auto near = Stmt(conn, kDayVisitTimes, member_id, date).first([&](const SqlRow& r) -> std::optional<std::int64_t> {
        auto other = parse_visit_time(r.column_view(1));
        if (!other || std::llabs(other->second - second) > kDuplicateSeconds) return std::nullopt;
        return r.column_int(0);
    });
    if (!near) return std::unexpected(std::move(near.error()));
    // Nothing is written for a near duplicate: neither the new client id nor the attendance, and
    // the stored row keeps its source and device.
    if (*near) {
        auto stored = load_visit(conn, **near);
        if (!stored) return std::unexpected(std::move(stored.error()));
        return visit_registration_result(conn, *stored, true);
    }

    // Must run before the INSERT, because the direction is foreseen from the count of the day's
    // visits up to this time. After two visits the count is 2, an entry; with the new row it would
    // be 3, read as an exit.
    auto warnings = visit_warnings(conn, member_id, at);
    if (!warnings) return std::unexpected(std::move(warnings.error()));
    // The row goes in as 'in' whatever its place in the day; recompute_day_directions then gives
    // it its real direction.
    if (auto r = Stmt(conn, kInsertVisit, member_id, at, source, device_id, warnings_json(*warnings), now, client_id,
                      device_at)
                     .run();
        !r)
        return std::unexpected(std::move(r.error()));
    // Read straight after the INSERT, before later calls on this connection could insert rows of
    // their own.
    const std::int64_t id = last_insert_rowid(conn);
    if (auto r = recompute_day_directions(conn, member_id, date); !r) return std::unexpected(std::move(r.error()));
    if (auto r = mark_attended_for_day(conn, member_id, date); !r) return std::unexpected(std::move(r.error()));
    // Loaded again because the recomputation may have turned the new row to out.
    auto stored = load_visit(conn, id);
    if (!stored) return std::unexpected(std::move(stored.error()));
    return visit_registration_result(conn, *stored, false);
}

CmdResult<VisitRegistration> register_device_visit(sqlite3* conn, std::int64_t member_id, std::string_view source,
                                                   std::optional<std::int64_t> device_id, std::string_view at,
                                                   std::optional<std::string_view> device_at,
                                                   std::string_view client_id, std::string_view now) {
    // The lookup by client id comes before the checks of time and source, so a repeated visit is
    // answered from its row whatever those now hold.
    auto known = Stmt(conn, kVisitOfClient, client_id).one([](const SqlRow& r) {
        return ClientVisit{r.column_int(0), r.column_int(1), r.column_opt_int(2)};
    });
    if (!known) return std::unexpected(std::move(known.error()));
    if (!*known) return register_visit(conn, member_id, source, device_id, at, now, client_id, device_at);
    const ClientVisit& stored = **known;
    // Both ids must match; two absent device ids compare equal. Without this check a reused client
    // id would be answered with another member's visit.
    if (stored.member_id != member_id || stored.device_id != device_id)
        return std::unexpected(crm_error_new(code::kClientIdConflict, msg::kClientIdConflict));
    auto visit = load_visit(conn, stored.id);
    if (!visit) return std::unexpected(std::move(visit.error()));
    return visit_registration_result(conn, *visit, true);
}

CmdResult<VisitRegistration> register_visit_by_credential(sqlite3* conn, const CheckinCredential& credential,
                                                          std::string_view source, std::string_view at,
                                                          std::string_view now) {
    auto member = find_member_by_credential(conn, credential);
    if (!member) return std::unexpected(std::move(member.error()));
    return register_visit(conn, *member, source, std::nullopt, at, now, std::nullopt, std::nullopt);
}

}  // namespace vt::crm
