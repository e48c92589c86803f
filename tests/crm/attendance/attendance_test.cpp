// Attendance from check-ins: the lesson window (30 minutes before the start
// to the end, both included), only entries counting, the earliest entry
// marking, statuses other than booked losing the mark, moved occurrences,
// unreadable start times, the setting switched on, off and on again (its
// since date and the day's backfill), booking refreshes and series pairs.
#include "crm/attendance/attendance.h"
#include "crm/attendance/day_marks.h"
#include "crm/visits/visits_fixture.h"

namespace vt::test::crm {
namespace {

using namespace vt::crm;

// Each test starts with one member and the setting on, since SetUp calls attendance(true); a test
// that needs it off has to switch it off itself.
class Attendance : public VisitsArea {
protected:
    void SetUp() override {
        anna_ = member();
        attendance(true);
    }
    // Recomputes the mark of one booking and reads it back as text, where "NULL" stands for no
    // mark. EXPECT is used because an ASSERT cannot return early from a function that gives back a
    // value.
    std::string refreshed(std::int64_t booking_id) {
        EXPECT_TRUE(refresh_attendance_for_booking(conn(), booking_id));
        return mark(booking_id);
    }
    std::int64_t anna_ = 0;
};

TEST(VisitTimeOfDay, ReadsHoursMinutesAndOptionalSeconds) {
    struct Case {
        const char* at;
        std::optional<std::int64_t> seconds;
    };
    // 18:05:09 is 18 * 3600 + 5 * 60 + 9 = 65109, and without seconds 65100. A minute of one
    // digit, letters in the hour and letters in the seconds give nothing, while "+8" is read as
    // hour 8.
    const Case cases[] = {
        {"2024-03-10T18:05:09", 65109}, {"2024-03-10T18:05", 65100},  {"2024-03-10T18:0", std::nullopt},
        {"2024-03-10Txx:05:00", std::nullopt}, {"2024-03-10T+8:05:00", 8 * 3600 + 300},
        {"2024-03-10T18:05:xx", std::nullopt},
    };
    for (const auto& k : cases) {
        auto r = visit_time_of_day(k.at);
        EXPECT_EQ(r ? std::optional<std::int64_t>(r->second) : std::nullopt, k.seconds) << k.at;
    }
}

TEST_F(Attendance, TheWindowRunsFromHalfAnHourBeforeTheStartToTheEnd) {
    struct Case {
        const char* at;
        bool marks;
    };
    // For a lesson at 18:00 lasting 60 minutes the window is 17:30:00 to 19:00:00. One second
    // outside either end does not mark, and neither does a time inside it on the next day.
    const Case cases[] = {
        {"2024-03-10T17:29:59", false}, {"2024-03-10T17:30:00", true}, {"2024-03-10T19:00:00", true},
        {"2024-03-10T19:00:01", false}, {"2024-03-11T18:00:00", false},
    };
    const std::int64_t yoga = lesson("18:00", 60);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.at);
        // Both tables are emptied each round because a member's visits of a day alternate between
        // in and out: an entry left from the round before could turn the next one into an exit.
        sql("DELETE FROM crm_visits; DELETE FROM crm_bookings");
        const std::int64_t b = booking(yoga, anna_, "2024-03-10");
        ASSERT_TRUE(enter(anna_, k.at));
        EXPECT_EQ(mark(b), k.marks ? k.at : "NULL");
    }
    // Windows are in seconds from midnight of the lesson's day: 17:30 is 63000 and 19:00 is 68400.
    EXPECT_EQ(lesson_attendance_window(conn(), yoga, "2024-03-10"), (AttendanceWindow{17 * 3600 + 1800, 19 * 3600}));
    // The start may go below zero and is not cut off at midnight: 00:10 is 600, less 1800 gives
    // -1200, and the end is 600 + 1800 = 2400.
    EXPECT_EQ(lesson_attendance_window(conn(), lesson("00:10", 30), "2024-03-10"), (AttendanceWindow{-1200, 2400}));
    // Without a duration the window ends at the start of the lesson, 18:00 = 64800.
    EXPECT_EQ(lesson_attendance_window(conn(), lesson("18:00", std::nullopt), "2024-03-10"),
              (AttendanceWindow{63000, 64800}));
    // A start time needs two digits for the hour, a colon and values in range; otherwise there is
    // no window at all, rather than a guessed one.
    for (const char* start : {"9:00", "24:00", "18:60", "18.00", ""})
        EXPECT_EQ(lesson_attendance_window(conn(), lesson(start), "2024-03-10"), std::nullopt) << start;
    EXPECT_EQ(lesson_attendance_window(conn(), lesson(nullptr), "2024-03-10"), std::nullopt);
    // The kind matters too: a generic entry of the agenda has no window even with a good time and
    // duration, and neither has a lesson on a day that does not exist.
    EXPECT_EQ(lesson_attendance_window(conn(), lesson("18:00", 60, "generic"), "2024-03-10"), std::nullopt);
    EXPECT_EQ(lesson_attendance_window(conn(), yoga, "2024-02-30"), std::nullopt);
}

TEST_F(Attendance, TheEarliestEntryMarksEveryBookedLessonItFallsInto) {
    const std::int64_t yoga = lesson("18:00", 60);
    // Pilates has the window 17:45 to 19:00 and yoga 17:30 to 19:00, so the one entry at 17:50
    // lies in both and marks both bookings.
    const std::int64_t pilates = lesson("18:15", 45);
    const std::int64_t b1 = booking(yoga, anna_, "2024-03-10");
    const std::int64_t b2 = booking(pilates, anna_, "2024-03-10");
    visit(anna_, "2024-03-10T17:50:00");
    visit(anna_, "2024-03-10T17:50:00");  // same time, higher id
    ASSERT_TRUE(mark_attended_for_day(conn(), anna_, "2024-03-10"));
    EXPECT_EQ(mark(b1), "2024-03-10T17:50:00");
    EXPECT_EQ(mark(b2), "2024-03-10T17:50:00");
}

TEST_F(Attendance, OnlyEntriesCountAndDeletingTheMarkingEntryMovesTheMark) {
    const std::int64_t yoga = lesson("18:00", 60);
    const std::int64_t b = booking(yoga, anna_, "2024-03-10");
    // The visits get the ids 1 to 4 in the order of the enter calls, and the deletions below rely
    // on that. Directions follow the order of the times, not of the ids, and are worked out again
    // after each insertion or deletion.
    ASSERT_TRUE(enter(anna_, "2024-03-10T09:00:00"));  // in
    // 17:45 lies inside the window, but as the second visit of the day it is an exit, so it leaves
    // the booking without a mark.
    ASSERT_TRUE(enter(anna_, "2024-03-10T17:45:00"));  // out: not an entry
    EXPECT_EQ(mark(b), "NULL");
    ASSERT_TRUE(enter(anna_, "2024-03-10T18:30:00"));  // in
    EXPECT_EQ(mark(b), "2024-03-10T18:30:00");
    // By time the day now reads 09:00 in (id 1), 17:40 out (id 4), 17:45 in (id 2), 18:30 out (id
    // 3). The mark therefore moves from 18:30 to 17:45.
    ASSERT_TRUE(enter(anna_, "2024-03-10T17:40:00"));  // back-dated: now 17:40 out, 17:45 in
    EXPECT_EQ(mark(b), "2024-03-10T17:45:00");
    ok("crm_visit_delete", {{"id", 1}});  // 17:40 in, 17:45 out, 18:30 in
    EXPECT_EQ(mark(b), "2024-03-10T17:40:00");
    ok("crm_visit_delete", {{"id", 4}});  // 17:45 in, 18:30 out
    EXPECT_EQ(mark(b), "2024-03-10T17:45:00");
    ok("crm_visit_delete", {{"id", 2}});  // 18:30 in
    EXPECT_EQ(mark(b), "2024-03-10T18:30:00");
    // With the last visit gone the mark has to be cleared, not left at its old value.
    ok("crm_visit_delete", {{"id", 3}});
    EXPECT_EQ(mark(b), "NULL");
}

TEST_F(Attendance, StatusesOtherThanBookedLoseTheMarkAndRefreshesFollowTheBooking) {
    const std::int64_t yoga = lesson("18:00", 60);
    ASSERT_TRUE(enter(anna_, "2024-03-10T17:55:00"));
    const std::int64_t b = booking(yoga, anna_, "2024-03-10");  // made after the entry
    EXPECT_EQ(refreshed(b), "2024-03-10T17:55:00");
    // The first round starts from a stored mark and shows it being removed; the next two show that
    // a refresh puts none back while the entry at 17:55 is still there.
    for (const char* status : {"no_show", "cancelled", "waiting"}) {
        sql(std::string("UPDATE crm_bookings SET status = '") + status + "'");
        EXPECT_EQ(refreshed(b), "NULL") << status;
    }
    sql("UPDATE crm_bookings SET status = 'booked'");
    EXPECT_EQ(refreshed(b), "2024-03-10T17:55:00");
    EXPECT_TRUE(refresh_attendance_for_booking(conn(), 999));  // no booking: nothing, no error
}

TEST_F(Attendance, AMovedOccurrenceIsFoundOnItsNewDayWithItsNewTime) {
    const std::int64_t yoga = lesson("18:00", 60);
    // The booking keeps the original date 2024-03-10, while the lesson now takes place on the 12th
    // at 07:00 for 30 minutes, with the window 06:30 to 07:30.
    sql("INSERT INTO agenda_exceptions (series_id, original_date, action, date, start_time, duration_min) VALUES (" +
        std::to_string(yoga) + ", '2024-03-10', 'move', '2024-03-12', '07:00', 30)");
    const std::int64_t b = booking(yoga, anna_, "2024-03-10");
    // This entry would fall into the window of the original day, which no longer holds once the
    // occurrence has moved.
    ASSERT_TRUE(enter(anna_, "2024-03-10T17:55:00"));
    EXPECT_EQ(mark(b), "NULL");
    ASSERT_TRUE(enter(anna_, "2024-03-12T06:31:00"));
    EXPECT_EQ(mark(b), "2024-03-12T06:31:00");
}

TEST_F(Attendance, AStoredMarkOfALessonWithoutAWindowIsCleared) {
    // "9:00" cannot be read as a start time, so the entry at 08:50 cannot confirm the mark stored
    // by hand and the refresh sets it to NULL.
    const std::int64_t bad = lesson("9:00", 60);
    const std::int64_t b = booking(bad, anna_, "2024-03-10");
    sql("UPDATE crm_bookings SET attended_at = '2024-03-10T08:50:00'");
    visit(anna_, "2024-03-10T08:50:00");
    EXPECT_EQ(refreshed(b), "NULL");
}

TEST_F(Attendance, OffWritesNothingAndSwitchingOnMarksThatDayOnly) {
    const std::int64_t yoga = lesson("18:00", 60);
    const std::int64_t yesterday = booking(yoga, anna_, "2024-03-09");
    const std::int64_t today = booking(yoga, anna_, "2024-03-10");
    // A text that is no time shows whether anything rewrites or clears this mark.
    sql("UPDATE crm_bookings SET attended_at = 'kept' WHERE id = " + std::to_string(yesterday));
    attendance(false);
    ok("crm_settings_set", {{"settings", {{"enrollmentFeeCents", 0}, {"checkinAttendanceEnabled", false}}},
                            {"today", "2024-03-10"}});
    ASSERT_TRUE(enter(anna_, "2024-03-09T17:50:00"));
    ASSERT_TRUE(enter(anna_, "2024-03-10T17:50:00"));
    EXPECT_EQ(mark(yesterday), "kept");
    EXPECT_EQ(mark(today), "NULL");
    // The setting is obeyed here as well: with it off, an explicit refresh succeeds and writes
    // nothing.
    EXPECT_TRUE(refresh_attendance_pairs(conn(), {{anna_, "2024-03-10"}}));
    EXPECT_EQ(mark(today), "NULL");

    // on: since today, the day's entries mark its lessons at once; yesterday untouched
    json on = {{"settings", {{"enrollmentFeeCents", 0}, {"checkinAttendanceEnabled", true}}}, {"today", "2024-03-10"}};
    ok("crm_settings_set", on);
    EXPECT_EQ(one("SELECT value FROM crm_settings WHERE key = 'checkin_attendance_since'"), "2024-03-10");
    EXPECT_EQ(mark(today), "2024-03-10T17:50:00");
    EXPECT_EQ(mark(yesterday), "kept");

    // off again: marks stay; on again another day: only that day
    sql("UPDATE crm_bookings SET attended_at = NULL WHERE id = " + std::to_string(today));
    json off = on;
    off["settings"]["checkinAttendanceEnabled"] = false;
    ok("crm_settings_set", off);
    const std::int64_t later = booking(yoga, anna_, "2024-03-15");
    visit(anna_, "2024-03-15T17:50:00");
    json again = on;
    again["today"] = "2024-03-15";
    ok("crm_settings_set", again);
    EXPECT_EQ(one("SELECT value FROM crm_settings WHERE key = 'checkin_attendance_since'"), "2024-03-15");
    EXPECT_EQ(mark(later), "2024-03-15T17:50:00");
    EXPECT_EQ(mark(today), "NULL");  // the earlier day is not filled in again
    // saving while already on changes nothing here
    sql("UPDATE crm_bookings SET attended_at = NULL WHERE id = " + std::to_string(later));
    ok("crm_settings_set", again);
    EXPECT_EQ(mark(later), "NULL");
}

TEST_F(Attendance, SeriesPairsAreTheBookingsUpToTheDayOrAlreadyMarked) {
    const std::int64_t yoga = lesson("18:00", 60);
    const std::int64_t other = lesson("07:00", 60);
    const std::int64_t bruno = member("Bruno", "Bianchi");
    booking(yoga, anna_, "2024-03-10");
    booking(yoga, bruno, "2024-03-11");
    booking(yoga, bruno, "2024-03-09", "cancelled");
    const std::int64_t future_marked = booking(yoga, anna_, "2024-03-20");
    sql("UPDATE crm_bookings SET attended_at = '2024-03-20T17:50:00' WHERE id = " + std::to_string(future_marked));
    booking(other, bruno, "2024-03-01");
    // Bruno's lesson of the 11th is past the limit of the 10th until this moves it to the 9th: the
    // day that counts is the one on which the lesson takes place.
    sql("INSERT INTO agenda_exceptions (series_id, original_date, action, date) VALUES (" + std::to_string(yoga) +
        ", '2024-03-11', 'move', '2024-03-09')");
    auto pairs = series_booking_member_days(conn(), {yoga, other}, *parse_date_text("2024-03-10"));
    ASSERT_TRUE(pairs);
    // Five bookings give four pairs, because Bruno's moved lesson and his cancelled one share the
    // 9th. Anna's booking of the 20th is past the limit and is here only for its mark.
    EXPECT_EQ(*pairs, (MemberDays{{anna_, "2024-03-10"}, {anna_, "2024-03-20"}, {bruno, "2024-03-01"},
                                  {bruno, "2024-03-09"}}));
    // refreshing them recomputes each day: the future mark has no entry behind it
    ASSERT_TRUE(refresh_attendance_pairs(conn(), *pairs));
    EXPECT_EQ(mark(future_marked), "NULL");
    EXPECT_TRUE(refresh_attendance_pairs(conn(), {}));
}

TEST_F(Attendance, AnUnreadableSettingsTableFailsTheRegistration) {
    lesson("18:00", 60);
    sql("ALTER TABLE crm_settings RENAME TO crm_settings_gone");
    auto r = enter(anna_, "2024-03-10T17:50:00");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, "db/io");
    sql("ALTER TABLE crm_settings_gone RENAME TO crm_settings");
    // The visit and the marking stand or fall together: when the settings cannot be read, no visit
    // row stays behind.
    EXPECT_EQ(count("crm_visits"), 0);
}

}  // namespace
}  // namespace vt::test::crm
