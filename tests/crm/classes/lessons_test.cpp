// Lessons through crm_lesson_get: the effective data after a move (the key
// keeps the planned date, the counts stay under it, past is judged on the
// new day), the slot's room, instructor and capacity with and without an
// override, the counts by status, the bookings in display order, and every
// refusal of a day that is no lesson.
#include "crm/classes/bookings_fixture.h"
#include "crm/classes/lessons.h"

namespace vt::test::crm {
namespace {

using namespace vt::crm;

using Lessons = BookingsArea;

json lesson_args(std::int64_t series, const char* date, const char* today = "2024-03-10") {
    return {{"seriesId", series}, {"occurrenceDate", date}, {"today", today}};
}

// "booked waiting toNotify".
std::string counts_of(const json& l) {
    return l["booked"].dump() + " " + l["waiting"].dump() + " " + l["toNotify"].dump();
}

TEST_F(Lessons, EffectiveDataOfPlainMovedAndMarkedLessons) {
    const std::int64_t r1 = room("Sala A");
    const std::int64_t r2 = room("Sala B");
    const std::int64_t coach = instructor("Marco");
    json in = with(with(lesson(the_course()), "roomId", r1), "instructorId", coach);
    in["startDate"] = "2024-03-04";
    in["color"] = "#112233";
    const std::int64_t s = series_id(in);

    json plain = ok("crm_lesson_get", lesson_args(s, "2024-03-11"));
    EXPECT_EQ(plain, json::parse(R"({"seriesId":)" + std::to_string(s) + R"(,"occurrenceDate":"2024-03-11",
        "date":"2024-03-11","startTime":"18:00","durationMin":60,"title":"Pilates","notes":"","color":"#112233",
        "courseName":"Pilates","past":false,"courseId":)" + std::to_string(the_course()) + R"(,"roomId":)" +
                                      std::to_string(r1) + R"(,"roomName":"Sala A","instructorId":)" +
                                      std::to_string(coach) + R"(,"instructorName":"Marco","capacity":10,
        "booked":0,"waiting":0,"toNotify":0,"bookings":[]})"));

    // Moved to the next day in another room with 8 places; the instructor stays.
    move(s, "2024-03-13", "2024-03-09", ", start_time, title, room_id, capacity",
         ", '07:30', 'Pilates presto', " + std::to_string(r2) + ", 8");
    const std::int64_t anna = covered("Anna");
    book(s, "2024-03-13", anna, false, "2024-03-01");
    json moved = ok("crm_lesson_get", lesson_args(s, "2024-03-13"));
    EXPECT_EQ(moved["occurrenceDate"], "2024-03-13");
    EXPECT_EQ(moved["date"], "2024-03-09");
    EXPECT_EQ(moved["startTime"], "07:30");
    EXPECT_EQ(moved["title"], "Pilates presto");
    EXPECT_EQ(moved["durationMin"], 60);
    EXPECT_EQ(moved["past"], true);  // 2024-03-09 is before today
    EXPECT_EQ(moved["roomName"], "Sala B");
    EXPECT_EQ(moved["instructorName"], "Marco");
    EXPECT_EQ(moved["capacity"], 8);
    EXPECT_EQ(moved["booked"], 1);
    EXPECT_EQ(moved["bookings"].size(), 1u);

    // A move that sets only the places keeps the series' room; a keep mark
    // changes nothing.
    move(s, "2024-03-18", "2024-03-18", ", capacity", ", 8");
    json places = ok("crm_lesson_get", lesson_args(s, "2024-03-18"));
    EXPECT_EQ(places["roomId"], r1);
    EXPECT_EQ(places["capacity"], 8);
    sql("INSERT INTO agenda_exceptions (series_id, original_date, action, done_at) VALUES (" + std::to_string(s) +
        ", '2024-03-20', 'keep', '2024-03-01T00:00:00Z')");
    json kept = ok("crm_lesson_get", lesson_args(s, "2024-03-20"));
    EXPECT_EQ(kept["date"], "2024-03-20");
    EXPECT_EQ(kept["capacity"], 10);
    EXPECT_EQ(kept["roomId"], r1);

    // Today's lesson is not past; yesterday's is.
    EXPECT_EQ(ok("crm_lesson_get", lesson_args(s, "2024-03-11", "2024-03-11"))["past"], false);
    EXPECT_EQ(ok("crm_lesson_get", lesson_args(s, "2024-03-11", "2024-03-12"))["past"], true);

    // Without course, colour and capacity: 0, "" and the course's colour (none here).
    sql("UPDATE agenda_series SET course_id = NULL, capacity = NULL, color = NULL WHERE id = " + std::to_string(s));
    json bare = ok("crm_lesson_get", lesson_args(s, "2024-03-25"));
    EXPECT_EQ(bare["courseId"], 0);
    EXPECT_EQ(bare["courseName"], "");
    EXPECT_EQ(bare["capacity"], 0);
    EXPECT_TRUE(bare["color"].is_null());
}

TEST_F(Lessons, CountsByStatusAndTheBookingsInDisplayOrder) {
    const std::int64_t s = lesson_series(2);
    const std::int64_t marco = covered("Marco", "Rossi");
    const std::int64_t anna = covered("Anna", "bianchi");
    const std::int64_t carla = covered("Carla", "Verdi");
    const std::int64_t dario = covered("Dario", "Alberti");
    const std::int64_t rossi = book_id(s, kMon, marco);
    book_id(s, kMon, anna);
    const std::int64_t third = book_id(s, kMon, carla);  // waiting
    book_id(s, kMon, dario);                               // waiting
    json l = ok("crm_lesson_get", lesson_args(s, kMon));
    EXPECT_EQ(l["booked"], 2);
    EXPECT_EQ(l["waiting"], 2);
    std::vector<std::string> names;
    for (const auto& b : l["bookings"]) names.push_back(b["memberName"].get<std::string>());
    // Places by name without regard to case, then the waiting list as made.
    EXPECT_EQ(names, (std::vector<std::string>{"bianchi Anna", "Rossi Marco", "Verdi Carla", "Alberti Dario"}));

    cancel(rossi);  // Carla moves up, to notify
    l = ok("crm_lesson_get", lesson_args(s, kMon));
    EXPECT_EQ(counts_of(l), "2 1 1");
    EXPECT_EQ(l["bookings"][1]["id"], third);
    EXPECT_EQ(l["bookings"].size(), 3u);  // the cancelled booking is not listed

    // A lesson whose bookings are all cancelled has zeros; a no-show holds its place.
    const std::int64_t lone = book_id(s, kWed, marco);
    cancel(lone);
    l = ok("crm_lesson_get", lesson_args(s, kWed));
    EXPECT_EQ(counts_of(l), "0 0 0");
    const std::int64_t past = book_id(s, kPastMon, anna, "2024-03-01");
    ok("crm_booking_set_no_show", {{"id", past}, {"noShow", true}, {"today", kToday}});
    EXPECT_EQ(ok("crm_lesson_get", lesson_args(s, kPastMon))["booked"], 1);
}

TEST_F(Lessons, DaysThatAreNoLesson) {
    const std::int64_t s = lesson_series();
    const std::int64_t meeting = series_id(event("2024-03-11"));
    skip(s, "2024-03-13");
    struct Case {
        json args;
        AppError expected;
    };
    const Case cases[] = {
        {lesson_args(s, "2024-03-12"), {"crm/occurrence-not-found", "nessuna lezione il 2024-03-12"}},
        {lesson_args(s, "2024-03-13"), {"crm/occurrence-not-found", "nessuna lezione il 2024-03-13"}},
        {lesson_args(s, "2024-02-26"), {"crm/occurrence-not-found", "nessuna lezione il 2024-02-26"}},
        {lesson_args(meeting, "2024-03-11"), {"crm/invalid-input", "l'evento non e' una lezione"}},
        {lesson_args(999, "2024-03-11"), {"crm/series-not-found", "serie inesistente"}},
        {lesson_args(s, "11/03/2024"), {"crm/invalid-date", "data non valida in occurrenceDate: \u00AB11/03/2024\u00BB"}},
        {lesson_args(s, "2024-03-11", "ieri"), {"crm/invalid-date", "data non valida in today: \u00ABieri\u00BB"}},
    };
    for (const auto& k : cases) EXPECT_EQ(fails("crm_lesson_get", k.args), k.expected) << k.args.dump();

    // A stored rule that cannot be read is the database's fault.
    sql("UPDATE agenda_series SET interval = 0 WHERE id = " + std::to_string(s));
    EXPECT_EQ(fails("crm_lesson_get", lesson_args(s, "2024-03-11")).code, "db/corrupt");
}

TEST_F(Lessons, LoadersOfAllLessons) {
    const std::int64_t s = lesson_series(1);
    const std::int64_t anna = covered("Anna");
    const std::int64_t bruno = covered("Bruno");
    book_id(s, kMon, anna);
    const std::int64_t waiting = book_id(s, kMon, bruno);
    cancel(waiting);
    move(s, kWed, "2024-03-14", ", capacity", ", 3");
    auto counts = load_booking_counts(conn());
    ASSERT_TRUE(counts);
    ASSERT_EQ(counts->size(), 1u);
    EXPECT_EQ(counts->at(LessonKey{s, kMon}), (BookingCounts{1, 0, 0}));
    auto one_counts = load_booking_counts_one(conn(), s, kWed);
    ASSERT_TRUE(one_counts);
    EXPECT_EQ(*one_counts, BookingCounts{});
    auto moves = load_move_overrides(conn());
    ASSERT_TRUE(moves);
    EXPECT_EQ(moves->at(LessonKey{s, kWed}), (MoveOverride{std::nullopt, std::nullopt, 3}));
    auto none = load_move_override(conn(), s, kMon);
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
}

}  // namespace
}  // namespace vt::test::crm
