/*
 * Stores rooms, instructors and courses in SQLite and answers the commands that list, create,
 * change and delete them. A create or update checks its input first, builds a data record from the
 * checked values, writes it through one shared helper and then reads the row back, so the answer
 * is what the table holds. Lookups return archived rows too; the ensure_ variants refuse them. A
 * deletion first deals with the rows that refer to the entry, then removes the entry itself. The
 * course list joins courses, series and names in memory.
 */
#include "crm/classes/catalog.h"

#include <algorithm>
#include <tuple>

#include "common/text.h"
#include "crm/agenda/agenda.h"
#include "crm/classes/series_rules.h"
#include "crm/classes/series_store.h"
#include "crm/dispatch/table.h"
#include "crm/errors.h"
#include "crm/record_sql.h"
#include "crm/sql.h"
#include "crm/time.h"
#include "crm/unicode_text.h"

namespace vt::crm {

namespace {

constexpr auto kSelectRoom = sql::text("SELECT ", sql::columns<Room>, " FROM crm_rooms WHERE id = ?1");
// With ?1 true the first half of the condition holds for all rows; with ?1 false only rows without
// an archive time pass. NOCASE ignores case for ASCII letters only, and the id settles equal
// names, so the order is stable between calls.
constexpr auto kListRooms = sql::text("SELECT ", sql::columns<Room>,
                                      " FROM crm_rooms WHERE ?1 OR archived_at IS NULL ORDER BY name COLLATE NOCASE, id");
constexpr const char* kRoomNames = "SELECT id, name FROM crm_rooms";
// The data columns come first, then the archive time, then the creation time. With three data
// columns the placeholders run ?1 to ?5: data in ?1..?3, archived_at in ?4, created_at in ?5.
// write_entry binds in this same order.
constexpr auto kInsertRoom = sql::text("INSERT INTO crm_rooms (", sql::columns<RoomData>, ", archived_at, created_at) VALUES (",
                                       sql::params<1, sql::count<RoomData> + 2>, ")");
// Same numbering as the insert, except that the last placeholder is the id of the row instead of
// its creation time. That lets write_entry serve both statements, and created_at stays as first
// written.
constexpr auto kUpdateRoom = sql::text("UPDATE crm_rooms SET ", sql::assignments<RoomData>,
                                       ", archived_at = ", sql::param<sql::count<RoomData> + 1>,
                                       " WHERE id = ", sql::param<sql::count<RoomData> + 2>);
// The references to a room are emptied rather than their rows deleted: a course, series or
// exception outlives the room it named. The instructor statements further down do the same.
constexpr const char* kClearCourseRoom = "UPDATE crm_courses SET default_room_id = NULL WHERE default_room_id = ?1";
constexpr const char* kClearSeriesRoom = "UPDATE agenda_series SET room_id = NULL WHERE room_id = ?1";
constexpr const char* kClearExceptionRoom = "UPDATE agenda_exceptions SET room_id = NULL WHERE room_id = ?1";
constexpr const char* kDeleteRoom = "DELETE FROM crm_rooms WHERE id = ?1";

constexpr auto kSelectInstructor = sql::text("SELECT ", sql::columns<Instructor>, " FROM crm_instructors WHERE id = ?1");
constexpr auto kListInstructors =
    sql::text("SELECT ", sql::columns<Instructor>,
              " FROM crm_instructors WHERE ?1 OR archived_at IS NULL ORDER BY name COLLATE NOCASE, id");
constexpr const char* kInstructorNames = "SELECT id, name FROM crm_instructors";
constexpr auto kInsertInstructor =
    sql::text("INSERT INTO crm_instructors (", sql::columns<InstructorData>, ", archived_at, created_at) VALUES (",
              sql::params<1, sql::count<InstructorData> + 2>, ")");
constexpr auto kUpdateInstructor = sql::text("UPDATE crm_instructors SET ", sql::assignments<InstructorData>,
                                             ", archived_at = ", sql::param<sql::count<InstructorData> + 1>,
                                             " WHERE id = ", sql::param<sql::count<InstructorData> + 2>);
constexpr const char* kClearCourseInstructor =
    "UPDATE crm_courses SET default_instructor_id = NULL WHERE default_instructor_id = ?1";
constexpr const char* kClearSeriesInstructor = "UPDATE agenda_series SET instructor_id = NULL WHERE instructor_id = ?1";
constexpr const char* kClearExceptionInstructor =
    "UPDATE agenda_exceptions SET instructor_id = NULL WHERE instructor_id = ?1";
constexpr const char* kDeleteInstructor = "DELETE FROM crm_instructors WHERE id = ?1";

constexpr auto kSelectCourse = sql::text("SELECT ", sql::columns<Course>, " FROM crm_courses WHERE id = ?1");
constexpr auto kInsertCourse =
    sql::text("INSERT INTO crm_courses (", sql::columns<CourseData>, ", archived_at, created_at) VALUES (",
              sql::params<1, sql::count<CourseData> + 2>, ")");
constexpr auto kUpdateCourse = sql::text("UPDATE crm_courses SET ", sql::assignments<CourseData>, ", archived_at = ",
                                         sql::param<sql::count<CourseData> + 1>, " WHERE id = ",
                                         sql::param<sql::count<CourseData> + 2>);

constexpr auto kListCourses = sql::text("SELECT ", sql::columns<Course>,
                                        " FROM crm_courses WHERE ?1 OR archived_at IS NULL ORDER BY name COLLATE NOCASE, id");
// Selects by course alone, with no test of kind, so a course deletion takes whatever series carry
// its id.
constexpr const char* kSeriesOfCourse = "SELECT id FROM agenda_series WHERE course_id = ?1";
// Bookings refer to a series, not to a course, so they are removed series by series.
constexpr const char* kDeleteSeriesBookings = "DELETE FROM crm_bookings WHERE series_id = ?1";
constexpr const char* kDeleteCourse = "DELETE FROM crm_courses WHERE id = ?1";

// The window of the course list: today and the 366 days after it.
constexpr std::int64_t kScheduleDays = 366;
// The course list shows only series of this kind; series of other kinds are passed over.
constexpr std::string_view kLessonKind = "lesson";

constexpr const char* kNameRequired = "il nome e' obbligatorio";
// The braces are replaced by the trimmed colour as the user sent it.
constexpr const char* kBadColor = "colore non valido: {}";
constexpr const char* kDurationRange = "durata fuori dai limiti (5-1440 minuti)";

// One row by id, or the not-found error.
template <class T>
CmdResult<T> by_id(sqlite3* conn, std::string_view sql, std::int64_t id, const char* code, const char* message) {
    // The callback supplies the error for an id without a row, so each kind of entry keeps its own
    // code and message while sharing one lookup.
    return Stmt(conn, sql, id).one(read_record<T>, [&] { return crm_error_new(code, message); });
}

// The flag is bound as ?1, so the statement passed in must use ?1 as its "archived too" switch.
template <class T>
CmdResult<std::vector<T>> list_of(sqlite3* conn, std::string_view sql, bool include_archived) {
    return Stmt(conn, sql, include_archived).all(read_record<T>);
}

// Expects a statement whose first column is the id and whose second is the name. The map is handed
// over only when the whole query succeeded; after a failure the names read so far are dropped.
CmdResult<std::unordered_map<std::int64_t, std::string>> names_of(sqlite3* conn, const char* sql) {
    std::unordered_map<std::int64_t, std::string> out;
    auto ok = Stmt(conn, sql).each([&](const SqlRow& row) { out.emplace(row.column_int(0), row.column_text(1)); });
    if (!ok) return std::unexpected(std::move(ok.error()));
    return out;
}

// A catalogue row written: the data to ?1..?n, then the archive time and,
// for an insert, the creation time (an update's id).
template <class Data, class Last>
CmdResult<void> write_entry(sqlite3* conn, std::string_view sql, const Data& data,
                            const std::optional<std::string>& archived_at, const Last& last) {
    // The two values after the data follow from the number of data columns: with three of them,
    // archived_at goes to ?4 and `last` to ?5. `last` is the creation time for an insert statement
    // and the id for an update; passing the wrong one for the statement would not be caught here.
    Stmt st(conn, sql);
    bind_record(st, 1, data).bind(sql::count<Data> + 1, archived_at).bind(sql::count<Data> + 2, last);
    return st.run();
}

// The archive time a create writes.
std::optional<std::string> archived_on_create(bool archived, std::string_view now) {
    if (!archived) return std::nullopt;
    return std::string(now);
}

// The archive time an update writes: archiving twice keeps the first time.
std::optional<std::string> archived_on_update(bool archived, const std::optional<std::string>& stored,
                                              std::string_view now) {
    // Clearing the flag erases the stored time, so a row brought back and archived again later
    // gets the time of that later change, not its first one.
    if (!archived) return std::nullopt;
    return stored ? stored : std::optional<std::string>(std::string(now));
}

// Gives back the name without surrounding white space, e.g. "  Sala 1 " becomes "Sala 1"; a blank
// name is refused. The trimmed view is copied into a string of its own before it leaves the
// function.
CmdResult<std::string> checked_name(const std::string& name) {
    const std::string_view t = trim_white_space(name);
    if (t.empty()) return std::unexpected(err_invalid_input(kNameRequired));
    return std::string(t);
}

// What a course row stores: the checked name and colour, the trimmed
// description, the rest as sent.
CourseData course_data(const CourseInput& in, NameAndColor checked) {
    // The values are matched to the fields of CourseData by position, so a change in the order of
    // its fields must be repeated here. The default room and instructor are copied unchecked:
    // validate_course_input has to run first, and its result is what this function takes.
    return CourseData{std::move(checked.name),   std::string(trim_white_space(in.description)),
                      std::move(checked.color),  in.default_capacity,
                      in.default_duration_min,   in.default_room_id,
                      in.default_instructor_id};
}

// Both ends belong to the range.
bool in_range(std::int64_t v, std::int64_t lo, std::int64_t hi) { return v >= lo && v <= hi; }

// A default room (instructor) of a course: the one it already has only has
// to exist.
template <class Get, class Active>
CmdResult<void> check_default(sqlite3* conn, std::optional<std::int64_t> chosen, std::optional<std::int64_t> current,
                              Get get, Active active) {
    // A course may have no default at all; then there is nothing to look up.
    if (!chosen) return {};
    // `chosen` holds a value here, so the two are equal only when `current` holds the same id; on
    // a create `current` is empty and the active test applies. Example: a course whose default is
    // the archived room 4 can be saved again with 4, but switching it to another archived room 5
    // is refused.
    if (chosen == current) {
        if (auto r = get(conn, *chosen); !r) return std::unexpected(std::move(r.error()));
    } else {
        if (auto r = active(conn, *chosen); !r) return std::unexpected(std::move(r.error()));
    }
    return {};
}

}  // namespace

// ---- lookups ---------------------------------------------------------------------

CmdResult<Room> get_room(sqlite3* conn, std::int64_t id) {
    return by_id<Room>(conn, kSelectRoom, id, code::kRoomNotFound, msg::kRoomNotFound);
}

// A missing row is reported as not found, an existing archived one as archived.
CmdResult<Room> ensure_room_active(sqlite3* conn, std::int64_t id) {
    auto room = get_room(conn, id);
    // The first test guards the access to the row: when the lookup failed, the condition is false
    // and its error is returned unchanged below.
    if (room && room->archived_at) return std::unexpected(crm_error_new(code::kRoomArchived, msg::kRoomArchived));
    return room;
}

CmdResult<Instructor> get_instructor(sqlite3* conn, std::int64_t id) {
    return by_id<Instructor>(conn, kSelectInstructor, id, code::kInstructorNotFound, msg::kInstructorNotFound);
}

// Works like ensure_room_active: the lookup's own error passes through, and only a row that was
// found is tested for its archive time.
CmdResult<Instructor> ensure_instructor_active(sqlite3* conn, std::int64_t id) {
    auto instructor = get_instructor(conn, id);
    if (instructor && instructor->archived_at)
        return std::unexpected(crm_error_new(code::kInstructorArchived, msg::kInstructorArchived));
    return instructor;
}

CmdResult<Course> get_course(sqlite3* conn, std::int64_t id) {
    return by_id<Course>(conn, kSelectCourse, id, code::kCourseNotFound, msg::kCourseNotFound);
}

CmdResult<Course> ensure_course_active(sqlite3* conn, std::int64_t id) {
    auto course = get_course(conn, id);
    if (course && course->archived_at) return std::unexpected(crm_error_new(code::kCourseArchived, msg::kCourseArchived));
    return course;
}

// Archived rooms are included because a series or course may still name one, and its name has to
// be shown.
CmdResult<std::unordered_map<std::int64_t, std::string>> load_room_names(sqlite3* conn) {
    return names_of(conn, kRoomNames);
}

CmdResult<std::unordered_map<std::int64_t, std::string>> load_instructor_names(sqlite3* conn) {
    return names_of(conn, kInstructorNames);
}

// ---- input rules -----------------------------------------------------------------------

CmdResult<std::optional<std::string>> validate_color(const std::optional<std::string>& color) {
    // The test and the result both use the trimmed text, so " #a1B2c3 " is accepted and stored as
    // "#a1B2c3". No colour is a valid result and skips the format test.
    auto c = trimmed_or_none(color);
    if (c && !is_hex_color(*c)) return std::unexpected(err_invalid_input(fill(kBadColor, {*c})));
    return c;
}

CmdResult<NameAndColor> validate_room_input(const RoomInput& in) {
    // The capacity is optional for a room and tested only when given. As the first failure ends
    // the check, a room with both a bad capacity and a blank name is reported for its capacity.
    if (in.capacity && !places_in_range(*in.capacity)) return std::unexpected(err_invalid_input(kCapacityRange));
    auto name = checked_name(in.name);
    if (!name) return std::unexpected(std::move(name.error()));
    auto color = validate_color(in.color);
    if (!color) return std::unexpected(std::move(color.error()));
    return NameAndColor{std::move(*name), std::move(*color)};
}

CmdResult<NameAndColor> validate_instructor_input(const InstructorInput& in) {
    auto name = checked_name(in.name);
    if (!name) return std::unexpected(std::move(name.error()));
    auto color = validate_color(in.color);
    if (!color) return std::unexpected(std::move(color.error()));
    return NameAndColor{std::move(*name), std::move(*color)};
}

// The tests that need no query come first and the defaults last, and the first failure is the one
// reported. `current` is the stored course on an update and null on a create; it is only read, to
// learn which defaults the course already has.
CmdResult<NameAndColor> validate_course_input(sqlite3* conn, const CourseInput& in, const Course* current) {
    auto name = checked_name(in.name);
    if (!name) return std::unexpected(std::move(name.error()));
    auto color = validate_color(in.color);
    if (!color) return std::unexpected(std::move(color.error()));
    if (!places_in_range(in.default_capacity)) return std::unexpected(err_invalid_input(kPlacesRange));
    // 5 and 1440 are accepted, 4 and 1441 refused. The limits are also written out in
    // kDurationRange, so the two must change together.
    if (!in_range(in.default_duration_min, 5, 1440)) return std::unexpected(err_invalid_input(kDurationRange));
    const auto room = current ? current->default_room_id : std::nullopt;
    // The plain lookup serves a room that stays the same, the active one a room newly chosen; the
    // instructor below follows the same pattern.
    if (auto ok = check_default(conn, in.default_room_id, room, &get_room, &ensure_room_active); !ok)
        return std::unexpected(std::move(ok.error()));
    const auto instructor = current ? current->default_instructor_id : std::nullopt;
    if (auto ok = check_default(conn, in.default_instructor_id, instructor, &get_instructor, &ensure_instructor_active); !ok)
        return std::unexpected(std::move(ok.error()));
    return NameAndColor{std::move(*name), std::move(*color)};
}

// ---- rooms ---------------------------------------------------------------------------------

CmdResult<std::vector<Room>> crm_room_list(const Ctx& ctx, ListArg& arg) {
    return list_of<Room>(ctx.conn, kListRooms, arg.include_archived);
}

CmdResult<Room> crm_room_create(const Ctx& ctx, Input<RoomInput>& arg) {
    const RoomInput& in = arg.input;
    auto v = validate_room_input(in);
    if (!v) return std::unexpected(std::move(v.error()));
    // Name and colour are moved out of the checked result, which must not be read after this line.
    // The order of the values is that of the fields of RoomData.
    const RoomData data{std::move(v->name), in.capacity, std::move(v->color)};
    if (auto ok = write_entry(ctx.conn, kInsertRoom, data, archived_on_create(in.archived, ctx.now), ctx.now); !ok)
        return std::unexpected(std::move(ok.error()));
    // SQLite reports the id of the latest insert on this connection, so no other insert may come
    // between the write and this line.
    return get_room(ctx.conn, last_insert_rowid(ctx.conn));
}

CmdResult<Room> crm_room_update(const Ctx& ctx, IdInput<RoomInput>& arg) {
    const RoomInput& in = arg.input;
    // The stored row is read before the input is checked: an unknown id is reported as not found
    // even when the input is bad too, and the update needs the archive time already stored.
    auto stored = get_room(ctx.conn, arg.id);
    if (!stored) return stored;
    auto v = validate_room_input(in);
    if (!v) return std::unexpected(std::move(v.error()));
    const RoomData data{std::move(v->name), in.capacity, std::move(v->color)};
    if (auto ok = write_entry(ctx.conn, kUpdateRoom, data, archived_on_update(in.archived, stored->archived_at, ctx.now),
                              arg.id);
        !ok)
        return std::unexpected(std::move(ok.error()));
    return get_room(ctx.conn, arg.id);
}

CmdResult<void> crm_room_delete(const Ctx& ctx, Id& arg) {
    // A DELETE that matches no row is not an error in SQLite, so without this lookup an unknown id
    // would pass for a successful deletion.
    if (auto room = get_room(ctx.conn, arg.id); !room) return std::unexpected(std::move(room.error()));
    // The references are cleared before the room goes, so no course, series or exception is left
    // naming an id that no longer exists. The first failing step stops the loop and its error is
    // returned; this function opens no transaction of its own.
    for (const char* step : {kClearCourseRoom, kClearSeriesRoom, kClearExceptionRoom, kDeleteRoom})
        if (auto ok = Stmt(ctx.conn, step, arg.id).run(); !ok) return ok;
    return {};
}

// ---- instructors ---------------------------------------------------------------------------

CmdResult<std::vector<Instructor>> crm_instructor_list(const Ctx& ctx, ListArg& arg) {
    return list_of<Instructor>(ctx.conn, kListInstructors, arg.include_archived);
}

CmdResult<Instructor> crm_instructor_create(const Ctx& ctx, Input<InstructorInput>& arg) {
    const InstructorInput& in = arg.input;
    auto v = validate_instructor_input(in);
    if (!v) return std::unexpected(std::move(v.error()));
    // The phone is stored trimmed and may be empty; name and colour come from the checked result.
    const InstructorData data{std::move(v->name), std::string(trim_white_space(in.phone)), std::move(v->color)};
    if (auto ok = write_entry(ctx.conn, kInsertInstructor, data, archived_on_create(in.archived, ctx.now), ctx.now); !ok)
        return std::unexpected(std::move(ok.error()));
    return get_instructor(ctx.conn, last_insert_rowid(ctx.conn));
}

CmdResult<Instructor> crm_instructor_update(const Ctx& ctx, IdInput<InstructorInput>& arg) {
    const InstructorInput& in = arg.input;
    // Read first for the same two reasons as in crm_room_update: the not-found error takes
    // precedence, and an archive time already stored has to be kept.
    auto stored = get_instructor(ctx.conn, arg.id);
    if (!stored) return stored;
    auto v = validate_instructor_input(in);
    if (!v) return std::unexpected(std::move(v.error()));
    const InstructorData data{std::move(v->name), std::string(trim_white_space(in.phone)), std::move(v->color)};
    if (auto ok = write_entry(ctx.conn, kUpdateInstructor, data,
                              archived_on_update(in.archived, stored->archived_at, ctx.now), arg.id);
        !ok)
        return std::unexpected(std::move(ok.error()));
    return get_instructor(ctx.conn, arg.id);
}

CmdResult<void> crm_instructor_delete(const Ctx& ctx, Id& arg) {
    if (auto instructor = get_instructor(ctx.conn, arg.id); !instructor)
        return std::unexpected(std::move(instructor.error()));
    // Same order as for a room: the three kinds of reference first, the instructor last.
    for (const char* step : {kClearCourseInstructor, kClearSeriesInstructor, kClearExceptionInstructor, kDeleteInstructor})
        if (auto ok = Stmt(ctx.conn, step, arg.id).run(); !ok) return ok;
    return {};
}

// ---- courses -------------------------------------------------------------------------------

CmdResult<Course> crm_course_create(const Ctx& ctx, Input<CourseInput>& arg) {
    const CourseInput& in = arg.input;
    // Without a stored course there are no defaults to keep, so a room or instructor named here
    // must be active.
    auto v = validate_course_input(ctx.conn, in, nullptr);
    if (!v) return std::unexpected(std::move(v.error()));
    const CourseData data = course_data(in, std::move(*v));
    if (auto ok = write_entry(ctx.conn, kInsertCourse, data, archived_on_create(in.archived, ctx.now), ctx.now); !ok)
        return std::unexpected(std::move(ok.error()));
    return get_course(ctx.conn, last_insert_rowid(ctx.conn));
}

CmdResult<Course> crm_course_update(const Ctx& ctx, IdInput<CourseInput>& arg) {
    const CourseInput& in = arg.input;
    auto stored = get_course(ctx.conn, arg.id);
    if (!stored) return stored;
    // The stored course is passed so that its present defaults are accepted even if they have been
    // archived since; otherwise such a course could not be renamed without also changing its room
    // or instructor.
    auto v = validate_course_input(ctx.conn, in, &*stored);
    if (!v) return std::unexpected(std::move(v.error()));
    const CourseData data = course_data(in, std::move(*v));
    if (auto ok = write_entry(ctx.conn, kUpdateCourse, data, archived_on_update(in.archived, stored->archived_at, ctx.now),
                              arg.id);
        !ok)
        return std::unexpected(std::move(ok.error()));
    return get_course(ctx.conn, arg.id);
}

}  // namespace vt::crm

namespace vt::crm {

// ---- course list and deletion -----------------------------------------------------------

CmdResult<std::vector<CourseListItem>> crm_course_list(const Ctx& ctx, ListArg& arg) {
    // Courses, names and series are each loaded once and joined in memory, instead of running
    // further queries for each course. A failure in one of the loads fails the whole list.
    auto courses = list_of<Course>(ctx.conn, kListCourses, arg.include_archived);
    if (!courses) return std::unexpected(std::move(courses.error()));
    auto rooms = load_room_names(ctx.conn);
    if (!rooms) return std::unexpected(std::move(rooms.error()));
    auto instructors = load_instructor_names(ctx.conn);
    if (!instructors) return std::unexpected(std::move(instructors.error()));
    auto series = load_all_series(ctx.conn);
    if (!series) return std::unexpected(std::move(series.error()));

    // Gives no name both when the series has no room or instructor and when its id is not in the
    // map.
    auto name_of = [](const std::unordered_map<std::int64_t, std::string>& names,
                      std::optional<std::int64_t> id) -> std::optional<std::string> {
        if (!id) return std::nullopt;
        auto it = names.find(*id);
        if (it == names.end()) return std::nullopt;
        return it->second;
    };
    std::unordered_map<std::int64_t, std::vector<CourseSchedule>> by_course;
    // The series are taken by reference and emptied as they go: once a schedule has been built
    // from one, its texts have been moved away and it must not be read again.
    for (Series& s : *series) {
        if (s.kind != kLessonKind || !s.course_id) continue;
        // A series whose rule cannot be built fails the whole list with that error rather than
        // being left out.
        auto rule = series_recurrence(s);
        if (!rule) return std::unexpected(std::move(rule.error()));
        // Asks for at most one occurrence, since it only matters whether there is one. With today
        // as day 20000 the window runs to day 20366; a series that ended before today or starts
        // after the window is left out.
        if (expand_recurrence(*rule, ctx.today, ctx.today + kScheduleDays, 1).empty()) continue;
        by_course[*s.course_id].push_back(CourseSchedule{
            s.id, std::move(s.freq), std::move(s.by_weekday), std::move(s.start_date), std::move(s.until_date),
            std::move(s.start_time), s.duration_min, s.room_id, name_of(*rooms, s.room_id), s.instructor_id,
            name_of(*instructors, s.instructor_id), s.capacity});
    }

    // Courses keep the order of the query, by name and then id.
    std::vector<CourseListItem> out;
    out.reserve(courses->size());
    for (Course& c : *courses) {
        // The course is moved into the item first, so from here on its id has to be read from the
        // item and not from `c`. A course without a running series stays in the list with no
        // schedules.
        CourseListItem item{std::move(c), {}};
        if (auto it = by_course.find(item.course.id); it != by_course.end()) {
            item.schedules = std::move(it->second);
            // An absent start time compares lower than a present one, and series starting at the
            // same time are ordered by id. Example: series 7 without a time, then series 3 and 5
            // sharing one, come out as 7, 3, 5.
            std::sort(item.schedules.begin(), item.schedules.end(), [](const CourseSchedule& a, const CourseSchedule& b) {
                return std::tie(a.start_time, a.series_id) < std::tie(b.start_time, b.series_id);
            });
        }
        out.push_back(std::move(item));
    }
    return out;
}

CmdResult<void> crm_course_delete(const Ctx& ctx, Id& arg) {
    // An unknown course is reported before anything is deleted.
    if (auto course = get_course(ctx.conn, arg.id); !course) return std::unexpected(std::move(course.error()));
    // The ids are collected into a list before the first deletion, so the loop does not walk a
    // query over the same rows it is removing.
    auto ids = Stmt(ctx.conn, kSeriesOfCourse, arg.id).all([](const SqlRow& r) { return r.column_int(0); });
    if (!ids) return std::unexpected(std::move(ids.error()));
    for (std::int64_t id : *ids) {
        // The bookings go while their series still exists, then the series itself; a failure
        // returns at once and leaves the course row in place.
        if (auto ok = Stmt(ctx.conn, kDeleteSeriesBookings, id).run(); !ok) return ok;
        if (auto ok = delete_series_rows(ctx.conn, id); !ok) return ok;
    }
    // The course goes last because its id is what finds the series above.
    return Stmt(ctx.conn, kDeleteCourse, arg.id).run();
}

}  // namespace vt::crm
