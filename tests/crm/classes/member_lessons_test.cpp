// A member's lessons and what happens to them: the member's list (upcoming
// and past, each cut to 20 after sorting), the promoted bookings still to
// notify, archiving (bookings ahead cancelled with promotion, bookings of
// removed lessons cancelled without), and deleting a member with every row
// that hangs on it.
#include "crm/classes/bookings_fixture.h"
#include "crm/time.h"
#include "wire/json_text.h"

namespace vt::test::crm {
namespace {

using namespace vt::crm;

using MemberLessons = BookingsArea;

// The "date startTime status" of each entry of a list.
std::vector<std::string> entries(const json& list) {
    // Builds each line from the effective day and time, so a moved lesson shows where it is held
    // and not where it was planned. All three fields must be strings: get throws on a null, which
    // is why roomName and the like are checked apart.
    std::vector<std::string> out;
    for (const auto& e : list)
        out.push_back(e["date"].get<std::string>() + " " + e["startTime"].get<std::string>() + " " +
                      e["status"].get<std::string>());
    return out;
}

// Anna ends with 26 bookings on each side of today, 25 evening ones and one morning one, so both
// lists must drop six. The morning lessons are booked last: a cut made in booking order, before
// sorting, would lose them.
TEST_F(MemberLessons, UpcomingAndPastEachCutToTwentyAfterSorting) {
    // Mondays and Wednesdays at 18:00 from 2023-10-02, and one morning lesson.
    json evening = lesson(the_course());
    evening["startDate"] = "2023-10-02";
    const std::int64_t s = series_id(evening);
    json morning = with(with(lesson(the_course()), "startTime", "09:00"), "byWeekday", {"MO"});
    morning["startDate"] = "2024-03-04";
    const std::int64_t m = series_id(morning);
    const std::int64_t anna = covered("Anna");
    // Stretches the subscription over the whole span of lessons, which runs from December 2023
    // into June 2024, so that the bookings below need no forcing.
    sql("UPDATE subscriptions SET start_date = '2023-01-01', end_date = '2025-12-31'");

    // 25 lessons before today and 25 from tomorrow on, booked long ago.
    auto rule = series_recurrence(*get_series(conn(), s));
    // The days come from the stored series through the same recurrence code, so the expected dates
    // are not typed by hand. The window opens on the series' first day, and format_day_number
    // turns each day number into text that compares in date order.
    const auto days = expand_recurrence(*rule, *parse_date_text("2023-10-02"), *parse_date_text("2024-12-31"), kNoLimit);
    std::vector<std::string> past, ahead;
    for (std::int64_t d : days) {
        const std::string text = format_day_number(d);
        if (text < kToday && past.size() < 100) past.push_back(text);
        if (text > kToday && ahead.size() < 25) ahead.push_back(text);
    }
    // Keeps the latest 25 of the 46 lessons from 2023-10-02 to 2024-03-06, so past[0] is
    // 2023-12-13 and past[24] is 2024-03-06. The iterator arithmetic needs at least 25 entries.
    past.erase(past.begin(), past.end() - 25);
    // The last argument is a day before the first lesson, so every lesson still lies ahead when it
    // is booked, even those that are past by kToday.
    for (const auto& d : past) book_id(s, d.c_str(), anna, "2023-10-01");
    for (const auto& d : ahead) book_id(s, d.c_str(), anna, "2023-10-01");
    // One morning lesson on each side of today, on a day that also has an evening one, so that the
    // start time has to break the tie.
    book_id(m, kMon, anna, "2023-10-01");
    book_id(m, kPastMon, anna, "2023-10-01");

    json got = ok("crm_member_bookings", {{"memberId", anna}, {"today", kToday}});
    ASSERT_EQ(got["upcoming"].size(), 20u);
    ASSERT_EQ(got["past"].size(), 20u);
    // The same day by start time: 09:00 first ahead, 18:00 first behind.
    EXPECT_EQ(entries(got["upcoming"])[0], "2024-03-11 09:00 booked");
    EXPECT_EQ(entries(got["upcoming"])[1], "2024-03-11 18:00 booked");
    // The morning lesson takes one slot at the front, which shifts the evening ones by one: entry
    // 19 is ahead[18], 2024-05-13.
    EXPECT_EQ(entries(got["upcoming"])[19].substr(0, 10), ahead[18]);
    EXPECT_EQ(entries(got["past"])[0], "2024-03-06 18:00 booked");
    EXPECT_EQ(entries(got["past"])[1], "2024-03-04 18:00 booked");
    EXPECT_EQ(entries(got["past"])[2], "2024-03-04 09:00 booked");
    // Entries 0 and 1 are past[24] and past[23], entry 2 is the morning lesson, and from entry 3
    // on the evenings continue with past[22]. Entry 19 is therefore past[22 - 16], that is
    // past[6], 2024-01-03.
    EXPECT_EQ(entries(got["past"])[19].substr(0, 10), past[6]);
    EXPECT_EQ(got["upcoming"][0]["title"], "Pilates");
    EXPECT_TRUE(got["upcoming"][0]["roomName"].is_null());
    EXPECT_EQ(got["upcoming"][0]["memberName"], "Rossi Anna");

    // An unknown member is refused; empty lists would look like a member who never booked.
    EXPECT_EQ(fails("crm_member_bookings", {{"memberId", 99}, {"today", kToday}}),
              (AppError{"crm/member-not-found", "iscritto inesistente"}));
}

TEST_F(MemberLessons, WhatTheListsShowAndLeaveOut) {
    const std::int64_t s = lesson_series(1);
    const std::int64_t r = room("Sala B");
    const std::int64_t anna = covered("Anna");
    const std::int64_t bruno = covered("Bruno");
    const std::int64_t carla = covered("Carla");
    // Anna: booked (the lesson moved to a Tuesday, in another room), a
    // waiting one, a cancelled one, one whose lesson was skipped afterwards.
    book_id(s, kMon, bruno);
    // With a single place per lesson, Bruno's earlier booking leaves Anna on the waiting list. The
    // id is kept because this same booking is promoted further down.
    const std::int64_t waiting = book_id(s, kMon, anna);
    const std::int64_t moved = book_id(s, kWed, anna);
    // The booking row is untouched by the move: it stays under the planned Wednesday, while day
    // and room are read from the exception. That brings it a day forward in the list.
    move(s, kWed, "2024-03-12", ", room_id", ", " + std::to_string(r));
    book_id(s, "2024-03-18", anna);
    // Skipping through the table leaves Anna's booking stored as booked, so the list has to drop
    // it because its lesson is gone, not because of its status.
    skip(s, "2024-03-18");
    cancel(book_id(s, "2024-03-20", anna));
    json got = ok("crm_member_bookings", {{"memberId", anna}, {"today", kToday}});
    EXPECT_EQ(entries(got["upcoming"]),
              (std::vector<std::string>{"2024-03-11 18:00 waiting", "2024-03-12 18:00 booked"}));
    EXPECT_EQ(got["upcoming"][1]["id"], moved);
    EXPECT_EQ(got["upcoming"][1]["occurrenceDate"], kWed);
    EXPECT_EQ(got["upcoming"][1]["roomName"], "Sala B");
    EXPECT_EQ(got["past"], json::array());

    // Promoted: Bruno on the 25th (Carla cancels), then Anna on Monday
    // (Bruno cancels); the list goes by the lessons' days.
    const std::int64_t c1 = book_id(s, "2024-03-25", carla);
    // Bruno waits behind Carla here, so her cancellation just below promotes him first. Anna is
    // promoted second but for an earlier lesson, which tells order by lesson day from order by
    // promotion.
    book_id(s, "2024-03-25", bruno);
    cancel(c1);
    // Entry 0 is Bruno's booking, since a lesson lists those holding a place before those waiting.
    // Cancelling it frees the only place and Anna moves up.
    cancel(ok("crm_lesson_get", {{"seriesId", s}, {"occurrenceDate", kMon}, {"today", kToday}})["bookings"][0]["id"]);
    json notify = ok("crm_bookings_to_notify", {{"today", kToday}});
    ASSERT_EQ(notify.size(), 2u);
    EXPECT_EQ(notify[0]["id"], waiting);
    EXPECT_EQ(notify[0]["date"], kMon);
    EXPECT_EQ(notify[1]["date"], "2024-03-25");
    EXPECT_EQ(notify[1]["memberName"], "Rossi Bruno");
    // The day after the first lesson it is nobody's to tell any more.
    EXPECT_EQ(ok("crm_bookings_to_notify", {{"today", "2024-03-12"}}).size(), 1u);
    // No-show: no longer booked, so not to notify.
    ok("crm_booking_set_no_show", {{"id", waiting}, {"noShow", true}, {"today", kMon}});
    // Only Bruno's promotion for the 25th is left. Anna's was still in the list for this same
    // today before the no-show, so it is the status that removed it.
    EXPECT_EQ(ok("crm_bookings_to_notify", {{"today", kToday}}).size(), 1u);
}

TEST_F(MemberLessons, StoredTextsAsTheListsWriteThem) {
    const std::int64_t s = lesson_series(1);
    const std::int64_t r = room("Sala \"B\"");
    const std::int64_t anna = covered("Anna");
    const std::int64_t moved = book_id(s, kWed, anna);
    const std::int64_t plain = book_id(s, kMon, anna);
    // The title carries a newline, double quotes and an apostrophe, doubled for SQL, and the room
    // name has quotes too: the characters that JSON must escape, beside one that it must not.
    move(s, kWed, "2024-03-12", ", room_id, start_time, title", ", " + std::to_string(r) + ", '07:30', 'Yoga\n\"all''alba\"'");
    // Stray commas at both ends and a doubled one in the middle: the empty pieces must vanish,
    // leaving just the two names.
    sql("UPDATE crm_bookings SET forced = ',subscription,,certificate,' WHERE id = " + std::to_string(moved));
    // Clears the time of the whole series. The Monday lesson then has none and shows an empty
    // string, while the moved one keeps the 07:30 of its own exception.
    sql("UPDATE agenda_series SET start_time = NULL WHERE id = " + std::to_string(s));
    const json args = {{"memberId", anna}, {"today", kToday}};
    // Calls the command directly to ask for the text form of the answer, with a clock fixed at
    // kNowSeconds.
    auto text = vt::crm::crm(db(), "crm_member_bookings", args,
                             [] { return std::chrono::system_clock::time_point(std::chrono::seconds(kNowSeconds)); },
                             vt::crm::AnswerForm::Text);
    ASSERT_TRUE(text);
    // The pointer is null when the answer does not hold ready-made text, so it is checked before
    // it is read.
    const std::string* written = wire::json_text_of(*text);
    ASSERT_NE(written, nullptr);
    const json got = json::parse(*written);
    EXPECT_EQ(*written, got.dump());  // keys in byte order, compact
    ASSERT_EQ(got["upcoming"].size(), 2u);
    EXPECT_EQ(got["upcoming"][0]["id"], plain);
    EXPECT_EQ(got["upcoming"][0]["startTime"], "");
    EXPECT_EQ(got["upcoming"][0]["forced"], json::array());
    EXPECT_EQ(got["upcoming"][0]["toNotify"], false);
    const json& m = got["upcoming"][1];
    EXPECT_EQ(m["id"], moved);
    EXPECT_EQ(m["date"], "2024-03-12");
    EXPECT_EQ(m["occurrenceDate"], kWed);
    EXPECT_EQ(m["startTime"], "07:30");
    EXPECT_EQ(m["title"], "Yoga\n\"all'alba\"");
    EXPECT_EQ(m["roomName"], "Sala \"B\"");
    EXPECT_EQ(m["forced"], (json{"subscription", "certificate"}));
    EXPECT_TRUE(m["promotedAt"].is_null());
    // The text form and the ordinary answer must agree on the content, whichever way the list was
    // written.
    EXPECT_EQ(got["upcoming"], ok("crm_member_bookings", args)["upcoming"]);

    // A name that is not UTF-8 fails as the records' encoding reports it.
    sql("UPDATE members SET first_name = CAST(X'FF41' AS TEXT) WHERE id = " + std::to_string(anna));
    EXPECT_EQ(fails("crm_member_bookings", args),
              (AppError{"crm/invalid-input", "[json.exception.type_error.316] invalid UTF-8 byte at index 6: 0xFF"}));
}

TEST_F(MemberLessons, ArchivingCancelsTheBookingsAhead) {
    const std::int64_t s = lesson_series(1);
    const std::int64_t anna = covered("Anna");
    const std::int64_t bruno = covered("Bruno");
    const std::int64_t carla = covered("Carla");
    // Each lesson has one place, so in every pair below the first booking holds it and the second
    // waits. In the expected states a plus marks a booking that was promoted.
    book_id(s, kPastMon, anna, "2024-03-01");   // past: stays
    book_id(s, kPastMon, bruno, "2024-03-01");
    book_id(s, kMon, anna);                     // ahead, full: Bruno moves up
    book_id(s, kMon, bruno);
    book_id(s, kWed, carla);                    // ahead, Anna waiting
    book_id(s, kWed, anna);
    book_id(s, "2024-03-18", anna);             // its lesson is removed: cancelled, nobody moves up
    book_id(s, "2024-03-18", bruno);
    skip(s, "2024-03-18");

    json archived = ok("crm_member_archive", {{"id", anna}, {"today", kToday}});
    EXPECT_EQ(archived["archivedAt"], kNow);
    EXPECT_EQ(states(s, kPastMon), "Anna:booked Bruno:waiting");
    EXPECT_EQ(states(s, kMon), "Anna:cancelled Bruno:booked+");
    EXPECT_EQ(states(s, kWed), "Carla:booked Anna:cancelled");
    EXPECT_EQ(states(s, "2024-03-18"), "Anna:cancelled Bruno:waiting");

    // A failure of the second step undoes the archive too.
    const std::int64_t dario = covered("Dario");
    // A valid booking first, then its stored date is made unreadable, so that the archiving fails
    // while it goes through the bookings.
    book_id(s, "2024-03-25", dario);
    sql("UPDATE crm_bookings SET occurrence_date = '25/03/2024' WHERE member_id = " + std::to_string(dario));
    EXPECT_EQ(fails("crm_member_archive", {{"id", dario}, {"today", kToday}}),
              (AppError{"crm/invalid-date", "data non valida in occurrenceDate: \u00AB25/03/2024\u00BB"}));
    // The member must still be active: an archive that stayed without its cancellations would
    // leave an archived member holding places.
    EXPECT_EQ(one("SELECT archived_at FROM members WHERE id = " + std::to_string(dario)), "NULL");
}

TEST_F(MemberLessons, DeletingAMemberWithBookingsAndVisits) {
    const std::int64_t s = lesson_series(1);
    const std::int64_t anna = covered("Anna");
    const std::int64_t bruno = covered("Bruno");
    book_id(s, kMon, anna);
    book_id(s, kMon, bruno);
    book_id(s, kPastMon, anna, "2024-03-01");
    // Two series tied to Anna that end differently: the meeting only refers to her and must
    // outlive her, the appointment is hers and goes, together with its skipped day.
    const std::int64_t meeting = series_id(event("2024-03-12"));
    sql("UPDATE agenda_series SET member_id = " + std::to_string(anna) + " WHERE id = " + std::to_string(meeting));
    const std::int64_t pt = series_id(with(appointment(anna), "freq", "daily"));
    sql("INSERT INTO agenda_exceptions (series_id, original_date, action) VALUES (" + std::to_string(pt) +
        ", '2024-03-12', 'skip')");
    // The subscription's id is looked up because covered answers the member's. Suspending it adds
    // a row that hangs on the subscription and not directly on the member.
    const std::string sub = one("SELECT id FROM subscriptions WHERE member_id = " + std::to_string(anna));
    ok("crm_subscription_suspend", {{"id", std::stoll(sub)}, {"fromDate", "2024-03-01"}, {"today", kToday}});
    visit(anna, "2024-03-04T17:50:00");
    visit(bruno, "2024-03-04T17:55:00");

    EXPECT_EQ(fails("crm_member_delete", {{"id", 99}}), (AppError{"crm/member-not-found", "iscritto inesistente"}));
    EXPECT_EQ(ok("crm_member_delete", {{"id", anna}, {"today", kToday}}), json(nullptr));
    // Deleting the holder of a place ahead promotes the next in line, as a cancellation does. The
    // past lesson had only Anna, so nothing is left there.
    EXPECT_EQ(states(s, kMon), "Bruno:booked+");
    EXPECT_EQ(states(s, kPastMon), "");
    const std::string a = std::to_string(anna);
    // The braced list needs a single element type. The query without a concatenation is therefore
    // wrapped in std::string; it can count the whole table because Anna's suspension is the only
    // one.
    for (const std::string& q :
         {"SELECT count(*) FROM members WHERE id = " + a, "SELECT count(*) FROM crm_bookings WHERE member_id = " + a,
          "SELECT count(*) FROM agenda_series WHERE member_id = " + a,
          "SELECT count(*) FROM agenda_exceptions WHERE series_id = " + std::to_string(pt),
          "SELECT count(*) FROM subscriptions WHERE member_id = " + a,
          std::string("SELECT count(*) FROM subscription_suspensions"),
          "SELECT count(*) FROM medical_certificates WHERE member_id = " + a,
          "SELECT count(*) FROM crm_visits WHERE member_id = " + a})
        EXPECT_EQ(one(q), "0") << q;
    // The meeting is still there with its member cleared; ifnull makes the missing value a plain
    // text to compare.
    EXPECT_EQ(one("SELECT ifnull(member_id, 'none') FROM agenda_series WHERE id = " + std::to_string(meeting)), "none");
    EXPECT_EQ(count("crm_visits"), 1);  // Bruno's
    EXPECT_EQ(count("medical_certificates"), 1);
}

}  // namespace
}  // namespace vt::test::crm
