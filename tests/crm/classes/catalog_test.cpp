// Rooms, instructors and courses through the crm command: their input rules
// in order with every refusal, trimming and colours, archiving (the first
// time kept) and restoring, the lists and their order, deletion that clears
// every reference, and the default room and instructor of a course, refused
// only where they are newly chosen.
#include "crm/agenda/agenda_fixture.h"
#include "crm/classes/catalog.h"

namespace vt::test::crm {
namespace {

using namespace vt::crm;

using Catalog = AgendaArea;

// The input refusals here share one code, so the message alone tells which rule answered.
// Comparing the whole AppError pins both.
AppError input(const char* message) { return {"crm/invalid-input", message}; }

// The extra fields are laid over the name, so an extra "name" would win. Instructors use it too,
// as their input also takes a name, a colour and the archived flag.
json room_input(json name, json extra = json::object()) {
    json in = {{"name", std::move(name)}};
    for (auto it = extra.begin(); it != extra.end(); ++it) in[it.key()] = it.value();
    return in;
}

// Holds no description, colour, room or instructor. Used on its own in an update, it therefore
// clears the course's default room and restores an archived course.
json course_input(std::int64_t capacity = 12, std::int64_t minutes = 60) {
    return {{"name", "Pilates"}, {"defaultCapacity", capacity}, {"defaultDurationMin", minutes}};
}

// The rows with two faults fix the order of the rules. An empty name with capacity 0 is refused
// for the capacity, and a blank name with a bad colour for the name, so a room is checked for
// capacity, then name, then colour. The colour message quotes the trimmed text: " #abc " is
// reported as #abc.
TEST_F(Catalog, RoomRulesAndStoredForms) {
    const std::pair<json, AppError> refusals[] = {
        {room_input("", {{"capacity", 0}}), input("capienza fuori dai limiti (1-999)")},  // capacity first
        {room_input("Sala", {{"capacity", -1}}), input("capienza fuori dai limiti (1-999)")},
        {room_input("Sala", {{"capacity", 1000}}), input("capienza fuori dai limiti (1-999)")},
        {room_input(" \u00A0 ", {{"color", "bad"}}), input("il nome e' obbligatorio")},
        {room_input("Sala", {{"color", " #abc "}}), input("colore non valido: #abc")},
        {room_input("Sala", {{"color", "red"}}), input("colore non valido: red")},
        {json::object(), input("argomenti non validi: missing field `name`")},
        {room_input("Sala", {{"capacity", 2.5}}), input("argomenti non validi: invalid type: floating point `2.5`, expected i64")},
    };
    // All rows share this one statement, so the dumped input is what names the row that failed.
    for (const auto& [in, expected] : refusals) EXPECT_EQ(fails("crm_room_create", {{"input", in}}), expected) << in.dump();
    // No refusal may leave a row behind; the id 1 expected just below counts on an empty table
    // too.
    EXPECT_EQ(count("crm_rooms"), 0);

    // Capacity 1 is the lowest one accepted. Trimming also takes the wide space U+3000, and the
    // colour keeps its mixed letter case.
    json a = ok("crm_room_create", {{"input", room_input(" Sala A\u3000", {{"capacity", 1}, {"color", " #A1b2C3 "}})}});
    EXPECT_EQ(a, (json{{"id", 1}, {"name", "Sala A"}, {"capacity", 1}, {"color", "#A1b2C3"}, {"archivedAt", nullptr},
                       {"createdAt", kNow}}));
    // A second room may bear the same name. 999 is the highest capacity, a colour of blanks is
    // stored as none, and a room can be created already archived, stamped with the current time.
    json b = ok("crm_room_create", {{"input", room_input("Sala A", {{"capacity", 999}, {"color", "  "}, {"archived", true}})}});
    EXPECT_EQ(b["color"], nullptr);
    EXPECT_EQ(b["archivedAt"], kNow);
    // An explicit null capacity is accepted and means no capacity, unlike the instructor's phone,
    // where null is refused.
    json c = ok("crm_room_create", {{"input", room_input("Sala C", {{"capacity", nullptr}})}});
    EXPECT_EQ(c["capacity"], nullptr);
    // quote() turns an SQL NULL into the text NULL. Without it the concatenation itself would be
    // NULL, and an empty string could not be told from a missing value.
    EXPECT_EQ(one("SELECT quote(capacity) || quote(color) FROM crm_rooms WHERE id = 3"), "NULLNULL");
}

// An instructor's phone is text that is never null: left out it becomes an empty string, and an
// explicit null is refused while the arguments are read, before the name and colour rules count.
TEST_F(Catalog, InstructorRulesAndStoredForms) {
    const std::pair<json, AppError> refusals[] = {
        {room_input("", {{"color", "#abc"}}), input("il nome e' obbligatorio")},  // the name first
        {room_input("Marco", {{"color", "#12345g"}}), input("colore non valido: #12345g")},
        {room_input("Marco", {{"phone", nullptr}}), input("argomenti non validi: invalid type: null, expected a string")},
    };
    for (const auto& [in, expected] : refusals) EXPECT_EQ(fails("crm_instructor_create", {{"input", in}}), expected) << in.dump();

    // Only the ends are trimmed; the blank inside "333 1" stays.
    json m = ok("crm_instructor_create", {{"input", room_input(" Marco ", {{"phone", " 333 1 "}, {"color", "#abcdef"}})}});
    EXPECT_EQ(m, (json{{"id", 1}, {"name", "Marco"}, {"phone", "333 1"}, {"color", "#abcdef"}, {"archivedAt", nullptr},
                       {"createdAt", kNow}}));
    EXPECT_EQ(ok("crm_instructor_create", {{"input", room_input("Lia")}})["phone"], "");
    // The two quotes show an empty string in the column itself, not a NULL that the answer turned
    // into "".
    EXPECT_EQ(one("SELECT quote(phone) FROM crm_instructors WHERE id = 2"), "''");
}

// An update replaces the whole record: a field left out is cleared, not kept. That holds for the
// archived flag as well, so an update that does not mention it restores the row, and several steps
// below depend on this.
TEST_F(Catalog, UpdatesArchiveAndRestore) {
    const std::int64_t r = room("Sala A");
    const std::int64_t i = instructor("Marco");
    // A missing id answers before the input is looked at.
    EXPECT_EQ(fails("crm_room_update", {{"id", 99}, {"input", room_input("", {{"capacity", 0}})}}),
              (AppError{"crm/room-not-found", "sala inesistente"}));
    EXPECT_EQ(fails("crm_instructor_update", {{"id", 99}, {"input", room_input("")}}),
              (AppError{"crm/instructor-not-found", "istruttore inesistente"}));
    EXPECT_EQ(fails("crm_room_update", {{"id", r}, {"input", room_input("Sala", {{"capacity", 0}})}}),
              input("capienza fuori dai limiti (1-999)"));

    // Archiving keeps the first time; restoring clears it; absent fields clear.
    sql("UPDATE crm_rooms SET archived_at = '2024-01-01T00:00:00Z', color = '#000000', capacity = 5 WHERE id = " +
        std::to_string(r));
    // The time planted by SQL differs from kNow, so a fresh stamp would show. The planted colour
    // and capacity are there to be seen cleared.
    json again = ok("crm_room_update", {{"id", r}, {"input", room_input(" Sala B ", {{"archived", true}})}});
    EXPECT_EQ(again["archivedAt"], "2024-01-01T00:00:00Z");
    EXPECT_EQ(again["name"], "Sala B");
    EXPECT_EQ(again["color"], nullptr);
    EXPECT_EQ(again["capacity"], nullptr);
    EXPECT_EQ(ok("crm_room_update", {{"id", r}, {"input", room_input("Sala B")}})["archivedAt"], nullptr);
    // The restore just before dropped the first time, so archiving again counts as new and takes
    // the current time.
    EXPECT_EQ(ok("crm_room_update", {{"id", r}, {"input", room_input("Sala B", {{"archived", true}})}})["archivedAt"], kNow);

    json m = ok("crm_instructor_update", {{"id", i}, {"input", room_input("Marco R.", {{"archived", true}, {"phone", " 1 "}})}});
    EXPECT_EQ(m["archivedAt"], kNow);
    EXPECT_EQ(m["phone"], "1");
    // This also restores Marco, as the flag is left out. That is why he is archived once more
    // before the check for an active instructor.
    EXPECT_EQ(ok("crm_instructor_update", {{"id", i}, {"input", room_input("Marco")}})["phone"], "");

    // Lookups: archived rows are found, and refused as active ones.
    EXPECT_TRUE(get_room(conn(), r));
    EXPECT_EQ(ensure_room_active(conn(), r).error(), (AppError{"crm/room-archived", "la sala e' archiviata"}));
    ok("crm_instructor_update", {{"id", i}, {"input", room_input("Marco", {{"archived", true}})}});
    EXPECT_EQ(ensure_instructor_active(conn(), i).error(), (AppError{"crm/instructor-archived", "l'istruttore e' archiviato"}));
    EXPECT_EQ(get_instructor(conn(), 99).error().code, "crm/instructor-not-found");
    auto names = load_room_names(conn());
    // An assertion, because the next line dereferences the result and must not run on an error.
    ASSERT_TRUE(names);
    EXPECT_EQ(names->at(r), "Sala B");  // archived ones too
}

// The ids follow the order of creation: b is 1, A is 2, the first a is 3, Archiviata is 4 and the
// last a is 5.
TEST_F(Catalog, ListsByNameWithoutCaseThenId) {
    room("b");
    room("A");
    room("a");
    room("Archiviata", true);
    room("a");
    // Joins name and id without a gap, so "a3 a5" shows two rooms of the same name in the order of
    // their ids.
    auto names = [](const json& list) {
        std::string out;
        for (const auto& r : list) out += r["name"].get<std::string>() + std::to_string(r["id"].get<int>()) + " ";
        return out;
    };
    EXPECT_EQ(names(ok("crm_room_list", json::object())), "A2 a3 a5 b1 ");
    // This list proves that case is ignored: a plain byte order would put Archiviata4 before a3.
    // The command also takes a today that is no date, since the room list does not read it as one.
    EXPECT_EQ(names(ok("crm_room_list", {{"includeArchived", true}, {"today", "not even a date"}})), "A2 a3 a5 Archiviata4 b1 ");
    EXPECT_EQ(fails("crm_room_list", {{"includeArchived", "yes"}}).code, "crm/invalid-input");

    instructor("Zeno");
    instructor("alba", true);
    instructor("Bruno");
    EXPECT_EQ(names(ok("crm_instructor_list", json::object())), "Bruno3 Zeno1 ");
    // Here alba comes first; in byte order the small letter would put it after Zeno.
    EXPECT_EQ(names(ok("crm_instructor_list", {{"includeArchived", true}})), "alba2 Bruno3 Zeno1 ");
}

// One room and one instructor are referred to from three places: the defaults of a course, a
// lesson series and an exception of that series. Each deletion must empty its own column in all
// three and remove none of the rows.
TEST_F(Catalog, DeletionClearsEveryReferenceAndKeepsTheLessons) {
    const std::int64_t r = room("Sala A");
    const std::int64_t i = instructor("Marco");
    // A room nobody refers to, which must survive and so shows that the deletion is limited to the
    // given id.
    const std::int64_t other_room = room("Sala B");
    const json c = ok("crm_course_create",
                      {{"input", with(with(course_input(), "defaultRoomId", r), "defaultInstructorId", i)}});
    const std::int64_t course_id = c["id"].get<std::int64_t>();
    const std::int64_t s = series_id(with(with(lesson(course_id), "roomId", r), "instructorId", i));
    // A moved occurrence can carry a room and an instructor of its own, so clearing the series
    // alone would leave these ids pointing at deleted rows.
    sql("INSERT INTO agenda_exceptions (series_id, original_date, action, date, room_id, instructor_id) VALUES (" +
        std::to_string(s) + ", '2024-03-13', 'move', '2024-03-14', " + std::to_string(r) + ", " + std::to_string(i) + ")");
    const std::int64_t anna = member();
    sql("INSERT INTO crm_bookings (series_id, occurrence_date, member_id, status, created_at) VALUES (" + std::to_string(s) +
        ", '2024-03-11', " + std::to_string(anna) + ", 'booked', 'x')");

    // A successful deletion answers with JSON null.
    EXPECT_EQ(*run("crm_room_delete", {{"id", r}}), nullptr);
    EXPECT_EQ(one("SELECT quote(default_room_id) FROM crm_courses"), "NULL");
    EXPECT_EQ(one("SELECT quote(room_id) FROM agenda_series"), "NULL");
    EXPECT_EQ(one("SELECT quote(room_id) FROM agenda_exceptions"), "NULL");
    EXPECT_EQ(one("SELECT count(*) FROM crm_rooms"), "1");
    EXPECT_EQ(one("SELECT id FROM crm_rooms"), std::to_string(other_room));

    EXPECT_EQ(*run("crm_instructor_delete", {{"id", i}}), nullptr);
    EXPECT_EQ(one("SELECT quote(default_instructor_id) FROM crm_courses"), "NULL");
    EXPECT_EQ(one("SELECT quote(instructor_id) FROM agenda_series"), "NULL");
    EXPECT_EQ(one("SELECT quote(instructor_id) FROM agenda_exceptions"), "NULL");
    EXPECT_EQ(count("crm_instructors"), 0);
    // The lesson, its moved day and Anna's booking outlive both deletions; only the references are
    // gone.
    EXPECT_EQ(count("agenda_series"), 1);
    EXPECT_EQ(count("agenda_exceptions"), 1);
    EXPECT_EQ(count("crm_bookings"), 1);

    // A repeated deletion is refused, not passed over in silence.
    EXPECT_EQ(fails("crm_room_delete", {{"id", r}}), (AppError{"crm/room-not-found", "sala inesistente"}));
    EXPECT_EQ(fails("crm_instructor_delete", {{"id", i}}), (AppError{"crm/instructor-not-found", "istruttore inesistente"}));
}

// Clearing the references and deleting the room must succeed or fail as one. A course found
// without its room here would mean that the clearing had been committed apart from the deletion.
TEST_F(Catalog, ADeleteThatFailsHalfWayKeepsTheClearedReferences) {
    const std::int64_t r = room("Sala A");
    ok("crm_course_create", {{"input", with(course_input(), "defaultRoomId", r)}});
    // In SQLite, RAISE(ABORT) undoes only the statement that fired the trigger. Earlier updates of
    // the same transaction stay until the command rolls them back, which is just what this test
    // needs.
    sql("CREATE TEMP TRIGGER keep_rooms BEFORE DELETE ON crm_rooms BEGIN SELECT RAISE(ABORT, 'no'); END");
    EXPECT_EQ(fails("crm_room_delete", {{"id", r}}).code, "db/constraint");
    EXPECT_EQ(one("SELECT default_room_id FROM crm_courses"), std::to_string(r));
    sql("DROP TRIGGER keep_rooms");
}

// For a course the name comes first and the colour second, both before the capacity, whereas a
// room checks its capacity first. Then the duration is checked before the room is looked up, and
// the room before the instructor, as the rows with two faults show.
TEST_F(Catalog, CourseRulesInOrder) {
    const std::int64_t r = room("Sala A"), old_room = room("Vecchia", true);
    const std::int64_t i = instructor("Marco"), old_instructor = instructor("Gino", true);
    const json base = course_input();
    const std::pair<json, AppError> refusals[] = {
        {with(with(base, "name", " "), "defaultCapacity", 0), input("il nome e' obbligatorio")},  // the name first
        {with(with(base, "color", "#abc"), "defaultCapacity", 0), input("colore non valido: #abc")},
        {with(base, "defaultCapacity", 0), input("posti fuori dai limiti (1-999)")},
        {with(base, "defaultCapacity", 1000), input("posti fuori dai limiti (1-999)")},
        {with(with(base, "defaultDurationMin", 4), "defaultRoomId", 99), input("durata fuori dai limiti (5-1440 minuti)")},
        {with(base, "defaultDurationMin", 1441), input("durata fuori dai limiti (5-1440 minuti)")},
        {with(with(base, "defaultRoomId", 99), "defaultInstructorId", 99), {"crm/room-not-found", "sala inesistente"}},
        {with(base, "defaultRoomId", old_room), {"crm/room-archived", "la sala e' archiviata"}},
        {with(base, "defaultInstructorId", 99), {"crm/instructor-not-found", "istruttore inesistente"}},
        {with(base, "defaultInstructorId", old_instructor), {"crm/instructor-archived", "l'istruttore e' archiviato"}},
        {without(base, "defaultCapacity"), input("argomenti non validi: missing field `defaultCapacity`")},
    };
    for (const auto& [in, expected] : refusals) EXPECT_EQ(fails("crm_course_create", {{"input", in}}), expected) << in.dump();
    EXPECT_EQ(count("crm_courses"), 0);

    // The accepted ends of both ranges, next to the refused 0 and 1000 places and 4 and 1441
    // minutes above.
    for (auto [cap, minutes] : {std::pair{1, 5}, std::pair{999, 1440}})
        ok("crm_course_create", {{"input", course_input(cap, minutes)}});
    json c = ok("crm_course_create",
                {{"input", {{"name", " Yoga "}, {"description", " Dolce "}, {"color", " #FFaa00 "}, {"defaultCapacity", 8},
                            {"defaultDurationMin", 45}, {"defaultRoomId", r}, {"defaultInstructorId", i}}}});
    // The id is 3 because the two courses of the loop took 1 and 2 and the refused ones took none.
    EXPECT_EQ(c, (json{{"id", 3},
                       {"name", "Yoga"},
                       {"description", "Dolce"},
                       {"color", "#FFaa00"},
                       {"defaultCapacity", 8},
                       {"defaultDurationMin", 45},
                       {"defaultRoomId", r},
                       {"defaultInstructorId", i},
                       {"archivedAt", nullptr},
                       {"createdAt", kNow}}));
    EXPECT_EQ(ok("crm_course_create", {{"input", base}})["description"], "");
}

// A default room or instructor is checked for being archived only when it differs from the one the
// course holds. Otherwise archiving a room would block even a change of name on each course that
// uses it.
TEST_F(Catalog, CourseUpdatesKeepWhatTheCourseAlreadyUses) {
    const std::int64_t r = room("Sala A"), r2 = room("Sala B"), old_room = room("Vecchia", true);
    const std::int64_t i = instructor("Marco"), i2 = instructor("Lia");
    const json in = with(with(course_input(), "defaultRoomId", r), "defaultInstructorId", i);
    const std::int64_t id = ok("crm_course_create", {{"input", in}})["id"].get<std::int64_t>();
    // The series gets 7 places where the course has 12, so a course update that reached into its
    // series would be seen at the end.
    const std::int64_t s = series_id(with(with(lesson(id), "roomId", r), "capacity", 7));

    // As with rooms, the unknown id answers before the empty name.
    EXPECT_EQ(fails("crm_course_update", {{"id", 99}, {"input", with(in, "name", "")}}),
              (AppError{"crm/course-not-found", "corso inesistente"}));
    // Archiving leaves the course's references in place; only deletion clears them.
    ok("crm_room_update", {{"id", r}, {"input", room_input("Sala A", {{"archived", true}})}});
    ok("crm_instructor_update", {{"id", i}, {"input", room_input("Marco", {{"archived", true}})}});

    // Its own archived room and instructor stay; other archived ones are refused.
    json kept = ok("crm_course_update", {{"id", id}, {"input", with(in, "name", "Pilates 2")}});
    EXPECT_EQ(kept["defaultRoomId"], r);
    EXPECT_EQ(kept["defaultInstructorId"], i);
    EXPECT_EQ(fails("crm_course_update", {{"id", id}, {"input", with(in, "defaultRoomId", old_room)}}).code, "crm/room-archived");
    // The same input that the update accepted is refused here: a new course holds nothing yet, so
    // both choices are new. The instructor is archived as well, but the room answers first.
    EXPECT_EQ(fails("crm_course_create", {{"input", in}}).code, "crm/room-archived");
    EXPECT_EQ(fails("crm_course_update", {{"id", id}, {"input", with(in, "defaultRoomId", 99)}}).code, "crm/room-not-found");
    // Once the course has moved to r2 it no longer holds r, and r loses its exemption.
    json moved = ok("crm_course_update", {{"id", id}, {"input", with(with(in, "defaultRoomId", r2), "defaultInstructorId", i2)}});
    EXPECT_EQ(moved["defaultRoomId"], r2);
    // Back to the archived one: now newly chosen, refused.
    EXPECT_EQ(fails("crm_course_update", {{"id", id}, {"input", in}}).code, "crm/room-archived");

    // Absent optional fields clear; archiving keeps the first time.
    json cleared = ok("crm_course_update", {{"id", id}, {"input", with(course_input(20, 90), "archived", true)}});
    EXPECT_EQ(cleared["defaultRoomId"], nullptr);
    EXPECT_EQ(cleared["color"], nullptr);
    EXPECT_EQ(cleared["archivedAt"], kNow);
    sql("UPDATE crm_courses SET archived_at = '2024-01-01T00:00:00Z' WHERE id = " + std::to_string(id));
    EXPECT_EQ(ok("crm_course_update", {{"id", id}, {"input", with(course_input(), "archived", true)}})["archivedAt"],
              "2024-01-01T00:00:00Z");
    // The course is archived at this point, and the flag left out restores it.
    EXPECT_EQ(ok("crm_course_update", {{"id", id}, {"input", course_input()}})["archivedAt"], nullptr);

    // The course's lesson series keep their own values.
    EXPECT_EQ(one("SELECT title || ' ' || capacity || ' ' || room_id || ' ' || duration_min FROM agenda_series WHERE id = " +
                  std::to_string(s)),
              "Pilates 7 " + std::to_string(r) + " 60");
    // The capacity went from 12 to 20 and back to 12 with the last update, while the series kept
    // its 7.
    EXPECT_EQ(get_course(conn(), id)->default_capacity, 12);
    EXPECT_EQ(ensure_course_active(conn(), 99).error().code, "crm/course-not-found");
}

// Calls the colour rule directly, so no database fixture is needed. Blanks alone, the no-break
// space included, mean no colour and are not an error; the short form #abc is refused.
TEST(CrmCatalogColors, TrimmedKeptAsTypedOrRefused) {
    EXPECT_EQ(validate_color(std::nullopt).value(), std::nullopt);
    EXPECT_EQ(validate_color(std::string(" \u00A0")).value(), std::nullopt);
    EXPECT_EQ(validate_color(std::string(" #aBcDeF ")).value(), "#aBcDeF");
    EXPECT_EQ(validate_color(std::string("#abc")).error(), (AppError{"crm/invalid-input", "colore non valido: #abc"}));
    EXPECT_EQ(validate_color(std::string("blue")).error().message, "colore non valido: blue");
}

}  // namespace
}  // namespace vt::test::crm
