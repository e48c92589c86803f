// The class catalogue: rooms, instructors and courses. Their input rules,
// the lookups the series rules and the lessons use (an archived row stays
// readable where it is already named and is refused where it would be newly
// chosen), the name maps of the lesson views, and the handlers that list,
// create, change and delete rooms, instructors and courses, and the course
// list with the lesson series still running. Deleting a room or an
// instructor first clears it from every course, series and moved lesson
// that names it; deleting a course takes its series and their bookings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/app_error.h"
#include "crm/args.h"
#include "crm/classes/records.h"

struct sqlite3;

namespace vt::crm {

struct Ctx;

// ---- lookups ---------------------------------------------------------------------

// The row, archived or not; {"crm/room-not-found", "sala inesistente"}.
CmdResult<Room> get_room(sqlite3* conn, std::int64_t id);
// The row when it is not archived; then {"crm/room-archived", "la sala e' archiviata"}.
CmdResult<Room> ensure_room_active(sqlite3* conn, std::int64_t id);
// {"crm/instructor-not-found", "istruttore inesistente"}, {"crm/instructor-archived", ...}.
CmdResult<Instructor> get_instructor(sqlite3* conn, std::int64_t id);
CmdResult<Instructor> ensure_instructor_active(sqlite3* conn, std::int64_t id);
// {"crm/course-not-found", "corso inesistente"}, {"crm/course-archived", "il corso e' archiviato"}.
CmdResult<Course> get_course(sqlite3* conn, std::int64_t id);
CmdResult<Course> ensure_course_active(sqlite3* conn, std::int64_t id);

// Id -> name of every room (instructor), archived ones included.
CmdResult<std::unordered_map<std::int64_t, std::string>> load_room_names(sqlite3* conn);
CmdResult<std::unordered_map<std::int64_t, std::string>> load_instructor_names(sqlite3* conn);

// ---- input rules -----------------------------------------------------------------------

// Absent, empty or blank: no colour; otherwise trimmed and "#" with six
// hexadecimal digits, case kept, or "colore non valido: <trimmed>".
CmdResult<std::optional<std::string>> validate_color(const std::optional<std::string>& color);

struct NameAndColor {
    std::string name;
    std::optional<std::string> color;
};

// Capacity 1..999 when given ("capienza fuori dai limiti (1-999)"), then the
// name ("il nome e' obbligatorio"), then the colour.
CmdResult<NameAndColor> validate_room_input(const RoomInput& in);

// The name, then the colour (the phone is only trimmed).
CmdResult<NameAndColor> validate_instructor_input(const InstructorInput& in);

// Name, colour, places 1..999, length 5..1440 minutes, then the default room
// and instructor: the ones `current` already has only have to exist, any
// other must also be active.
CmdResult<NameAndColor> validate_course_input(sqlite3* conn, const CourseInput& in, const Course* current);

// ---- handlers ----------------------------------------------------------------------------

CmdResult<std::vector<Room>> crm_room_list(const Ctx& ctx, ListArg& arg);
CmdResult<Room> crm_room_create(const Ctx& ctx, Input<RoomInput>& arg);
CmdResult<Room> crm_room_update(const Ctx& ctx, IdInput<RoomInput>& arg);
CmdResult<void> crm_room_delete(const Ctx& ctx, Id& arg);

CmdResult<std::vector<Instructor>> crm_instructor_list(const Ctx& ctx, ListArg& arg);
CmdResult<Instructor> crm_instructor_create(const Ctx& ctx, Input<InstructorInput>& arg);
CmdResult<Instructor> crm_instructor_update(const Ctx& ctx, IdInput<InstructorInput>& arg);
CmdResult<void> crm_instructor_delete(const Ctx& ctx, Id& arg);

CmdResult<Course> crm_course_create(const Ctx& ctx, Input<CourseInput>& arg);
CmdResult<Course> crm_course_update(const Ctx& ctx, IdInput<CourseInput>& arg);

// The courses (archived ones on request) by name, each with its lesson
// series that have an occurrence from today to today + 366 days, by start
// time (none first), then id.
CmdResult<std::vector<CourseListItem>> crm_course_list(const Ctx& ctx, ListArg& arg);
// The course with every series of it, their exceptions and all their
// bookings; nobody is promoted.
CmdResult<void> crm_course_delete(const Ctx& ctx, Id& arg);

}  // namespace vt::crm
