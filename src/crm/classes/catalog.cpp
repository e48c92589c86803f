#include "crm/classes/catalog.h"

#include "common/text.h"
#include "crm/agenda/series.h"
#include "crm/agenda/statements.h"
#include "crm/dispatch/table.h"
#include "crm/errors.h"
#include "crm/sql.h"
#include "crm/time.h"
#include "crm/unicode_text.h"

namespace vt::crm {

namespace {

namespace sql = statements;

// The column lists of the row readers below; every query that answers whole
// rows selects exactly these.
#define VT_ROOM_COLUMNS "id, name, capacity, color, archived_at, created_at"
#define VT_INSTRUCTOR_COLUMNS "id, name, phone, color, archived_at, created_at"
#define VT_COURSE_COLUMNS                                                                                   \
    "id, name, description, color, default_capacity, default_duration_min, default_room_id, "              \
    "default_instructor_id, archived_at, created_at"

constexpr const char* kSelectRoom = "SELECT " VT_ROOM_COLUMNS " FROM crm_rooms WHERE id = ?1";
constexpr const char* kListRooms =
    "SELECT " VT_ROOM_COLUMNS " FROM crm_rooms WHERE ?1 OR archived_at IS NULL ORDER BY name COLLATE NOCASE, id";
constexpr const char* kRoomNames = "SELECT id, name FROM crm_rooms";
constexpr const char* kInsertRoom =
    "INSERT INTO crm_rooms (name, capacity, color, archived_at, created_at) VALUES (?1, ?2, ?3, ?4, ?5)";
constexpr const char* kUpdateRoom = "UPDATE crm_rooms SET name = ?1, capacity = ?2, color = ?3, archived_at = ?4 WHERE id = ?5";
constexpr const char* kClearCourseRoom = "UPDATE crm_courses SET default_room_id = NULL WHERE default_room_id = ?1";
constexpr const char* kClearSeriesRoom = "UPDATE agenda_series SET room_id = NULL WHERE room_id = ?1";
constexpr const char* kClearExceptionRoom = "UPDATE agenda_exceptions SET room_id = NULL WHERE room_id = ?1";
constexpr const char* kDeleteRoom = "DELETE FROM crm_rooms WHERE id = ?1";

constexpr const char* kSelectInstructor = "SELECT " VT_INSTRUCTOR_COLUMNS " FROM crm_instructors WHERE id = ?1";
constexpr const char* kListInstructors = "SELECT " VT_INSTRUCTOR_COLUMNS
                                         " FROM crm_instructors WHERE ?1 OR archived_at IS NULL ORDER BY name COLLATE "
                                         "NOCASE, id";
constexpr const char* kInstructorNames = "SELECT id, name FROM crm_instructors";
constexpr const char* kInsertInstructor =
    "INSERT INTO crm_instructors (name, phone, color, archived_at, created_at) VALUES (?1, ?2, ?3, ?4, ?5)";
constexpr const char* kUpdateInstructor =
    "UPDATE crm_instructors SET name = ?1, phone = ?2, color = ?3, archived_at = ?4 WHERE id = ?5";
constexpr const char* kClearCourseInstructor =
    "UPDATE crm_courses SET default_instructor_id = NULL WHERE default_instructor_id = ?1";
constexpr const char* kClearSeriesInstructor = "UPDATE agenda_series SET instructor_id = NULL WHERE instructor_id = ?1";
constexpr const char* kClearExceptionInstructor =
    "UPDATE agenda_exceptions SET instructor_id = NULL WHERE instructor_id = ?1";
constexpr const char* kDeleteInstructor = "DELETE FROM crm_instructors WHERE id = ?1";

constexpr const char* kSelectCourse = "SELECT " VT_COURSE_COLUMNS " FROM crm_courses WHERE id = ?1";
constexpr const char* kInsertCourse =
    "INSERT INTO crm_courses (name, description, color, default_capacity, default_duration_min, default_room_id, "
    "default_instructor_id, archived_at, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)";
constexpr const char* kUpdateCourse =
    "UPDATE crm_courses SET name = ?1, description = ?2, color = ?3, default_capacity = ?4, default_duration_min = ?5, "
    "default_room_id = ?6, default_instructor_id = ?7, archived_at = ?8 WHERE id = ?9";

constexpr const char* kCapacityRange = "capienza fuori dai limiti (1-999)";
constexpr const char* kNameRequired = "il nome e' obbligatorio";
constexpr const char* kBadColor = "colore non valido: {}";
constexpr const char* kPlacesRange = "posti fuori dai limiti (1-999)";
constexpr const char* kDurationRange = "durata fuori dai limiti (5-1440 minuti)";

#undef VT_ROOM_COLUMNS
#undef VT_INSTRUCTOR_COLUMNS
#undef VT_COURSE_COLUMNS

Room room_from_row(const Stmt& st) {
    return Room{st.column_int(0), st.column_text(1), st.column_opt_int(2), st.column_opt_text(3), st.column_opt_text(4),
                st.column_text(5)};
}

Instructor instructor_from_row(const Stmt& st) {
    return Instructor{st.column_int(0),      st.column_text(1),      st.column_text(2),
                      st.column_opt_text(3), st.column_opt_text(4), st.column_text(5)};
}

Course course_from_row(const Stmt& st) {
    return Course{st.column_int(0),     st.column_text(1),     st.column_text(2),     st.column_opt_text(3),
                  st.column_int(4),     st.column_int(5),      st.column_opt_int(6),  st.column_opt_int(7),
                  st.column_opt_text(8), st.column_text(9)};
}

// One row by id, or the not-found error.
template <class T>
CmdResult<T> by_id(sqlite3* conn, const char* sql, T (*read)(const Stmt&), std::int64_t id, const char* code,
                   const char* message) {
    auto row = sql::one(conn, sql, read, id);
    if (!row) return std::unexpected(std::move(row.error()));
    if (!*row) return std::unexpected(crm_error_new(code, message));
    return std::move(**row);
}

template <class T>
CmdResult<std::vector<T>> list_of(sqlite3* conn, const char* sql, T (*read)(const Stmt&), bool include_archived) {
    std::vector<T> out;
    auto ok = sql::each(conn, sql, [&](const Stmt& st) { out.push_back(read(st)); },
                        static_cast<std::int64_t>(include_archived));
    if (!ok) return std::unexpected(std::move(ok.error()));
    return out;
}

CmdResult<std::unordered_map<std::int64_t, std::string>> names_of(sqlite3* conn, const char* sql) {
    std::unordered_map<std::int64_t, std::string> out;
    auto ok = sql::each(conn, sql, [&](const Stmt& st) { out.emplace(st.column_int(0), st.column_text(1)); });
    if (!ok) return std::unexpected(std::move(ok.error()));
    return out;
}

// The archive time a create writes.
std::optional<std::string> archived_on_create(bool archived, std::string_view now) {
    if (!archived) return std::nullopt;
    return std::string(now);
}

// The archive time an update writes: archiving twice keeps the first time.
std::optional<std::string> archived_on_update(bool archived, const std::optional<std::string>& stored,
                                              std::string_view now) {
    if (!archived) return std::nullopt;
    return stored ? stored : std::optional<std::string>(std::string(now));
}

CmdResult<std::string> checked_name(const std::string& name) {
    const std::string_view t = trim_white_space(name);
    if (t.empty()) return std::unexpected(err_invalid_input(kNameRequired));
    return std::string(t);
}

bool in_range(std::int64_t v, std::int64_t lo, std::int64_t hi) { return v >= lo && v <= hi; }

// A default room (instructor) of a course: the one it already has only has
// to exist.
template <class Get, class Active>
CmdResult<void> check_default(sqlite3* conn, std::optional<std::int64_t> chosen, std::optional<std::int64_t> current,
                              Get get, Active active) {
    if (!chosen) return {};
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
    return by_id(conn, kSelectRoom, &room_from_row, id, code::kRoomNotFound, msg::kRoomNotFound);
}

CmdResult<Room> ensure_room_active(sqlite3* conn, std::int64_t id) {
    auto room = get_room(conn, id);
    if (room && room->archived_at) return std::unexpected(crm_error_new(code::kRoomArchived, msg::kRoomArchived));
    return room;
}

CmdResult<Instructor> get_instructor(sqlite3* conn, std::int64_t id) {
    return by_id(conn, kSelectInstructor, &instructor_from_row, id, code::kInstructorNotFound, msg::kInstructorNotFound);
}

CmdResult<Instructor> ensure_instructor_active(sqlite3* conn, std::int64_t id) {
    auto instructor = get_instructor(conn, id);
    if (instructor && instructor->archived_at)
        return std::unexpected(crm_error_new(code::kInstructorArchived, msg::kInstructorArchived));
    return instructor;
}

CmdResult<Course> get_course(sqlite3* conn, std::int64_t id) {
    return by_id(conn, kSelectCourse, &course_from_row, id, code::kCourseNotFound, msg::kCourseNotFound);
}

CmdResult<Course> ensure_course_active(sqlite3* conn, std::int64_t id) {
    auto course = get_course(conn, id);
    if (course && course->archived_at) return std::unexpected(crm_error_new(code::kCourseArchived, msg::kCourseArchived));
    return course;
}

CmdResult<std::unordered_map<std::int64_t, std::string>> load_room_names(sqlite3* conn) {
    return names_of(conn, kRoomNames);
}

CmdResult<std::unordered_map<std::int64_t, std::string>> load_instructor_names(sqlite3* conn) {
    return names_of(conn, kInstructorNames);
}

// ---- input rules -----------------------------------------------------------------------

CmdResult<std::optional<std::string>> validate_color(const std::optional<std::string>& color) {
    auto c = trimmed_or_none(color);
    if (c && !is_hex_color(*c)) return std::unexpected(err_invalid_input(fill(kBadColor, {*c})));
    return c;
}

CmdResult<NameAndColor> validate_room_input(const RoomInput& in) {
    if (in.capacity && !in_range(*in.capacity, 1, 999)) return std::unexpected(err_invalid_input(kCapacityRange));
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

CmdResult<NameAndColor> validate_course_input(sqlite3* conn, const CourseInput& in, const Course* current) {
    auto name = checked_name(in.name);
    if (!name) return std::unexpected(std::move(name.error()));
    auto color = validate_color(in.color);
    if (!color) return std::unexpected(std::move(color.error()));
    if (!in_range(in.default_capacity, 1, 999)) return std::unexpected(err_invalid_input(kPlacesRange));
    if (!in_range(in.default_duration_min, 5, 1440)) return std::unexpected(err_invalid_input(kDurationRange));
    const auto room = current ? current->default_room_id : std::nullopt;
    if (auto ok = check_default(conn, in.default_room_id, room, &get_room, &ensure_room_active); !ok)
        return std::unexpected(std::move(ok.error()));
    const auto instructor = current ? current->default_instructor_id : std::nullopt;
    if (auto ok = check_default(conn, in.default_instructor_id, instructor, &get_instructor, &ensure_instructor_active); !ok)
        return std::unexpected(std::move(ok.error()));
    return NameAndColor{std::move(*name), std::move(*color)};
}

// ---- rooms ---------------------------------------------------------------------------------

CmdResult<std::vector<Room>> crm_room_list(const Ctx& ctx, ListArg& arg) {
    return list_of(ctx.conn, kListRooms, &room_from_row, arg.include_archived);
}

CmdResult<Room> crm_room_create(const Ctx& ctx, Input<RoomInput>& arg) {
    const RoomInput& in = arg.input;
    auto v = validate_room_input(in);
    if (!v) return std::unexpected(std::move(v.error()));
    if (auto ok = sql::run(ctx.conn, kInsertRoom, v->name, in.capacity, v->color, archived_on_create(in.archived, ctx.now),
                           ctx.now);
        !ok)
        return std::unexpected(std::move(ok.error()));
    return get_room(ctx.conn, last_insert_rowid(ctx.conn));
}

CmdResult<Room> crm_room_update(const Ctx& ctx, IdInput<RoomInput>& arg) {
    const RoomInput& in = arg.input;
    auto stored = get_room(ctx.conn, arg.id);
    if (!stored) return stored;
    auto v = validate_room_input(in);
    if (!v) return std::unexpected(std::move(v.error()));
    if (auto ok = sql::run(ctx.conn, kUpdateRoom, v->name, in.capacity, v->color,
                           archived_on_update(in.archived, stored->archived_at, ctx.now), arg.id);
        !ok)
        return std::unexpected(std::move(ok.error()));
    return get_room(ctx.conn, arg.id);
}

CmdResult<void> crm_room_delete(const Ctx& ctx, Id& arg) {
    if (auto room = get_room(ctx.conn, arg.id); !room) return std::unexpected(std::move(room.error()));
    for (const char* step : {kClearCourseRoom, kClearSeriesRoom, kClearExceptionRoom, kDeleteRoom})
        if (auto ok = sql::run(ctx.conn, step, arg.id); !ok) return ok;
    return {};
}

// ---- instructors ---------------------------------------------------------------------------

CmdResult<std::vector<Instructor>> crm_instructor_list(const Ctx& ctx, ListArg& arg) {
    return list_of(ctx.conn, kListInstructors, &instructor_from_row, arg.include_archived);
}

CmdResult<Instructor> crm_instructor_create(const Ctx& ctx, Input<InstructorInput>& arg) {
    const InstructorInput& in = arg.input;
    auto v = validate_instructor_input(in);
    if (!v) return std::unexpected(std::move(v.error()));
    const std::string phone(trim_white_space(in.phone));
    if (auto ok = sql::run(ctx.conn, kInsertInstructor, v->name, phone, v->color,
                           archived_on_create(in.archived, ctx.now), ctx.now);
        !ok)
        return std::unexpected(std::move(ok.error()));
    return get_instructor(ctx.conn, last_insert_rowid(ctx.conn));
}

CmdResult<Instructor> crm_instructor_update(const Ctx& ctx, IdInput<InstructorInput>& arg) {
    const InstructorInput& in = arg.input;
    auto stored = get_instructor(ctx.conn, arg.id);
    if (!stored) return stored;
    auto v = validate_instructor_input(in);
    if (!v) return std::unexpected(std::move(v.error()));
    const std::string phone(trim_white_space(in.phone));
    if (auto ok = sql::run(ctx.conn, kUpdateInstructor, v->name, phone, v->color,
                           archived_on_update(in.archived, stored->archived_at, ctx.now), arg.id);
        !ok)
        return std::unexpected(std::move(ok.error()));
    return get_instructor(ctx.conn, arg.id);
}

CmdResult<void> crm_instructor_delete(const Ctx& ctx, Id& arg) {
    if (auto instructor = get_instructor(ctx.conn, arg.id); !instructor)
        return std::unexpected(std::move(instructor.error()));
    for (const char* step : {kClearCourseInstructor, kClearSeriesInstructor, kClearExceptionInstructor, kDeleteInstructor})
        if (auto ok = sql::run(ctx.conn, step, arg.id); !ok) return ok;
    return {};
}

// ---- courses -------------------------------------------------------------------------------

CmdResult<Course> crm_course_create(const Ctx& ctx, Input<CourseInput>& arg) {
    const CourseInput& in = arg.input;
    auto v = validate_course_input(ctx.conn, in, nullptr);
    if (!v) return std::unexpected(std::move(v.error()));
    const std::string description(trim_white_space(in.description));
    if (auto ok = sql::run(ctx.conn, kInsertCourse, v->name, description, v->color, in.default_capacity,
                           in.default_duration_min, in.default_room_id, in.default_instructor_id,
                           archived_on_create(in.archived, ctx.now), ctx.now);
        !ok)
        return std::unexpected(std::move(ok.error()));
    return get_course(ctx.conn, last_insert_rowid(ctx.conn));
}

CmdResult<Course> crm_course_update(const Ctx& ctx, IdInput<CourseInput>& arg) {
    const CourseInput& in = arg.input;
    auto stored = get_course(ctx.conn, arg.id);
    if (!stored) return stored;
    auto v = validate_course_input(ctx.conn, in, &*stored);
    if (!v) return std::unexpected(std::move(v.error()));
    const std::string description(trim_white_space(in.description));
    if (auto ok = sql::run(ctx.conn, kUpdateCourse, v->name, description, v->color, in.default_capacity,
                           in.default_duration_min, in.default_room_id, in.default_instructor_id,
                           archived_on_update(in.archived, stored->archived_at, ctx.now), arg.id);
        !ok)
        return std::unexpected(std::move(ok.error()));
    return get_course(ctx.conn, arg.id);
}

}  // namespace vt::crm
