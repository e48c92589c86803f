// Series edits and removals against their bookings, and the preview of
// their impact. A series of any kind but "lesson" goes straight to the
// scoped operations of the series store. For a lesson series the change
// runs under the savepoint impact_op together with what it does to the
// bookings: bookings of lessons that disappear are cancelled (deleted when
// the whole series goes), bookings of a split-off part follow it to the new
// series, waiting lists are promoted where places may have grown (an edit;
// a removal promotes nobody), and the attendance marks of the members and
// days involved are refreshed. A change that would cancel or remove a
// booked or no-show booking of a lesson before today is refused.
//
// The preview runs the same change under the savepoint impact_preview and
// always unwinds it through PreviewGuard, answering how many bookings it
// would cancel or delete and in how many lessons.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/app_error.h"
#include "crm/agenda/agenda.h"
#include "crm/classes/records.h"
#include "crm/classes/series_store.h"
#include "crm/sql.h"
#include "store/savepoint.h"

struct sqlite3;

namespace vt::crm {

struct Ctx;

// ---- savepoints ----------------------------------------------------------------------

inline constexpr SavepointSql kImpactOp{"SAVEPOINT impact_op", "RELEASE impact_op",
                                        "ROLLBACK TO impact_op; RELEASE impact_op"};
inline constexpr SavepointSql kImpactPreview{"SAVEPOINT impact_preview", "RELEASE impact_preview",
                                             "ROLLBACK TO impact_preview; RELEASE impact_preview"};

// The preview's savepoint: always unwound. When the unwinding itself fails,
// the transaction that is still open is ended with a plain ROLLBACK, so the
// connection never stays inside one; the unwinding's failure is answered.
class PreviewGuard {
public:
    static CmdResult<PreviewGuard> open(sqlite3* conn);
    PreviewGuard(PreviewGuard&& o) noexcept;
    PreviewGuard& operator=(PreviewGuard&&) = delete;
    ~PreviewGuard();

    CmdResult<void> close();

private:
    PreviewGuard(sqlite3* conn, Savepoint sp) : conn_(conn), sp_(std::move(sp)) {}
    sqlite3* conn_;
    std::optional<Savepoint> sp_;
};

// ---- the bookings of a series ----------------------------------------------------------

// (booking id, occurrence date as stored) of a booking not cancelled.
struct SeriesBookingRow {
    std::int64_t id = 0;
    std::string occurrence_date;
};

// A stored "YYYY-MM-DD" -> day; else {"db/corrupt", "data non valida nel database: <text>"}.
CmdResult<std::int64_t> parse_stored_date(std::string_view text);

// The series' bookings not cancelled, by id.
CmdResult<std::vector<SeriesBookingRow>> load_series_bookings(sqlite3* conn, std::int64_t series_id);

// The history bookings: booked or no-show bookings of the series whose
// lesson lies before today (occurrences that no longer exist left out).
CmdResult<std::set<std::int64_t>> load_series_used_places(sqlite3* conn, std::int64_t series_id, std::int64_t today);

// Promotes the waiting list of every lesson of the series that has bookings,
// by occurrence date.
CmdResult<void> promote_series_waiting_lists(sqlite3* conn, std::int64_t series_id, std::int64_t today,
                                             std::string_view now);

// ---- the changes -----------------------------------------------------------------------

CmdResult<Series> update_lesson_series_with_bookings(sqlite3* conn, std::int64_t series_id, const SeriesInput& input,
                                                     std::string_view scope,
                                                     const std::optional<std::string>& occurrence_date,
                                                     const EditScope& edit, const std::set<std::int64_t>& history,
                                                     std::int64_t today, std::string_view now);

CmdResult<void> delete_lesson_series_with_bookings(sqlite3* conn, std::int64_t series_id, std::string_view scope,
                                                   const std::optional<std::string>& occurrence_date,
                                                   const EditScope& edit, const std::set<std::int64_t>& history,
                                                   std::string_view now);

// The edit and the removal of any series, with the booking rules of lessons.
CmdResult<Series> update_series_with_bookings(sqlite3* conn, std::int64_t id, const SeriesInput& input,
                                              std::string_view scope, const std::optional<std::string>& occurrence_date,
                                              std::int64_t today, std::string_view now);
CmdResult<void> delete_series_with_bookings(sqlite3* conn, std::int64_t id, std::string_view scope,
                                            const std::optional<std::string>& occurrence_date, std::int64_t today,
                                            std::string_view now);

// ---- handlers ----------------------------------------------------------------------------

CmdResult<Series> crm_series_update(const Ctx& ctx, SeriesUpdate& arg);
CmdResult<void> crm_series_delete(const Ctx& ctx, SeriesDelete& arg);
// Read row: runs the change inside PreviewGuard; errors in this order: the
// guard's unwinding, the change, the re-reading of the bookings.
CmdResult<ImpactResult> crm_series_impact(const Ctx& ctx, ImpactArg& arg);

}  // namespace vt::crm
