// The course list and course deletion through the crm command: the lesson
// series that count for a course (an occurrence from today to today + 366
// days, by the rule alone), their order and names, archived courses only on
// request, and a deletion that takes the course's series, exceptions and
// every booking of them.
#include "crm/classes/bookings_fixture.h"

namespace vt::test::crm {
namespace {

using namespace vt::crm;

using CourseList = BookingsArea;

// The series ids of each listed course: "Pilates:3,5 Yoga:".
std::string schedules(const json& list) {
    std::string out;
    for (const auto& c : list) {
        if (!out.empty()) out += ' ';
        out += c["name"].get<std::string>() + ":";
        bool first = true;
        for (const auto& s : c["schedules"]) {
            if (!first) out += ',';
            first = false;
            out += std::to_string(s["seriesId"].get<std::int64_t>());
        }
    }
    return out;
}

TEST_F(CourseList, TheSeriesStillRunningInOrder) {
    const std::int64_t pilates = the_course();
    const std::int64_t yoga = course("yoga");
    const std::int64_t old = course("Antico");
    const std::int64_t r = room("Sala A");
    auto single = [&](std::int64_t course_id, const char* day, std::optional<const char*> time) {
        json in = with(lesson(course_id), "freq", "none");
        in.erase("byWeekday");
        in["startDate"] = day;
        in["startTime"] = time.value_or("07:00");
        const std::int64_t id = series_id(in);
        if (!time) sql("UPDATE agenda_series SET start_time = NULL WHERE id = " + std::to_string(id));
        return id;
    };
    // today 2024-03-10; today + 366 is 2025-03-11
    single(pilates, "2024-03-09", "10:00");                       // yesterday: out
    const std::int64_t at_18 = single(pilates, "2024-03-10", "18:00");
    const std::int64_t last_day = single(pilates, "2025-03-11", "09:00");
    single(pilates, "2025-03-12", "09:00");                       // one day too far
    const std::int64_t no_time = single(pilates, "2024-06-01", std::nullopt);
    const std::int64_t also_9 = single(pilates, "2024-04-01", "09:00");
    json ended = lesson(pilates);
    ended["startDate"] = "2024-01-01";
    ended["untilDate"] = "2024-03-09";
    series_id(ended);                                             // ended yesterday: out
    const std::int64_t meeting = series_id(event("2024-03-12"));  // not a lesson, whatever its course
    sql("UPDATE agenda_series SET course_id = " + std::to_string(pilates) + " WHERE id = " + std::to_string(meeting));
    json weekly = with(lesson(yoga), "roomId", r);
    const std::int64_t yoga_weekly = series_id(weekly);
    sql("UPDATE crm_rooms SET archived_at = '2024-03-01T00:00:00Z'");  // archived: its name still shows
    single(old, "2024-03-12", "08:00");
    sql("UPDATE crm_courses SET archived_at = '2024-03-01T00:00:00Z' WHERE id = " + std::to_string(old));

    json list = ok("crm_course_list", {{"today", kToday}});
    EXPECT_EQ(schedules(list), "Pilates:" + std::to_string(no_time) + "," + std::to_string(last_day) + "," +
                                   std::to_string(also_9) + "," + std::to_string(at_18) + " yoga:" +
                                   std::to_string(yoga_weekly));
    const json& y = list[1]["schedules"][0];
    EXPECT_EQ(y["freq"], "weekly");
    EXPECT_EQ(y["byWeekday"], json::parse(R"(["MO","WE"])"));
    EXPECT_EQ(y["roomName"], "Sala A");
    EXPECT_TRUE(y["instructorId"].is_null());
    EXPECT_TRUE(y["instructorName"].is_null());
    EXPECT_EQ(list[0]["defaultCapacity"], 12);

    json all = ok("crm_course_list", {{"includeArchived", true}, {"today", kToday}});
    EXPECT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0]["name"], "Antico");
    EXPECT_EQ(all[0]["schedules"].size(), 1u);
    // Without today: the date of the command; a stored rule that cannot be read fails the list.
    EXPECT_EQ(ok("crm_course_list", json::object()), list);
    sql("UPDATE agenda_series SET interval = 0 WHERE id = " + std::to_string(yoga_weekly));
    EXPECT_EQ(fails("crm_course_list", {{"today", kToday}}).code, "db/corrupt");
}

TEST_F(CourseList, DeletingACourseTakesItsSeriesAndEveryBooking) {
    const std::int64_t s = lesson_series(1);
    const std::int64_t other = series_id(lesson(course("Yoga")));
    const std::int64_t anna = covered("Anna");
    const std::int64_t bruno = covered("Bruno");
    book_id(s, kPastMon, anna, "2024-03-01");
    cancel(book_id(s, kMon, anna));
    book_id(s, kMon, bruno);
    book_id(other, kMon, anna);
    skip(s, kWed);
    EXPECT_EQ(ok("crm_course_delete", {{"id", the_course()}}), json(nullptr));
    EXPECT_EQ(one("SELECT count(*) FROM crm_courses"), "1");
    EXPECT_EQ(one("SELECT group_concat(id) FROM agenda_series"), std::to_string(other));
    EXPECT_EQ(one("SELECT count(*) FROM agenda_exceptions"), "0");
    EXPECT_EQ(one("SELECT group_concat(series_id) FROM crm_bookings"), std::to_string(other));
    EXPECT_EQ(fails("crm_course_delete", {{"id", the_course()}}), (AppError{"crm/course-not-found", "corso inesistente"}));
}

}  // namespace
}  // namespace vt::test::crm
