// Double bookings through the crm command on a real database: the clashes
// of the agenda (room, instructor and member, strict "HH:MM" candidates,
// entries without a duration as points, booked and waiting members only,
// the order of the list) and the lesson conflicts of a proposed series.
#include "crm/agenda/agenda_fixture.h"

namespace vt::test::crm {
namespace {

// The cast shared by the tests of clashes and of lesson conflicts. Series are created through the
// fixture; what a test needs beyond that, such as a given booking status, a missing duration or an
// odd start time, is then written into the tables by SQL.
class Clashes : public AgendaArea {
protected:
    void SetUp() override {
        anna = member("Anna", "Rossi");
        bruno = member("Bruno", "Verdi");
        carla = member("Carla", "Neri");
        // The small initial is deliberate: "bianchi Dario" must come before "Rossi Anna" in a
        // clash, while byte order would put it last.
        dario = member("Dario", "bianchi");
        room_a = room("Sala A");
        room_b = room("Sala B");
        marco = instructor("Marco");
        luca = instructor("Luca");
        pilates = course("Pilates");
    }

    // Cuts the weekly lesson down to a single day, so each call gives exactly one entry and the
    // pairs can be counted by hand.
    json one_lesson(const char* day, const char* start, std::int64_t minutes, std::int64_t room_id,
                    std::optional<std::int64_t> teacher = std::nullopt) {
        json l = lesson(pilates);
        l["freq"] = "none";
        l.erase("byWeekday");
        l["startDate"] = day;
        l["startTime"] = start;
        l["durationMin"] = minutes;
        l["roomId"] = room_id;
        if (teacher) l["instructorId"] = *teacher;
        return l;
    }
    std::int64_t appointment_at(std::int64_t who, const char* day, const char* start, std::int64_t minutes) {
        json a = appointment(who);
        a["startDate"] = day;
        a["startTime"] = start;
        a["durationMin"] = minutes;
        return series_id(a);
    }
    // Written straight into the table, so a booking can have whatever status the case needs
    // without passing the booking commands.
    void booking(std::int64_t series, const char* day, std::int64_t who, const char* status) {
        sql("INSERT INTO crm_bookings (series_id, occurrence_date, member_id, status, created_at) VALUES (" +
            std::to_string(series) + ", '" + day + "', " + std::to_string(who) + ", '" + status +
            "', '2024-03-01T00:00:00Z')");
    }
    // The series is created with a duration and loses it here. In the agenda it then counts as a
    // point in time, answered with a durationMin of 0.
    void no_duration(std::int64_t series) {
        sql("UPDATE agenda_series SET duration_min = NULL WHERE id = " + std::to_string(series));
    }
    // The key under which a clash names an occurrence: series 5 on 2024-03-13 gives
    // "series:5:2024-03-13".
    static std::string key(std::int64_t series, const char* day) {
        return "series:" + std::to_string(series) + ":" + day;
    }
    // Flattens each clash to "kind date names | first key | second key" in the order of the
    // answer, so one comparison checks content and order together.
    std::vector<std::string> clashes(const char* from, const char* to) {
        std::vector<std::string> out;
        for (const auto& c : ok("crm_agenda_conflicts", {{"from", from}, {"to", to}, {"today", "2024-03-10"}}))
            out.push_back(c["kind"].get<std::string>() + " " + c["date"].get<std::string>() + " " +
                          c["name"].get<std::string>() + " | " + c["a"]["key"].get<std::string>() + " | " +
                          c["b"]["key"].get<std::string>());
        return out;
    }

    std::int64_t anna = 0, bruno = 0, carla = 0, dario = 0, room_a = 0, room_b = 0, marco = 0, luca = 0, pilates = 0;
};

// The entries are spread over separate days so that each day tests one group of rules; entries of
// different days do not meet.
TEST_F(Clashes, RoomInstructorAndMemberInTheirOrder) {
    EXPECT_EQ(clashes("2024-03-11", "2024-03-14"), std::vector<std::string>{});

    // Monday: two lessons of Marco in room A overlap; a third in room A
    // starts when the first ends. Carla is a no-show in the first.
    const char* mon = "2024-03-11";
    // The spans are 10:00-11:00, 10:30-11:30 and 11:00-12:00. The first and third only touch,
    // which is no clash; the second and third share 11:00-11:30, but under different instructors,
    // so only the room is reported.
    const std::int64_t l1 = series_id(one_lesson(mon, "10:00", 60, room_a, marco));
    const std::int64_t l2 = series_id(one_lesson(mon, "10:30", 60, room_a, marco));
    const std::int64_t l3 = series_id(one_lesson(mon, "11:00", 60, room_a, luca));
    // Anna is only waiting in the second lesson and still counts. Carla does not, because her
    // no-show in the first leaves her a single lesson that matters.
    for (auto [s, who, status] : std::initializer_list<std::tuple<std::int64_t, std::int64_t, const char*>>{
             {l1, anna, "booked"}, {l1, bruno, "booked"}, {l1, dario, "booked"}, {l1, carla, "no_show"},
             {l2, anna, "waiting"}, {l2, bruno, "booked"}, {l2, dario, "booked"}, {l2, carla, "booked"}})
        booking(s, mon, who, status);

    // Tuesday: Anna booked at 09:00-10:00 and two appointments of hers
    // overlapping it and each other; a meeting at the same time.
    const char* tue = "2024-03-12";
    const std::int64_t l4 = series_id(one_lesson(tue, "09:00", 60, room_b));
    booking(l4, tue, anna, "booked");
    // The two appointments overlap from 09:45 to 10:00, yet the expected list pairs each with the
    // lesson only: two appointments of one member are not reported against each other.
    const std::int64_t a1 = appointment_at(anna, tue, "09:30", 60);
    const std::int64_t a2 = appointment_at(anna, tue, "09:45", 15);
    // The meeting shares 09:00-10:00 with the lesson but appears in no expected clash.
    json meeting = event(tue);
    meeting["allDay"] = false;
    meeting["startTime"] = "09:00";
    meeting["durationMin"] = 60;
    series_id(meeting);

    // Wednesday: points. Bruno's appointment without a duration inside his
    // lesson clashes; one at the lesson's first minute does not; two
    // lessons without a duration at one minute in one room do not.
    const char* wed = "2024-03-13";
    const std::int64_t l5 = series_id(one_lesson(wed, "10:00", 60, room_a));
    booking(l5, wed, bruno, "booked");
    // With their 30 minutes both appointments would overlap the lesson of 10:00-11:00. As points,
    // 10:30 lies strictly inside it and clashes, while 10:00 falls on its start and does not.
    const std::int64_t p1 = appointment_at(bruno, wed, "10:30", 30);
    const std::int64_t p2 = appointment_at(bruno, wed, "10:00", 30);
    no_duration(p1);
    no_duration(p2);
    const std::int64_t l6 = series_id(one_lesson(wed, "14:00", 60, room_b));
    const std::int64_t l7 = series_id(one_lesson(wed, "14:00", 60, room_b));
    no_duration(l6);
    no_duration(l7);

    // Thursday: "9:00" takes no part, nor does a lesson of the next day.
    const char* thu = "2024-03-14";
    const std::int64_t l8 = series_id(one_lesson(thu, "09:00", 60, room_a));
    // Had it kept "09:00", this lesson would clash with the next one in room A. Only the two-digit
    // hour is accepted as a time, so the entry drops out instead of being read as nine o'clock.
    sql("UPDATE agenda_series SET start_time = '9:00' WHERE id = " + std::to_string(l8));
    series_id(one_lesson(thu, "09:00", 60, room_a));
    // The range asked for below includes the 15th, so this lesson is looked at and stays out only
    // because its day differs.
    series_id(one_lesson("2024-03-15", "09:00", 60, room_a));

    // The order is by day, then by the pair of entries, and within a pair room, instructor,
    // member. So the member clash of the first two lessons comes before the room clash of the
    // second and third. Members who share a pair are joined in one item.
    EXPECT_EQ(clashes("2024-03-11", "2024-03-15"),
              (std::vector<std::string>{
                  "room " + std::string(mon) + " Sala A | " + key(l1, mon) + " | " + key(l2, mon),
                  "instructor " + std::string(mon) + " Marco | " + key(l1, mon) + " | " + key(l2, mon),
                  "member " + std::string(mon) + " bianchi Dario, Rossi Anna, Verdi Bruno | " + key(l1, mon) + " | " +
                      key(l2, mon),
                  "room " + std::string(mon) + " Sala A | " + key(l2, mon) + " | " + key(l3, mon),
                  "member " + std::string(tue) + " Rossi Anna | " + key(l4, tue) + " | " + key(a1, tue),
                  "member " + std::string(tue) + " Rossi Anna | " + key(l4, tue) + " | " + key(a2, tue),
                  "member " + std::string(wed) + " Verdi Bruno | " + key(l5, wed) + " | " + key(p1, wed),
              }));

    // the items as answered
    const json all = ok("crm_agenda_conflicts", {{"from", wed}, {"to", wed}, {"today", "2024-03-10"}});
    // Stops here if the count is wrong, as the lines below index the first item.
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]["a"], (json{{"key", key(l5, wed)}, {"seriesId", l5}, {"occurrenceDate", wed}, {"title", "Pilates"},
                                 {"startTime", "10:00"}, {"durationMin", 60}, {"kind", "lesson"}}));
    EXPECT_EQ(all[0]["b"]["durationMin"], 0);
    EXPECT_EQ(all[0]["b"]["kind"], "appointment");

    // From 2024-03-11 to 2025-04-15 is a step of 400 days, hence 401 days with both ends counted:
    // the narrowest range that is refused.
    EXPECT_EQ(fails("crm_agenda_conflicts", {{"from", "2024-03-11"}, {"to", "2025-04-15"}, {"today", "2024-03-10"}}),
              (AppError{"crm/range-too-wide", "al massimo 400 giorni"}));
}

// Adds the other question to the same cast: which existing occurrences would a proposed lesson
// series run into, before it is saved.
class LessonConflicts : public Clashes {
protected:
    json weekly_monday(const char* start, std::int64_t room_id, std::optional<std::int64_t> teacher) {
        json l = lesson(pilates);
        l["byWeekday"] = {"MO"};
        l["startTime"] = start;
        l["roomId"] = room_id;
        if (teacher) l["instructorId"] = *teacher;
        return l;
    }
    // The date, time and title in each line belong to the existing occurrence, not to the proposed
    // one. The excluded id lets a series be checked without being held against itself.
    std::vector<std::string> conflicts(const json& input, std::optional<std::int64_t> exclude = std::nullopt) {
        json args = {{"input", input}, {"today", "2024-03-10"}};
        if (exclude) args["excludeSeriesId"] = *exclude;
        std::vector<std::string> out;
        for (const auto& b : ok("crm_lesson_conflicts", args))
            out.push_back(b["date"].get<std::string>() + " " + b["startTime"].get<std::string>() + " " +
                          b["title"].get<std::string>() + " " + b["kind"].get<std::string>());
        return out;
    }
    // The Mondays from 2024-03-11 to 2024-06-03 (the last within 91 days of
    // 2024-03-10), as "<day> 18:00 Pilates <kind>".
    static std::vector<std::string> mondays(const char* kind, std::vector<std::string> leave_out = {}) {
        // 2024-03-10 plus 91 days is Sunday 2024-06-09, so Monday the 10th is just outside. The 13
        // dates stay below the cap of twenty, which therefore hides nothing here.
        std::vector<std::string> out;
        for (const char* d : {"2024-03-11", "2024-03-18", "2024-03-25", "2024-04-01", "2024-04-08", "2024-04-15",
                              "2024-04-22", "2024-04-29", "2024-05-06", "2024-05-13", "2024-05-20", "2024-05-27",
                              "2024-06-03"})
            if (std::find(leave_out.begin(), leave_out.end(), d) == leave_out.end())
                out.push_back(std::string(d) + " 18:00 Pilates " + kind);
        return out;
    }
};

TEST_F(LessonConflicts, RoomThenInstructorWithinNinetyOneDays) {
    // The existing lesson lasts from 18:00 to 19:00. A proposal at 18:30 overlaps it each Monday,
    // one at 19:00 only touches it.
    const std::int64_t existing = series_id(weekly_monday("18:00", room_a, marco));
    struct Case {
        const char* what;
        json input;
        std::vector<std::string> expected;
    };
    // When both room and instructor are taken, each day is listed once, as a room conflict. An
    // input that is not a lesson gives an empty list before its fields are checked, so even an
    // empty title is not refused.
    const Case cases[] = {
        {"touching", weekly_monday("19:00", room_a, marco), {}},
        {"same room and instructor", weekly_monday("18:30", room_a, marco), mondays("room")},
        {"same room", weekly_monday("18:30", room_a, luca), mondays("room")},
        {"same instructor", weekly_monday("18:30", room_b, marco), mondays("instructor")},
        {"neither", weekly_monday("18:30", room_b, luca), {}},
        {"another kind, not even valid", with(event(), "title", ""), {}},
    };
    for (const auto& c : cases) EXPECT_EQ(conflicts(c.input), c.expected) << c.what;
    // With the only stored series excluded, nothing is left to conflict with.
    EXPECT_EQ(conflicts(weekly_monday("18:30", room_a, marco), existing), std::vector<std::string>{});
    EXPECT_EQ(fails("crm_lesson_conflicts", {{"input", weekly_monday("18:30", room_a, marco)}, {"excludeSeriesId", 999},
                                             {"today", "2024-03-10"}}),
              (AppError{"crm/series-not-found", "serie inesistente"}));
    // A proposed lesson passes the usual input rules first, so a capacity of 0 is refused and not
    // answered with a list.
    EXPECT_EQ(fails("crm_lesson_conflicts", {{"input", with(weekly_monday("18:30", room_a, marco), "capacity", 0)},
                                             {"today", "2024-03-10"}})
                  .message,
              "posti fuori dai limiti (1-999)");

    // moved out of the time on the 18th; a Tuesday lesson moved into it on the 25th
    sql("INSERT INTO agenda_exceptions (series_id, original_date, action, date, start_time) VALUES (" +
        std::to_string(existing) + ", '2024-03-18', 'move', '2024-03-18', '20:00')");
    // At 07:00 on Tuesdays this series is far from the proposal. Only its occurrence of the 19th,
    // moved to Monday the 25th at 18:30, gets in the way, so moved days must be compared at their
    // new date and time.
    json tuesday = weekly_monday("07:00", room_a, std::nullopt);
    tuesday["byWeekday"] = {"TU"};
    tuesday["title"] = "Yoga";
    const std::int64_t other = series_id(tuesday);
    sql("INSERT INTO agenda_exceptions (series_id, original_date, action, date, start_time) VALUES (" +
        std::to_string(other) + ", '2024-03-19', 'move', '2024-03-25', '18:30')");
    auto expected = mondays("room", {"2024-03-18"});
    // Without the 18th the list starts with the 11th and the 25th, so position 2 is right behind
    // the 18:00 lesson of the 25th: within a day the earlier start comes first.
    expected.insert(expected.begin() + 2, "2024-03-25 18:30 Yoga room");  // after the Pilates of that day
    EXPECT_EQ(conflicts(weekly_monday("18:30", room_a, luca)), expected);
}

// The stored series is proposed again without being excluded, so it meets itself on each day of
// the window. That is far more than twenty days, and the list ends with the twentieth, from the
// 10th to the 29th of March. The first one is today itself, which the window includes.
TEST_F(LessonConflicts, AtMostTwenty) {
    json daily = lesson(pilates);
    daily["freq"] = "daily";
    daily.erase("byWeekday");
    daily["startDate"] = "2024-03-10";
    daily["startTime"] = "12:00";
    daily["roomId"] = room_b;
    series_id(daily);
    const auto got = conflicts(daily);
    ASSERT_EQ(got.size(), 20u);
    EXPECT_EQ(got.front(), "2024-03-10 12:00 Pilates room");
    EXPECT_EQ(got.back(), "2024-03-29 12:00 Pilates room");
}

}  // namespace
}  // namespace vt::test::crm
