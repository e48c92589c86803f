/*
 * Changes or removes a series together with its bookings, and can run the same change just to
 * measure it. The entry points load the stored series, send every kind but lessons straight to the
 * series store, and for a lesson settle the scope and collect the history bookings before anything
 * is written. The lesson change then runs inside one savepoint, where a history booking that would
 * be lost turns the whole operation into an error. The preview lists the live bookings, runs the
 * change under an outer savepoint, lists them again, unwinds, and counts the ids that are gone.
 */
#include "crm/classes/impact.h"

#include <sqlite3.h>

#include <algorithm>
#include <unordered_set>

#include "common/text.h"
#include "crm/agenda/agenda.h"
#include "crm/attendance/attendance.h"
#include "crm/classes/bookings.h"
#include "crm/classes/lessons.h"
#include "crm/dispatch/table.h"
#include "crm/errors.h"
#include "crm/sql.h"
#include "crm/time.h"

namespace vt::crm {

namespace {

// Waiting bookings are included, so they follow or lose their lesson like booked ones.
constexpr const char* kSeriesBookings =
    "SELECT id, occurrence_date FROM crm_bookings WHERE series_id = ?1 AND status <> 'cancelled' ORDER BY id";
// Waiting bookings are left out here: a past lesson on which someone merely waited does not block
// a change.
constexpr const char* kPlacesOfSeries =
    "SELECT id, occurrence_date FROM crm_bookings WHERE series_id = ?1 AND status IN ('booked','no_show')";
constexpr const char* kMoveBooking = "UPDATE crm_bookings SET series_id = ?1 WHERE id = ?2";
constexpr const char* kCancelBooking = "UPDATE crm_bookings SET status = 'cancelled', cancelled_at = ?1 WHERE id = ?2";
constexpr const char* kDeleteSeriesBookings = "DELETE FROM crm_bookings WHERE series_id = ?1";
constexpr const char* kLiveBookings = "SELECT id, series_id, occurrence_date FROM crm_bookings WHERE status <> 'cancelled'";
constexpr const char* kLiveBookingIds = "SELECT id FROM crm_bookings WHERE status <> 'cancelled'";
constexpr const char* kPlainRollback = "ROLLBACK";

constexpr const char* kLessonStaysLesson = "una lezione resta una lezione";
constexpr const char* kUnknownPreview = "anteprima di un'operazione sconosciuta";

constexpr std::string_view kLessonKind = "lesson";

// The one refusal shared by edits and removals that would touch a history booking.
AppError has_history() { return crm_error_new(code::kLessonHasHistory, msg::kLessonHasHistory); }

SeriesBookingRow booking_row(const SqlRow& r) { return {r.column_int(0), r.column_text(1)}; }

// Moves or cancels the bookings of `rows` that the edited rule no longer
// places: from `first_day` on for a split (then those still on the rule
// follow the new series `new_id`), every one for the whole series.
CmdResult<void> follow_edited_rule(sqlite3* conn, const std::vector<SeriesBookingRow>& rows, const Recurrence& rule,
                                   std::optional<std::int64_t> first_day, std::optional<std::int64_t> new_id,
                                   const std::set<std::int64_t>& history, std::string_view now) {
    for (const auto& row : rows) {
        auto day = parse_stored_date(row.occurrence_date);
        if (!day) return std::unexpected(std::move(day.error()));
        // Bookings before the split day stay with the old series, whose earlier part the split
        // leaves alone.
        if (first_day && *day < *first_day) continue;
        // Say a split moves a Monday lesson to Tuesday: a booking on a later Monday is no longer
        // an occurrence and goes on to be cancelled, while one before the split day was skipped
        // above. A booking still on the rule only needs a new series id, and for a whole-series
        // edit nothing at all.
        if (is_occurrence(rule, *day)) {
            if (new_id)
                if (auto ok = Stmt(conn, kMoveBooking, *new_id, row.id).run(); !ok)
                    return std::unexpected(std::move(ok.error()));
            continue;
        }
        // Earlier rows may already be moved or cancelled when this refuses, so the loop must run
        // inside the caller's savepoint.
        if (history.contains(row.id)) return std::unexpected(has_history());
        if (auto ok = mark_booking_cancelled(conn, row.id, now); !ok) return std::unexpected(std::move(ok.error()));
    }
    return {};
}

// Cancels the bookings of `rows` that `hit` selects; a history booking among
// them refuses the whole removal.
template <class Hit>
CmdResult<void> cancel_removed(sqlite3* conn, const std::vector<SeriesBookingRow>& rows, Hit&& hit,
                               const std::set<std::int64_t>& history, std::string_view now) {
    for (const auto& row : rows) {
        // `hit` answers a result and not a plain bool, so that an unreadable stored date stops the
        // removal instead of counting as not selected.
        auto selected = hit(row);
        if (!selected) return std::unexpected(std::move(selected.error()));
        if (!*selected) continue;
        if (history.contains(row.id)) return std::unexpected(has_history());
        if (auto ok = Stmt(conn, kCancelBooking, now, row.id).run(); !ok) return std::unexpected(std::move(ok.error()));
    }
    return {};
}

CmdResult<void> edit_bookings(sqlite3* conn, std::int64_t series_id, const Series& result, const EditScope& edit,
                              const std::set<std::int64_t>& history, std::int64_t today, std::string_view now) {
    // Editing a single occurrence neither moves nor cancels bookings; only that day's waiting list
    // is looked at, as the edit may have made room.
    if (edit.kind == Scope::One) return promote_waiting_list(conn, series_id, format_day(edit.day), today, now);

    // The rule comes from the series the store answered: the split-off part for a split, the
    // edited series otherwise.
    auto rule = series_recurrence(result);
    if (!rule) return std::unexpected(std::move(rule.error()));
    // The rows are read by the old series id, because after a split the bookings still hang on it
    // until they are moved below.
    auto rows = load_series_bookings(conn, series_id);
    if (!rows) return std::unexpected(std::move(rows.error()));
    const bool split = edit.kind == Scope::Following;
    auto moved = follow_edited_rule(conn, *rows, *rule, split ? std::optional(edit.day) : std::nullopt,
                                    split ? std::optional(result.id) : std::nullopt, history, now);
    if (!moved) return moved;
    // Promotion comes last: cancellations must have freed their places and moved bookings must
    // already count in the new series. After a split only the new series is promoted.
    return promote_series_waiting_lists(conn, split ? result.id : series_id, today, now);
}

}  // namespace

// ---- savepoints ----------------------------------------------------------------------

CmdResult<PreviewGuard> PreviewGuard::open(sqlite3* conn) {
    auto sp = Savepoint::open(conn, kImpactPreview);
    if (!sp) return std::unexpected(std::move(sp.error()));
    return PreviewGuard(conn, std::move(*sp));
}

// A moved-from optional still holds a value, so the source is emptied by hand; otherwise its
// destructor would unwind the savepoint a second time.
PreviewGuard::PreviewGuard(PreviewGuard&& o) noexcept : conn_(o.conn_), sp_(std::move(o.sp_)) { o.sp_.reset(); }

// Covers the returns that skip close(); nobody is left to receive a failure here, so it is
// dropped.
PreviewGuard::~PreviewGuard() { (void)close(); }

CmdResult<void> PreviewGuard::close() {
    // A second call does nothing and succeeds, which lets the destructor run after an explicit
    // close().
    if (!sp_) return {};
    auto out = sp_->unwind();
    sp_.reset();
    // Autocommit is off while a transaction is open. The check avoids sending ROLLBACK when SQLite
    // has already ended the transaction, which would itself be an error. The outcome is ignored
    // because the first failure is the one answered.
    if (!out && !sqlite3_get_autocommit(conn_)) (void)exec_sql(conn_, kPlainRollback);
    return out;
}

// ---- the bookings of a series ----------------------------------------------------------

CmdResult<std::int64_t> parse_stored_date(std::string_view text) {
    if (auto day = parse_date_text(text)) return *day;
    return std::unexpected(crm_error_new("db/corrupt", fill(msg::kStoredDate, {text})));
}

CmdResult<std::vector<SeriesBookingRow>> load_series_bookings(sqlite3* conn, std::int64_t series_id) {
    return Stmt(conn, kSeriesBookings, series_id).all(booking_row);
}

// Must run before the series is changed, since it asks for each lesson as the stored series places
// it now. One reader serves all the rows, and the counts are not loaded because only `past` is
// needed.
CmdResult<std::set<std::int64_t>> load_series_used_places(sqlite3* conn, std::int64_t series_id, std::int64_t today) {
    auto rows = Stmt(conn, kPlacesOfSeries, series_id).all(booking_row);
    if (!rows) return std::unexpected(std::move(rows.error()));
    std::set<std::int64_t> out;
    LessonReader lessons(conn);
    for (const auto& row : *rows) {
        auto day = parse_stored_date(row.occurrence_date);
        if (!day) return std::unexpected(std::move(day.error()));
        auto lesson = lessons.load(series_id, *day, today, WithCounts::No);
        if (!lesson) {
            // A booking whose occurrence no longer exists is not history and protects nothing; any
            // other failure ends the whole load.
            if (lesson.error().code == code::kOccurrenceNotFound) continue;
            return std::unexpected(std::move(lesson.error()));
        }
        if (lesson->past) out.insert(row.id);
    }
    return out;
}

CmdResult<void> promote_series_waiting_lists(sqlite3* conn, std::int64_t series_id, std::int64_t today,
                                             std::string_view now) {
    auto rows = load_series_bookings(conn, series_id);
    if (!rows) return std::unexpected(std::move(rows.error()));
    std::vector<std::string> dates;
    // The strings are moved out, so the rows must not be read after this loop.
    for (auto& r : *rows) dates.push_back(std::move(r.occurrence_date));
    // Sorting brings equal dates together, which `unique` needs, and puts "YYYY-MM-DD" text in
    // calendar order. Five bookings on two dates lead to two promotions.
    std::sort(dates.begin(), dates.end());
    dates.erase(std::unique(dates.begin(), dates.end()), dates.end());
    LessonReader lessons(conn);
    for (const auto& d : dates)
        if (auto ok = promote_waiting_list(lessons, series_id, d, today, now); !ok) return ok;
    return {};
}

// ---- the changes -----------------------------------------------------------------------

CmdResult<Series> update_lesson_series_with_bookings(sqlite3* conn, std::int64_t series_id, const SeriesInput& input,
                                                     std::string_view scope,
                                                     const std::optional<std::string>& occurrence_date,
                                                     const EditScope& edit, const std::set<std::int64_t>& history,
                                                     std::int64_t today, std::string_view now) {
    // The series, its bookings and the attendance marks change under this one savepoint, and the
    // outcome of `work` goes through finish().
    auto sp = Savepoint::open(conn, kImpactOp);
    if (!sp) return std::unexpected(std::move(sp.error()));
    auto work = [&]() -> CmdResult<Series> {
        // Taken before the change, because a member whose booking is cancelled or moved below may
        // no longer be found under this series afterwards.
        auto before = series_booking_member_days(conn, {series_id}, today);
        if (!before) return std::unexpected(std::move(before.error()));
        // The series is edited first: the bookings are then checked against the rule of the
        // result.
        auto result = update_series_scoped(conn, series_id, input, scope, occurrence_date, now);
        if (!result) return result;
        if (auto ok = edit_bookings(conn, series_id, *result, edit, history, today, now); !ok)
            return std::unexpected(std::move(ok.error()));
        // After a split the bookings lie in two series, so both are read; when the id is
        // unchanged, one is enough.
        std::vector<std::int64_t> ids{series_id};
        if (result->id != series_id) ids.push_back(result->id);
        auto after = series_booking_member_days(conn, ids, today);
        if (!after) return std::unexpected(std::move(after.error()));
        // The union of both readings is refreshed, so that days lost by the change are covered as
        // well as days gained, for instance by a promotion.
        before->insert(after->begin(), after->end());
        if (auto ok = refresh_attendance_pairs(conn, *before); !ok) return std::unexpected(std::move(ok.error()));
        return result;
    };
    return sp->finish(work());
}

CmdResult<void> delete_lesson_series_with_bookings(sqlite3* conn, std::int64_t series_id, std::string_view scope,
                                                   const std::optional<std::string>& occurrence_date,
                                                   const EditScope& edit, const std::set<std::int64_t>& history,
                                                   std::string_view now) {
    auto sp = Savepoint::open(conn, kImpactOp);
    if (!sp) return std::unexpected(std::move(sp.error()));
    auto work = [&]() -> CmdResult<void> {
        if (edit.kind == Scope::All) {
            // Removing the whole series takes every booking, so a single history booking anywhere
            // in it is enough to refuse.
            if (!history.empty()) return std::unexpected(has_history());
            // Unlike the other scopes this deletes rows instead of marking them, and the statement
            // has no status filter, so bookings cancelled earlier go too.
            if (auto ok = Stmt(conn, kDeleteSeriesBookings, series_id).run(); !ok) return ok;
        } else {
            auto rows = load_series_bookings(conn, series_id);
            if (!rows) return std::unexpected(std::move(rows.error()));
            CmdResult<void> ok;
            if (edit.kind == Scope::One) {
                // For one occurrence the stored text is compared with the formatted day, so no
                // date is parsed and an unreadable one elsewhere in the series does not matter.
                const std::string day = format_day(edit.day);
                ok = cancel_removed(
                    conn, *rows, [&](const SeriesBookingRow& r) -> CmdResult<bool> { return r.occurrence_date == day; },
                    history, now);
            } else {
                ok = cancel_removed(
                    conn, *rows,
                    [&](const SeriesBookingRow& r) -> CmdResult<bool> {
                        // An order is needed here, so the text is parsed. The chosen day itself is
                        // included: with day 100, bookings on 100 and 107 are selected and one on
                        // 93 is not.
                        auto d = parse_stored_date(r.occurrence_date);
                        if (!d) return std::unexpected(std::move(d.error()));
                        return *d >= edit.day;
                    },
                    history, now);
            }
            if (!ok) return ok;
        }
        // Reached only once the bookings are settled; a refusal above leaves the series untouched.
        return delete_series_scoped(conn, series_id, scope, occurrence_date);
    };
    return sp->finish(work());
}

CmdResult<Series> update_series_with_bookings(sqlite3* conn, std::int64_t id, const SeriesInput& input,
                                              std::string_view scope, const std::optional<std::string>& occurrence_date,
                                              std::int64_t today, std::string_view now) {
    auto stored = get_series(conn, id);
    if (!stored) return stored;
    if (stored->kind != kLessonKind) return update_series_scoped(conn, id, input, scope, occurrence_date, now);
    // Checked only for a stored lesson, whose bookings would lose their meaning under another
    // kind.
    if (input.kind != kLessonKind) return std::unexpected(err_invalid_input(kLessonStaysLesson));
    auto edit = recheck_stored_series(*stored, scope, occurrence_date);
    if (!edit) return std::unexpected(std::move(edit.error()));
    // Loaded while the old rule still stands; after the edit, past lessons could have vanished
    // from the series and would no longer be recognised as history.
    auto history = load_series_used_places(conn, id, today);
    if (!history) return std::unexpected(std::move(history.error()));
    return update_lesson_series_with_bookings(conn, id, input, scope, occurrence_date, *edit, *history, today, now);
}

CmdResult<void> delete_series_with_bookings(sqlite3* conn, std::int64_t id, std::string_view scope,
                                            const std::optional<std::string>& occurrence_date, std::int64_t today,
                                            std::string_view now) {
    auto stored = get_series(conn, id);
    if (!stored) return std::unexpected(std::move(stored.error()));
    if (stored->kind != kLessonKind) return delete_series_scoped(conn, id, scope, occurrence_date);
    auto rule = series_recurrence(*stored);
    if (!rule) return std::unexpected(std::move(rule.error()));
    auto edit = resolve_scope(*rule, scope, occurrence_date);
    if (!edit) return std::unexpected(std::move(edit.error()));
    // As for the edit, history is read before the removal, while the lessons can still be found.
    auto history = load_series_used_places(conn, id, today);
    if (!history) return std::unexpected(std::move(history.error()));
    return delete_lesson_series_with_bookings(conn, id, scope, occurrence_date, *edit, *history, now);
}

// ---- handlers ----------------------------------------------------------------------------

CmdResult<Series> crm_series_update(const Ctx& ctx, SeriesUpdate& arg) {
    return update_series_with_bookings(ctx.conn, arg.id, arg.input, arg.scope, arg.occurrence_date, ctx.today, ctx.now);
}

CmdResult<void> crm_series_delete(const Ctx& ctx, SeriesDelete& arg) {
    return delete_series_with_bookings(ctx.conn, arg.id, arg.scope, arg.occurrence_date, ctx.today, ctx.now);
}

CmdResult<ImpactResult> crm_series_impact(const Ctx& ctx, ImpactArg& arg) {
    struct Live {
        std::int64_t id;
        std::int64_t series_id;
        std::string occurrence_date;
    };
    // Bookings of all series are listed, not just those of the edited one, so the comparison below
    // works on ids alone, whichever series a booking ends up in.
    auto live = Stmt(ctx.conn, kLiveBookings).all([](const SqlRow& r) {
        return Live{r.column_int(0), r.column_int(1), r.column_text(2)};
    });
    if (!live) return std::unexpected(std::move(live.error()));

    auto guard = PreviewGuard::open(ctx.conn);
    if (!guard) return std::unexpected(std::move(guard.error()));

    const auto action = find_word(kImpactActions, arg.action);
    CmdResult<void> op;
    // An update without input is not run; it falls through to the unknown-operation error.
    if (action == ImpactAction::Update && arg.input) {
        auto r = update_series_with_bookings(ctx.conn, arg.id, *arg.input, arg.scope, arg.occurrence_date, ctx.today,
                                             ctx.now);
        // The failure is kept instead of returned, so that the savepoint is closed explicitly and
        // a failed unwinding can be answered first.
        if (!r) op = std::unexpected(std::move(r.error()));
    } else if (action == ImpactAction::Delete) {
        op = delete_series_with_bookings(ctx.conn, arg.id, arg.scope, arg.occurrence_date, ctx.today, ctx.now);
    } else {
        op = std::unexpected(err_invalid_input(kUnknownPreview));
    }

    // Must be read before close(): once the change is unwound, the cancelled bookings would be
    // live again and the difference would be empty.
    auto remaining = Stmt(ctx.conn, kLiveBookingIds).all([](const SqlRow& r) { return r.column_int(0); });
    auto closed = guard->close();

    if (!closed) return std::unexpected(std::move(closed.error()));
    if (!op) return std::unexpected(std::move(op.error()));
    if (!remaining) return std::unexpected(std::move(remaining.error()));

    const std::unordered_set<std::int64_t> still(remaining->begin(), remaining->end());
    // The views point into `live`, which outlives this set.
    std::set<std::pair<std::int64_t, std::string_view>> lessons;
    ImpactResult out;
    for (const auto& b : *live) {
        // Moving a booking to a new series or promoting it keeps its id live, so neither counts as
        // a loss.
        if (still.contains(b.id)) continue;
        ++out.cancelled_bookings;
        // A series and a date make one lesson: three lost bookings, two of them on the same
        // lesson, give 3 cancelled bookings and 2 lessons.
        lessons.emplace(b.series_id, b.occurrence_date);
    }
    out.lessons = static_cast<std::int64_t>(lessons.size());
    return out;
}

}  // namespace vt::crm
