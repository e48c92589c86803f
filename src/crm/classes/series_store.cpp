/*
 * Reads and writes agenda series and their exceptions, the rows that skip, move or mark one
 * occurrence, keyed by series and original date. An edit or deletion loads the stored series,
 * rebuilds its repetition rule and lets resolve_scope decide whether it touches one occurrence,
 * the later ones or the whole series. Each scope then has its own path: an exception row, a split
 * into two series, or a change to the series row itself. Input for a new, rewritten or split
 * series passes validate_series_input before the first write, while a single occurrence has its
 * own shorter checks. The state shared between calls lives in the database, reached through the
 * connection passed in.
 */
#include "crm/classes/series_store.h"

#include "common/text.h"
#include "crm/agenda/agenda.h"
#include "crm/dispatch/dates.h"
#include "crm/dispatch/table.h"
#include "crm/errors.h"
#include "crm/record_sql.h"
#include "crm/sql.h"
#include "crm/time.h"
#include "crm/unicode_text.h"

namespace vt::crm {

namespace {

// The exception columns that exception_from_row reads.
#define VT_EXCEPTION_COLUMNS \
    "series_id, original_date, action, date, start_time, duration_min, title, notes, done_at, room_id, instructor_id, capacity"

constexpr auto kSelectSeries = sql::text("SELECT ", sql::columns<Series>, " FROM agenda_series WHERE id = ?1");
constexpr auto kSelectAllSeries = sql::text("SELECT ", sql::columns<Series>, " FROM agenda_series ORDER BY id");
constexpr const char* kSelectExceptionsOf =
    "SELECT " VT_EXCEPTION_COLUMNS " FROM agenda_exceptions WHERE series_id = ?1 ORDER BY original_date";
// Ordering by date across all series is enough: once the rows are grouped by series, each group is
// still in date order.
constexpr const char* kSelectAllExceptions = "SELECT " VT_EXCEPTION_COLUMNS " FROM agenda_exceptions ORDER BY original_date";

// Of several series at once: the ids as a JSON array in ?1.
constexpr auto kSelectSeriesOf = sql::text("SELECT ", sql::columns<Series>,
                                           " FROM agenda_series WHERE id IN (SELECT value FROM json_each(?1)) ORDER BY id");
constexpr const char* kSelectExceptionsOfSeries =
    "SELECT " VT_EXCEPTION_COLUMNS " FROM agenda_exceptions WHERE series_id IN (SELECT value FROM json_each(?1)) "
    "ORDER BY series_id, original_date";

#undef VT_EXCEPTION_COLUMNS

// The content columns are bound from the stored form of the series (?1..?n),
// then the creation time (insert) or the id (update).
constexpr int kContent = sql::count<SeriesInput>;
// The creation time takes the parameter after the content: with 20 content columns these would be
// ?1 to ?20 and created_at ?21. insert_series binds by the same count.
constexpr auto kInsertSeries = sql::text("INSERT INTO agenda_series (", sql::columns<SeriesInput>,
                                         ", created_at) VALUES (", sql::params<1, kContent + 1>, ")");
constexpr auto kUpdateSeries =
    sql::text("UPDATE agenda_series SET ", sql::assignments<SeriesInput>, " WHERE id = ", sql::param<kContent + 1>);
constexpr const char* kDeleteExceptionOn = "DELETE FROM agenda_exceptions WHERE series_id = ?1 AND original_date = ?2";
// The count is cleared along with the new end date, because check_rule refuses a rule that has
// both.
constexpr const char* kTruncateSeries = "UPDATE agenda_series SET until_date = ?1, count = NULL WHERE id = ?2";
// The dates are compared as text, so this relies on a stored form whose text order is date order,
// such as year, month, day with leading zeros.
constexpr const char* kDeleteExceptionsFrom =
    "DELETE FROM agenda_exceptions WHERE series_id = ?1 AND original_date >= ?2";
constexpr const char* kDeleteExceptionsOf = "DELETE FROM agenda_exceptions WHERE series_id = ?1";
constexpr const char* kDeleteSeries = "DELETE FROM agenda_series WHERE id = ?1";
// Skipping an occurrence that was moved or done before also wipes those values, so a skip row
// holds nothing but its key and action. The conflict clause needs series_id and original_date to
// be unique together.
constexpr const char* kSkipOccurrence =
    "INSERT INTO agenda_exceptions (series_id, original_date, action) VALUES (?1, ?2, 'skip') "
    "ON CONFLICT(series_id, original_date) DO UPDATE SET action = 'skip', date = NULL, start_time = NULL, "
    "duration_min = NULL, title = NULL, notes = NULL, done_at = NULL, room_id = NULL, instructor_id = NULL, "
    "capacity = NULL";
// The update leaves done_at alone, so a reminder that is moved after being ticked off stays done.
// The other values are overwritten, nulls included, which drops the overrides of an earlier move.
constexpr const char* kMoveOccurrence =
    "INSERT INTO agenda_exceptions (series_id, original_date, action, date, start_time, duration_min, title, notes, "
    "room_id, instructor_id, capacity) VALUES (?1, ?2, 'move', ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10) "
    "ON CONFLICT(series_id, original_date) DO UPDATE SET action = 'move', date = excluded.date, "
    "start_time = excluded.start_time, duration_min = excluded.duration_min, title = excluded.title, "
    "notes = excluded.notes, room_id = excluded.room_id, instructor_id = excluded.instructor_id, "
    "capacity = excluded.capacity";
constexpr const char* kActionOn = "SELECT action FROM agenda_exceptions WHERE series_id = ?1 AND original_date = ?2";
// A new row gets the action 'keep', meaning that the occurrence stays as the series has it. On
// conflict just done_at changes, so a moved occurrence keeps its move.
constexpr const char* kMarkDone =
    "INSERT INTO agenda_exceptions (series_id, original_date, action, done_at) VALUES (?1, ?2, 'keep', ?3) "
    "ON CONFLICT(series_id, original_date) DO UPDATE SET done_at = excluded.done_at";
constexpr const char* kClearDone = "UPDATE agenda_exceptions SET done_at = NULL WHERE series_id = ?1 AND original_date = ?2";
// The test on the action protects a move: a 'keep' row holds nothing once its done mark is gone,
// but a 'move' row still holds the new day and values.
constexpr const char* kDropKeep =
    "DELETE FROM agenda_exceptions WHERE series_id = ?1 AND original_date = ?2 AND action = 'keep'";

constexpr const char* kUnreadableDate = "data non valida ({}): {}";
constexpr const char* kUnknownScope = "portata sconosciuta: {}";
constexpr const char* kScopeNeedsDate = "serve la data dell'occorrenza";
constexpr const char* kTitleRequired = "il titolo e' obbligatorio";
constexpr const char* kLessonNeedsPlaces = "servono i posti della lezione";
constexpr const char* kOnlyReminders = "solo i promemoria si segnano come fatti";

// The stored series carries its kind as text, so these words are compared with it directly,
// without a lookup in kSeriesKinds.
constexpr std::string_view kLessonKind = "lesson";
constexpr std::string_view kTaskKind = "task";

// A conversion failure of a stored value, as the store reports it (db/io).
AppError unreadable(std::string text) { return crm_error_from_store(store::StoreError::io(std::move(text))); }

// The view borrows the string inside the argument. Passing a temporary works as long as the view
// is used within the same full expression, as in the call for the moved date in
// exception_from_row.
std::optional<std::string_view> view_of(const std::optional<std::string>& t) {
    if (!t) return std::nullopt;
    return std::string_view(*t);
}

struct ExceptionRow {
    std::int64_t series_id = 0;
    SeriesException exception;
};

// Columns are read by position, from 0 for series_id to 11 for capacity, so the select list and
// these indexes must change together.
CmdResult<ExceptionRow> exception_from_row(const SqlRow& st) {
    ExceptionRow r;
    r.series_id = st.column_int(0);
    SeriesException& e = r.exception;
    const auto original_text = st.column_opt_text(1);
    // The original date identifies the occurrence, so a null is an error here, although
    // parse_exception_date accepts null as no date.
    if (!original_text) return std::unexpected(unreadable(fill(kUnreadableDate, {"original_date", "NULL"})));
    auto original = parse_exception_date("original_date", *original_text);
    if (!original) return std::unexpected(unreadable(std::move(original.error())));
    // Two layers are opened: the result, checked just above, and the optional day, present because
    // null was refused earlier.
    e.original_date = **original;
    const std::string action = st.column_text(2);
    // Words other than 'skip' and 'move' read as Keep.
    e.action = action == "skip" ? ExceptionAction::Skip : action == "move" ? ExceptionAction::Move : ExceptionAction::Keep;
    // A null date is valid here and leaves the occurrence without a new day; a text that does not
    // parse fails the row.
    auto date = parse_exception_date("date", view_of(st.column_opt_text(3)));
    if (!date) return std::unexpected(unreadable(std::move(date.error())));
    e.date = *date;
    e.start_time = st.column_opt_text(4);
    e.duration_min = st.column_opt_int(5);
    e.title = st.column_opt_text(6);
    e.notes = st.column_opt_text(7);
    // The time of completion is reduced to whether there is one.
    e.done = !st.column_is_null(8);
    e.room_id = st.column_opt_int(9);
    e.instructor_id = st.column_opt_int(10);
    e.capacity = st.column_opt_int(11);
    return r;
}

// The series as its row stores it: the kind, frequency, days and weekdays
// as their texts.
SeriesInput stored_form(const ValidatedSeries& v) {
    // Insert and update both bind this record, so a field added to ValidatedSeries has to be
    // copied here as well, or its column is written with the default value.
    SeriesInput out;
    out.kind = std::string(word_of(kSeriesKinds, v.kind));
    out.category = v.category;
    out.title = v.title;
    out.notes = v.notes;
    out.color = v.color;
    out.member_id = v.member_id;
    out.start_date = format_day_number(v.recurrence.start);
    out.all_day = v.all_day;
    out.start_time = v.start_time;
    out.duration_min = v.duration_min;
    out.days = v.days;
    out.freq = std::string(word_of(kFreqs, v.recurrence.freq));
    out.interval = v.recurrence.interval;
    out.by_weekday = weekday_code_text(v.recurrence.weekdays);
    // An open-ended rule leaves the end date as none, which clears an earlier end when an existing
    // row is rewritten.
    if (v.recurrence.until) out.until_date = format_day_number(*v.recurrence.until);
    out.count = v.recurrence.count;
    out.course_id = v.course_id;
    out.room_id = v.room_id;
    out.instructor_id = v.instructor_id;
    out.capacity = v.capacity;
    return out;
}

CmdResult<void> update_series_row(sqlite3* conn, std::int64_t id, const ValidatedSeries& v) {
    // The id is bound after the content columns, matching the WHERE clause of kUpdateSeries. The
    // creation time is not among the assignments, so it survives the rewrite.
    Stmt st(conn, kUpdateSeries);
    bind_record(st, 1, stored_form(v)).bind(kContent + 1, id);
    return st.run();
}

// The whole series: rewritten; the exceptions that no longer fall on the
// new rule go, the others stay.
CmdResult<Series> update_all(sqlite3* conn, const Series& stored, const SeriesInput& in) {
    // Passing the stored series lets the edit keep a course, room or instructor that has since
    // been archived.
    auto v = validate_series_input(conn, in, &stored);
    if (!v) return std::unexpected(std::move(v.error()));
    // Exceptions are loaded before the row is rewritten, so an unreadable one stops the edit with
    // nothing changed.
    auto exceptions = load_series_exceptions(conn, stored.id);
    if (!exceptions) return std::unexpected(std::move(exceptions.error()));
    if (auto ok = update_series_row(conn, stored.id, *v); !ok) return std::unexpected(std::move(ok.error()));
    // The original date is tested, not the day an occurrence was moved to. If a rule for Monday
    // and Wednesday becomes Monday alone, exceptions of Wednesdays are deleted, while a Monday
    // moved to a Thursday keeps its row.
    for (const auto& e : *exceptions)
        if (!is_occurrence(v->recurrence, e.original_date))
            if (auto ok = Stmt(conn, kDeleteExceptionOn, stored.id, format_day_number(e.original_date)).run(); !ok)
                return std::unexpected(std::move(ok.error()));
    return get_series(conn, stored.id);
}

// From the chosen occurrence on: the old series ends the day before, the
// input becomes a new series.
CmdResult<Series> update_following(sqlite3* conn, const Series& stored, const Recurrence& stored_rule,
                                   const SeriesInput& in, std::int64_t day, std::string_view now) {
    auto v = validate_series_input(conn, in, &stored);
    if (!v) return std::unexpected(std::move(v.error()));
    // The new series may start on the chosen day or later. An earlier start would overlap the days
    // that the first part still covers.
    if (v->recurrence.start < day)
        return std::unexpected(crm_error_new(code::kInvalidRecurrence, msg::kFollowingBeforeOccurrence));
    // An unchanged count keeps counting the occurrences of the first part.
    if (stored_rule.count && v->recurrence.count && *stored_rule.count == *v->recurrence.count) {
        // For a daily series of 10 from 1 March split at 4 March, the days 1 to 3 March come
        // before, so the new part gets 10 - 3 = 7. The chosen day is itself an occurrence of the
        // old rule, so at least 1 remains. A count that the user changed is taken as sent.
        const auto before = expand_recurrence(stored_rule, stored_rule.start, day - 1, kNoLimit);
        v->recurrence.count = *stored_rule.count - static_cast<std::int64_t>(before.size());
    }
    // Both the input and the day have been checked by now, so a refusal leaves the old series
    // whole. The exceptions from this day on go with the old part and are not carried over to the
    // new series.
    if (auto ok = truncate_series_before(conn, stored.id, day); !ok) return std::unexpected(std::move(ok.error()));
    auto id = insert_series(conn, *v, now);
    if (!id) return std::unexpected(std::move(id.error()));
    return get_series(conn, *id);
}

// One occurrence: its new day, title, notes, time (timed series) and, for a
// lesson, its places, room and instructor where they differ from the series.
CmdResult<Series> update_one(sqlite3* conn, const Series& stored, const SeriesInput& in, std::int64_t day) {
    // The start date of the input is read as the new day of this one occurrence. The kind, colour,
    // category and repetition rule in the input are not looked at, since an exception cannot
    // change them.
    auto new_day = parse_date_arg("startDate", in.start_date);
    if (!new_day) return std::unexpected(std::move(new_day.error()));
    const std::string title(trim_white_space(in.title));
    if (title.empty()) return std::unexpected(err_invalid_input(kTitleRequired));
    std::optional<std::string> start_time;
    std::optional<std::int64_t> duration;
    // The stored series decides whether a time is needed, not the all-day switch of the input; for
    // an all-day series the time and duration stay none.
    if (!stored.all_day) {
        auto timed = validate_time_and_duration(in.start_time, in.duration_min);
        if (!timed) return std::unexpected(std::move(timed.error()));
        start_time = std::move(timed->start_time);
        duration = timed->duration_min;
    }
    // None means no override. For a lesson with 12 places, an input of 12 stores null and an input
    // of 15 stores 15.
    std::optional<std::int64_t> room, instructor, capacity;
    if (stored.kind == kLessonKind) {
        if (!in.capacity) return std::unexpected(err_invalid_input(kLessonNeedsPlaces));
        if (!places_in_range(*in.capacity)) return std::unexpected(err_invalid_input(kPlacesRange));
        // The room of the series counts as the current one, so it may stay even if archived; a
        // different room must be active.
        if (auto ok = check_room_usable(conn, in.room_id, stored.room_id); !ok) return std::unexpected(std::move(ok.error()));
        if (auto ok = check_instructor_usable(conn, in.instructor_id, stored.instructor_id); !ok)
            return std::unexpected(std::move(ok.error()));
        if (in.room_id && in.room_id != stored.room_id) room = in.room_id;
        if (in.instructor_id && in.instructor_id != stored.instructor_id) instructor = in.instructor_id;
        if (in.capacity != stored.capacity) capacity = in.capacity;
    }
    // A moved occurrence of several days may not end after 9999-12-31 either.
    if (stored.all_day && !ends_by_last_day(*new_day, stored.days.value_or(1)))
        return std::unexpected(err_invalid_input(msg::kPastLastDay));
    const std::string notes(trim_white_space(in.notes));
    // The arguments follow ?1 to ?10 of kMoveOccurrence. The first date is the original day and
    // forms the key, the second is where the occurrence goes, so moving it again updates the same
    // row.
    if (auto ok = Stmt(conn, kMoveOccurrence, stored.id, format_day_number(day), format_day_number(*new_day),
                           start_time, duration, title, notes, room, instructor, capacity).run();
        !ok)
        return std::unexpected(std::move(ok.error()));
    return get_series(conn, stored.id);
}

}  // namespace

// ---- reading -----------------------------------------------------------------------

CmdResult<Series> get_series(sqlite3* conn, std::int64_t id) {
    // The second function supplies the error for an id that has no row, which is how callers learn
    // that a series does not exist.
    return Stmt(conn, kSelectSeries, id).one(read_record<Series>, [] {
        return crm_error_new(code::kSeriesNotFound, msg::kSeriesNotFound);
    });
}

CmdResult<std::vector<Series>> load_all_series(sqlite3* conn) { return Stmt(conn, kSelectAllSeries).all(read_record<Series>); }

CmdResult<std::vector<SeriesException>> load_series_exceptions(sqlite3* conn, std::int64_t series_id) {
    // The query is already limited to one series, so the series id that comes with each row is
    // dropped.
    return Stmt(conn, kSelectExceptionsOf, series_id).all([](const SqlRow& row) -> CmdResult<SeriesException> {
        auto r = exception_from_row(row);
        if (!r) return std::unexpected(std::move(r.error()));
        return std::move(r->exception);
    });
}

// A series without exceptions has no entry in the map, so callers must treat a missing key as an
// empty list. One unreadable row fails the whole load, unlike in load_exceptions_of.
CmdResult<std::unordered_map<std::int64_t, std::vector<SeriesException>>> load_all_exceptions(sqlite3* conn) {
    std::unordered_map<std::int64_t, std::vector<SeriesException>> out;
    auto ok = Stmt(conn, kSelectAllExceptions).each([&](const SqlRow& row) -> CmdResult<void> {
        auto r = exception_from_row(row);
        if (!r) return std::unexpected(std::move(r.error()));
        out[r->series_id].push_back(std::move(r->exception));
        return {};
    });
    if (!ok) return std::unexpected(std::move(ok.error()));
    return out;
}

// The result follows the id order of the table, not the order of the list: a repeated id gives one
// series and an unknown id gives none, so positions in the two lists need not match.
CmdResult<std::vector<Series>> load_series_of(sqlite3* conn, const std::vector<std::int64_t>& ids) {
    return Stmt(conn, kSelectSeriesOf, id_list(ids)).all(read_record<Series>);
}

// Each series has its own result, so an unreadable exception spoils just the series it belongs to.
// The outer error is left for a failure of the query itself. Series without exceptions are absent
// here too.
CmdResult<std::unordered_map<std::int64_t, CmdResult<std::vector<SeriesException>>>> load_exceptions_of(
    sqlite3* conn, const std::vector<std::int64_t>& ids) {
    std::unordered_map<std::int64_t, CmdResult<std::vector<SeriesException>>> out;
    auto ok = Stmt(conn, kSelectExceptionsOfSeries, id_list(ids)).each([&](const SqlRow& row) {
        auto r = exception_from_row(row);
        // The id is read from the row itself, because a failed conversion leaves no ExceptionRow
        // to take it from.
        const std::int64_t series_id = row.column_int(0);
        // The first access creates a successful, empty list, which the rows that follow fill or
        // turn into an error.
        auto& list = out[series_id];
        if (!list) return;  // the series' first failure stands
        if (!r) list = std::unexpected(std::move(r.error()));
        else list->push_back(std::move(r->exception));
    });
    if (!ok) return std::unexpected(std::move(ok.error()));
    return out;
}

// There are three outcomes: null text gives success without a day, a readable date gives its day
// number, and anything else gives a message naming the column and the text. Callers must tell an
// empty success from an error.
std::expected<std::optional<std::int64_t>, std::string> parse_exception_date(std::string_view column,
                                                                             std::optional<std::string_view> text) {
    if (!text) return std::optional<std::int64_t>{};
    if (auto day = parse_date_text(*text)) return std::optional<std::int64_t>{*day};
    return std::unexpected(fill(kUnreadableDate, {column, *text}));
}

// ---- writing -----------------------------------------------------------------------

CmdResult<std::int64_t> insert_series(sqlite3* conn, const ValidatedSeries& v, std::string_view now) {
    Stmt st(conn, kInsertSeries);
    bind_record(st, 1, stored_form(v)).bind(kContent + 1, now);
    if (auto ok = st.run(); !ok) return std::unexpected(std::move(ok.error()));
    // The id is that of the latest insert on this connection, so no other insert may come between
    // the run and this call.
    return last_insert_rowid(conn);
}

// Settles what an edit or deletion really touches. The day in the result has meaning for One and
// Following; for All it is a plain 0.
CmdResult<EditScope> resolve_scope(const Recurrence& rule, std::string_view scope,
                                   const std::optional<std::string>& occurrence_date) {
    // A single event has nothing to split, so it is treated as a whole before the scope or the
    // date is looked at; even an unknown scope word passes here.
    if (rule.freq == Freq::None) return EditScope{Scope::All, 0};
    auto kind = find_word(kScopes, scope);
    if (!kind) return std::unexpected(err_invalid_input(fill(kUnknownScope, {scope})));
    if (*kind == Scope::All) return EditScope{Scope::All, 0};
    if (!occurrence_date) return std::unexpected(err_invalid_input(kScopeNeedsDate));
    auto day = parse_date_arg("occurrenceDate", *occurrence_date);
    if (!day) return std::unexpected(std::move(day.error()));
    // The date must be one the rule produces, not the day an occurrence was moved to, because
    // exceptions are keyed by the original date.
    if (!is_occurrence(rule, *day))
        return std::unexpected(crm_error_new(code::kOccurrenceNotFound, fill(msg::kNoOccurrence, {*occurrence_date})));
    if (*kind == Scope::One) return EditScope{Scope::One, *day};
    // Following from the first occurrence is the whole series. If a weekly series starts on 3
    // March, choosing 3 March gives All and 10 March gives Following. Without this, the split
    // would leave an old series with no occurrences.
    if (first_occurrence(rule) == *day) return EditScope{Scope::All, 0};
    return EditScope{Scope::Following, *day};
}

// Rebuilds the rule from the stored row before resolving the scope, so a stored rule that cannot
// be read is reported as an error.
CmdResult<EditScope> recheck_stored_series(const Series& series, std::string_view scope,
                                           const std::optional<std::string>& occurrence_date) {
    auto rule = series_recurrence(series);
    if (!rule) return std::unexpected(std::move(rule.error()));
    return resolve_scope(*rule, scope, occurrence_date);
}

// For 10 March the series ends on 9 March, and exceptions with an original date from 10 March on
// are deleted. An occurrence of 8 March that was moved to 12 March stays, since its original date
// is before the cut.
CmdResult<void> truncate_series_before(sqlite3* conn, std::int64_t id, std::int64_t day) {
    if (auto ok = Stmt(conn, kTruncateSeries, format_day_number(day - 1), id).run(); !ok) return ok;
    return Stmt(conn, kDeleteExceptionsFrom, id, format_day_number(day)).run();
}

CmdResult<void> delete_series_rows(sqlite3* conn, std::int64_t id) {
    // Exceptions go first, so no exception row is left pointing at a series that is gone.
    if (auto ok = Stmt(conn, kDeleteExceptionsOf, id).run(); !ok) return ok;
    return Stmt(conn, kDeleteSeries, id).run();
}

CmdResult<Series> update_series_scoped(sqlite3* conn, std::int64_t id, const SeriesInput& in, std::string_view scope,
                                       const std::optional<std::string>& occurrence_date, std::string_view now) {
    auto stored = get_series(conn, id);
    if (!stored) return stored;
    // The rule comes from the stored row, not from the input, because the chosen occurrence
    // belongs to the series as it was before the edit.
    auto rule = series_recurrence(*stored);
    if (!rule) return std::unexpected(std::move(rule.error()));
    auto target = resolve_scope(*rule, scope, occurrence_date);
    if (!target) return std::unexpected(std::move(target.error()));
    switch (target->kind) {
        case Scope::All: return update_all(conn, *stored, in);
        case Scope::Following: return update_following(conn, *stored, *rule, in, target->day, now);
        case Scope::One: return update_one(conn, *stored, in, target->day);
    }
    return std::unexpected(err_invalid_input(fill(kUnknownScope, {scope})));  // never: the three scopes are handled
}

CmdResult<void> delete_series_scoped(sqlite3* conn, std::int64_t id, std::string_view scope,
                                     const std::optional<std::string>& occurrence_date) {
    auto stored = get_series(conn, id);
    if (!stored) return std::unexpected(std::move(stored.error()));
    auto target = recheck_stored_series(*stored, scope, occurrence_date);
    if (!target) return std::unexpected(std::move(target.error()));
    switch (target->kind) {
        // One occurrence is removed by recording a skip; the series and its rule stay as they are.
        case Scope::One: return Stmt(conn, kSkipOccurrence, id, format_day_number(target->day)).run();
        case Scope::Following: return truncate_series_before(conn, id, target->day);
        case Scope::All: return delete_series_rows(conn, id);
    }
    return {};
}

// The date is the original one of the occurrence. Marking it again replaces the earlier completion
// time, and clearing a mark that does not exist changes nothing.
CmdResult<void> set_occurrence_done(sqlite3* conn, std::int64_t series_id, std::string_view occurrence_date, bool done,
                                    std::string_view now) {
    auto series = get_series(conn, series_id);
    if (!series) return std::unexpected(std::move(series.error()));
    if (series->kind != kTaskKind) return std::unexpected(err_invalid_input(kOnlyReminders));
    auto day = parse_date_arg("occurrenceDate", occurrence_date);
    if (!day) return std::unexpected(std::move(day.error()));
    auto rule = series_recurrence(*series);
    if (!rule) return std::unexpected(std::move(rule.error()));
    // The key is formatted again from the parsed day, so the three statements below use the same
    // text form as the other writers of exceptions.
    const std::string day_text = format_day_number(*day);
    // Without an exception row the action is none, which differs from 'skip', so an untouched
    // occurrence passes the next test.
    auto action = Stmt(conn, kActionOn, series_id, day_text).one([](const SqlRow& row) { return row.column_text(0); });
    if (!action) return std::unexpected(std::move(action.error()));
    // A skipped occurrence still falls on the rule, so the rule alone would accept it; the stored
    // action is what rules it out.
    if (!is_occurrence(*rule, *day) || *action == std::optional<std::string>("skip"))
        return std::unexpected(crm_error_new(code::kOccurrenceNotFound, fill(msg::kNoOccurrence, {occurrence_date})));
    if (done) return Stmt(conn, kMarkDone, series_id, day_text, now).run();
    // The mark is cleared first on whatever row exists; then the row is dropped if it is a bare
    // 'keep'. A moved occurrence loses its mark and keeps its new day.
    if (auto ok = Stmt(conn, kClearDone, series_id, day_text).run(); !ok) return ok;
    return Stmt(conn, kDropKeep, series_id, day_text).run();
}

// ---- handlers ------------------------------------------------------------------------

CmdResult<Series> crm_series_create(const Ctx& ctx, Input<SeriesInput>& arg) {
    // With no stored series to compare against, an archived course, room or instructor is refused.
    auto v = validate_series_input(ctx.conn, arg.input, nullptr);
    if (!v) return std::unexpected(std::move(v.error()));
    auto id = insert_series(ctx.conn, *v, ctx.now);
    if (!id) return std::unexpected(std::move(id.error()));
    // The series is read back, so the answer shows what was stored, including its new id.
    return get_series(ctx.conn, *id);
}

CmdResult<Series> crm_series_get(const Ctx& ctx, Id& arg) { return get_series(ctx.conn, arg.id); }

CmdResult<void> crm_occurrence_set_done(const Ctx& ctx, SetDone& arg) {
    // The time of the request becomes the completion time when the mark is set, and goes unused
    // when it is cleared.
    return set_occurrence_done(ctx.conn, arg.series_id, arg.occurrence_date, arg.done, ctx.now);
}

}  // namespace vt::crm
