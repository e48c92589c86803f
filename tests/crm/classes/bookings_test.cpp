// Bookings through the crm command: places up to the capacity, then the
// waiting list; cancels and deletions that promote the longest waiting
// member (to notify); no-shows and their undo from the lesson day on; the
// warnings that need force; copying a lesson's members into another; every
// refusal with its code and message; and two desks booking the last place
// at once.
#include <thread>

#include "crm/classes/bookings_fixture.h"

namespace vt::test::crm {
namespace {

using namespace vt::crm;

using Bookings = BookingsArea;

// Several refusals share the code crm/invalid-input, so the message is what tells them apart in
// the comparisons below.
AppError input(const char* message) { return {"crm/invalid-input", message}; }

// One place and three members: the first booking takes the place and the later ones wait in the
// order they were made. The steps then cancel from the waiting list and from the place in turn,
// because just the second of these frees something.
TEST_F(Bookings, CapacityOneWithThreeMembers) {
    const std::int64_t s = lesson_series(1);
    const std::int64_t anna = covered("Anna");
    const std::int64_t bruno = covered("Bruno");
    const std::int64_t carla = covered("Carla");
    json first = book(s, kMon, anna);
    EXPECT_EQ(first["status"], "booked");
    EXPECT_EQ(first["memberName"], "Rossi Anna");
    // Members made by covered() have a subscription and a certificate valid on the lesson day, so
    // there was no warning to override and the list is empty.
    EXPECT_EQ(first["forced"], json::array());
    EXPECT_EQ(first["createdAt"], kNow);
    EXPECT_EQ(first["toNotify"], false);
    const std::int64_t b = book(s, kMon, bruno)["id"];
    const std::int64_t c = book(s, kMon, carla)["id"];
    EXPECT_EQ(states(s, kMon), "Anna:booked Bruno:waiting Carla:waiting");

    // Cancelling a waiting booking frees no place: nobody moves up.
    json cancelled = cancel(c);
    EXPECT_EQ(cancelled["status"], "cancelled");
    EXPECT_EQ(cancelled["cancelledAt"], kNow);
    EXPECT_EQ(states(s, kMon), "Anna:booked Bruno:waiting Carla:cancelled");

    // Cancelling the booked one moves the first waiting member up, to notify.
    cancel(first["id"]);
    // Carla's cancelled booking is passed over; Bruno is the one still waiting. The "+" means he
    // was promoted and has not been told yet.
    EXPECT_EQ(states(s, kMon), "Anna:cancelled Bruno:booked+ Carla:cancelled");
    json to_notify = ok("crm_bookings_to_notify", {{"today", kToday}});
    ASSERT_EQ(to_notify.size(), 1u);
    EXPECT_EQ(to_notify[0]["id"], b);
    EXPECT_EQ(to_notify[0]["promotedAt"], kNow);
    EXPECT_EQ(to_notify[0]["date"], kMon);

    json told = ok("crm_booking_set_notified", {{"id", b}});
    EXPECT_EQ(told["notifiedAt"], kNow);
    EXPECT_EQ(told["toNotify"], false);
    // Telling a member is a one-time step: once notifiedAt is set, nobody is left to tell and a
    // repeat is refused instead of moving the time forward.
    EXPECT_EQ(fails("crm_booking_set_notified", {{"id", b}}), input("non c'e' nessuno da avvisare"));
    EXPECT_EQ(ok("crm_bookings_to_notify", {{"today", kToday}}), json::array());

    // The cancelled member may book again: a new row, now on the waiting list.
    EXPECT_EQ(book(s, kMon, anna)["status"], "waiting");
}

// The number promoted is the capacity minus the places still taken, not one for each cancel. The
// capacity is changed straight in the table, so no promotion runs until the next cancel.
TEST_F(Bookings, OnlyTheFreedPlacesMoveUpInOrderOfWaiting) {
    const std::int64_t s = lesson_series(2);
    std::vector<std::int64_t> ids;
    for (const char* name : {"Anna", "Bruno", "Carla", "Dario", "Elena"}) ids.push_back(book_id(s, kMon, covered(name)));
    EXPECT_EQ(states(s, kMon), "Anna:booked Bruno:booked Carla:waiting Dario:waiting Elena:waiting");
    // Fewer places than taken: nobody moves up until the taken fall below.
    sql("UPDATE agenda_series SET capacity = 1 WHERE id = " + std::to_string(s));
    // Two were booked and one remains, which fills the reduced capacity of 1. No place is free, so
    // Carla stays on the waiting list.
    cancel(ids[0]);
    EXPECT_EQ(states(s, kMon), "Anna:cancelled Bruno:booked Carla:waiting Dario:waiting Elena:waiting");
    sql("UPDATE agenda_series SET capacity = 2 WHERE id = " + std::to_string(s));
    // With the capacity back at 2 and Bruno gone, no place is taken. This single cancel therefore
    // moves up two members, Carla and Dario, in the order they waited, and leaves Elena.
    cancel(ids[1]);
    EXPECT_EQ(states(s, kMon), "Anna:cancelled Bruno:cancelled Carla:booked+ Dario:booked+ Elena:waiting");
}

TEST_F(Bookings, NoShowAndItsUndoFromTheLessonDayOn) {
    const std::int64_t s = lesson_series(1);
    const std::int64_t anna = covered("Anna");
    const std::int64_t bruno = covered("Bruno");
    // Booked before the past Monday; Anna cancels and Bruno moves up then.
    const std::int64_t a = book_id(s, kPastMon, anna, "2024-03-01");
    // These bookings pass 2024-03-01 as today, since the lesson of 2024-03-04 would be refused as
    // past with kToday. The cancel uses the same earlier day, so the lesson is still ahead and
    // Bruno is promoted.
    const std::int64_t b = book_id(s, kPastMon, bruno, "2024-03-01");
    cancel(a, "2024-03-01");
    EXPECT_EQ(states(s, kPastMon), "Anna:cancelled Bruno:booked+");

    // Uses run rather than ok or fails, so that the same call serves for results and for errors.
    auto no_show = [&](std::int64_t id, bool on, const char* today) {
        return run("crm_booking_set_no_show", {{"id", id}, {"noShow", on}, {"today", today}});
    };
    auto marked = no_show(b, true, kToday);
    ASSERT_TRUE(marked);
    EXPECT_EQ((*marked)["status"], "no_show");
    // A no-show is not to be notified even though the promotion is still recorded; the undo below
    // brings the flag back.
    EXPECT_EQ((*marked)["toNotify"], false);
    // Marking needs a booked status and undoing needs a no-show, so repeating either one is
    // refused instead of being accepted as a no-op.
    EXPECT_EQ(no_show(b, true, kToday).error(), input("stato della prenotazione non adatto"));
    auto undone = no_show(b, false, kToday);
    ASSERT_TRUE(undone);
    EXPECT_EQ((*undone)["status"], "booked");
    EXPECT_EQ((*undone)["toNotify"], true);  // promoted and never told
    // ...but a lesson in the past is nobody's to tell.
    EXPECT_EQ(ok("crm_bookings_to_notify", {{"today", kToday}}), json::array());
    EXPECT_EQ(no_show(b, false, kToday).error(), input("stato della prenotazione non adatto"));
    EXPECT_EQ(fails("crm_booking_cancel", {{"id", a}, {"today", kToday}}), input("questa prenotazione non si puo' disdire"));

    // A lesson of today qualifies, one of tomorrow does not; yesterday's
    // cannot be booked.
    const std::int64_t today_booking = book_id(s, kMon, anna, "2024-03-11");
    // The limit includes the lesson day itself: with today equal to 2024-03-11, a lesson of
    // 2024-03-11 can be marked. The next case, a lesson of the 13th judged on the 12th, is one day
    // too early.
    EXPECT_TRUE(no_show(today_booking, true, "2024-03-11"));
    const std::int64_t tomorrow = book_id(s, kWed, anna, "2024-03-12");
    EXPECT_EQ(no_show(tomorrow, true, "2024-03-12").error(),
              (AppError{"crm/lesson-future", "la lezione non c'e' ancora stata"}));
    EXPECT_EQ(fails("crm_booking_create", booking_args(s, kMon, bruno, false, "2024-03-12")),
              (AppError{"crm/lesson-past", "la lezione e' gia' passata"}));
    // A no-show holds its place and cannot be cancelled.
    EXPECT_EQ(fails("crm_booking_cancel", {{"id", today_booking}, {"today", "2024-03-11"}}),
              input("questa prenotazione non si puo' disdire"));
}

TEST_F(Bookings, WarningsNeedForceAndAreJudgedOnTheLessonDay) {
    const std::int64_t s = lesson_series(1);
    // A plain member has neither subscription nor certificate, so both warnings apply, in the
    // fixed order subscription, certificate.
    const std::int64_t bare = member("Nadia", "Nuda");
    json args = booking_args(s, kMon, bare);
    EXPECT_EQ(ok("crm_booking_check", args), json::parse(R"({"reasons":["subscription","certificate"]})"));
    // The check returns the reasons as a list, while the refused booking carries the same reasons
    // in its message, joined by a comma. The stored forced column uses that joined form too.
    EXPECT_EQ(fails("crm_booking_create", args),
              (AppError{"crm/booking-needs-force", "subscription,certificate"}));
    // A refusal for warnings must leave no row behind, otherwise the forced attempt that follows
    // would meet an existing booking.
    EXPECT_EQ(count("crm_bookings"), 0);
    json forced = book(s, kMon, bare, true);
    EXPECT_EQ(forced["forced"], json::parse(R"(["subscription","certificate"])"));
    EXPECT_EQ(one("SELECT forced FROM crm_bookings"), "subscription,certificate");
    // Force never overrides the capacity.
    EXPECT_EQ(book(s, kMon, member("Olga", "Ossi"), true)["status"], "waiting");

    // A certificate that expires on the lesson day is valid, the day after
    // it is not; a moved lesson is judged on its new day.
    const std::int64_t paola = member("Paola", "Pini");
    sell(paola, plan(12, "month"), "2024-01-01");
    // The certificate expires on kWed, 2024-03-13, and the subscription covers the year, so the
    // certificate alone decides the results below: none for the 13th, one warning for the 18th.
    ok("crm_certificate_add", {{"memberId", paola}, {"input", {{"kind", "agonistico"}, {"expiresOn", kWed}}}});
    EXPECT_EQ(ok("crm_booking_check", booking_args(s, kWed, paola))["reasons"], json::array());
    EXPECT_EQ(ok("crm_booking_check", booking_args(s, "2024-03-18", paola))["reasons"], json::parse(R"(["certificate"])"));
    // The lesson planned for the 13th now takes place on the 14th, one day after the certificate
    // expires. The same arguments that gave no warning before the move now need force.
    move(s, kWed, "2024-03-14");
    EXPECT_EQ(fails("crm_booking_create", booking_args(s, kWed, paola)),
              (AppError{"crm/booking-needs-force", "certificate"}));
    json moved = book(s, kWed, paola, true);
    EXPECT_EQ(moved["occurrenceDate"], kWed);  // the key keeps the planned day
}

// Each case is set up to meet one refusal, and the whole table runs against the same data. No case
// may change anything, or the later ones would start from a different state.
TEST_F(Bookings, Refusals) {
    const std::int64_t s = lesson_series(1);
    const std::int64_t anna = covered("Anna");
    const std::int64_t gone = archived_member("Bruno");
    const std::int64_t booked = book_id(s, kMon, anna);
    // The meeting falls on kMon, so its date is a valid occurrence and the refusal is about the
    // kind of event, not a missing date.
    const std::int64_t meeting = series_id(event("2024-03-11"));
    // Skipping the occurrence makes 2024-03-13 answer like 2024-03-12, a Tuesday on which the
    // series never has a lesson: both report that there is no lesson that day.
    skip(s, kWed);
    struct Case {
        const char* cmd;
        json args;
        AppError expected;
    };
    const AppError no_booking{"crm/booking-not-found", "prenotazione inesistente"};
    // Id 99 is used for a member, a series and a booking that do not exist. Dates must be
    // zero-padded, so "2024-3-11" is invalid, and the message names the field that held the bad
    // date: occurrenceDate, fromDate or toDate. The copy into kPastMon is refused because its
    // target is past, whereas a past source is accepted, as the copying test shows.
    const Case cases[] = {
        {"crm_booking_create", booking_args(s, kMon, anna), {"crm/already-booked", "l'iscritto e' gia' prenotato a questa lezione"}},
        {"crm_booking_create", booking_args(s, kMon, gone), {"crm/member-archived", "l'iscritto e' archiviato"}},
        {"crm_booking_create", booking_args(s, kMon, 99), {"crm/member-not-found", "iscritto inesistente"}},
        {"crm_booking_create", booking_args(s, kPastMon, anna), {"crm/lesson-past", "la lezione e' gia' passata"}},
        {"crm_booking_create", booking_args(s, kWed, anna), {"crm/occurrence-not-found", "nessuna lezione il 2024-03-13"}},
        {"crm_booking_create", booking_args(s, "2024-03-12", anna), {"crm/occurrence-not-found", "nessuna lezione il 2024-03-12"}},
        {"crm_booking_create", booking_args(meeting, kMon, anna), input("l'evento non e' una lezione")},
        {"crm_booking_create", booking_args(99, kMon, anna), {"crm/series-not-found", "serie inesistente"}},
        {"crm_booking_create", booking_args(s, "2024-3-11", anna),
         {"crm/invalid-date", "data non valida in occurrenceDate: \u00AB2024-3-11\u00BB"}},
        {"crm_booking_check", booking_args(s, kMon, 99), {"crm/member-not-found", "iscritto inesistente"}},
        {"crm_booking_cancel", {{"id", 99}, {"today", kToday}}, no_booking},
        {"crm_booking_delete", {{"id", 99}}, no_booking},
        {"crm_booking_set_no_show", {{"id", 99}, {"noShow", true}, {"today", kToday}}, no_booking},
        {"crm_booking_set_notified", {{"id", 99}}, no_booking},
        {"crm_booking_set_notified", {{"id", booked}}, input("non c'e' nessuno da avvisare")},
        {"crm_booking_copy",
         {{"fromSeriesId", s}, {"fromDate", kMon}, {"toSeriesId", s}, {"toDate", kMon}, {"today", kToday}},
         input("la lezione di origine e quella di destinazione sono la stessa")},
        {"crm_booking_copy",
         {{"fromSeriesId", s}, {"fromDate", kMon}, {"toSeriesId", s}, {"toDate", kPastMon}, {"today", kToday}},
         {"crm/lesson-past", "la lezione e' gia' passata"}},
        {"crm_booking_copy",
         {{"fromSeriesId", s}, {"fromDate", "x"}, {"toSeriesId", s}, {"toDate", kMon}, {"today", kToday}},
         {"crm/invalid-date", "data non valida in fromDate: \u00ABx\u00BB"}},
        {"crm_booking_copy",
         {{"fromSeriesId", s}, {"fromDate", kMon}, {"toSeriesId", s}, {"toDate", "y"}, {"today", kToday}},
         {"crm/invalid-date", "data non valida in toDate: \u00ABy\u00BB"}},
    };
    const std::string before = states(s, kMon);
    for (const auto& k : cases) EXPECT_EQ(fails(k.cmd, k.args), k.expected) << k.cmd << " " << k.args.dump();
    EXPECT_EQ(states(s, kMon), before);
    // The comparison above covers one lesson; this count covers the whole table, so a booking
    // written for another date or series would show up too.
    EXPECT_EQ(count("crm_bookings"), 1);
}

// Deleting removes the row, so the member vanishes from the expected text, unlike a cancel, which
// leaves "Anna:cancelled". Promotion needs two things: the deleted booking held a place, and the
// lesson is not past on the day of the deletion.
TEST_F(Bookings, DeletingPromotesOnlyWhereAPlaceOfALessonAheadIsFreed) {
    const std::int64_t s = lesson_series(1);
    const std::int64_t anna = covered("Anna");
    const std::int64_t bruno = covered("Bruno");
    const std::int64_t carla = covered("Carla");
    struct Case {
        const char* date;
        const char* booked_on;  // the day the bookings are made
        int deleted;            // 0: Anna's booked place, 1: Bruno's waiting one
        const char* after;
    };
    // In the first case Anna's place goes to Bruno and Carla keeps waiting. In the second a
    // waiting booking is deleted, so Anna still fills the one place and Carla does not move. The
    // third frees a place in a lesson of 2024-03-04, but the deletion happens on 2024-03-10.
    const Case cases[] = {
        {kMon, kToday, 0, "Bruno:booked+ Carla:waiting"},
        {kWed, kToday, 1, "Anna:booked Carla:waiting"},
        {kPastMon, "2024-03-01", 0, "Bruno:waiting Carla:waiting"},  // a past lesson: nobody moves up
    };
    for (const auto& k : cases) {
        // Elements of a braced list are evaluated left to right, so Anna books first and gets the
        // place, then Bruno waits. The index k.deleted depends on that order.
        const std::int64_t ids[] = {book_id(s, k.date, anna, k.booked_on), book_id(s, k.date, bruno, k.booked_on)};
        book_id(s, k.date, carla, k.booked_on);
        EXPECT_EQ(ok("crm_booking_delete", {{"id", ids[k.deleted]}, {"today", kToday}}), json(nullptr));
        EXPECT_EQ(states(s, k.date), k.after) << k.date;
    }
    // Without today: the date of the command (2024-03-10).
    const std::int64_t a = book_id(s, "2024-03-18", anna);
    book_id(s, "2024-03-18", bruno);
    // The command is given no today here. The lesson of 2024-03-18 is ahead of its own date, so
    // Bruno is promoted as in the first case.
    ok("crm_booking_delete", {{"id", a}});
    EXPECT_EQ(states(s, "2024-03-18"), "Bruno:booked+");
}

// Copying takes over the members who hold a place in the source, booked or no-show, and gives them
// places in the target while there are free ones; the rest join its waiting list.
TEST_F(Bookings, CopyingIntoAFullerLesson) {
    const std::int64_t from = lesson_series(2, "Pilates");
    const std::int64_t to = lesson_series(1, "Yoga");
    const std::int64_t anna = covered("Anna");
    const std::int64_t bruno = covered("Bruno");
    const std::int64_t carla = covered("Carla");
    book_id(from, kPastMon, anna, "2024-03-01");
    const std::int64_t b = book_id(from, kPastMon, bruno, "2024-03-01");
    book_id(from, kPastMon, carla, "2024-03-01");  // waiting: not copied
    // A no-show still holds a place, so Bruno is copied along with Anna. The past date of the
    // source does not matter; the target must not be past.
    ok("crm_booking_set_no_show", {{"id", b}, {"noShow", true}, {"today", kToday}});

    json copy = {{"fromSeriesId", from}, {"fromDate", kPastMon}, {"toSeriesId", to}, {"toDate", kMon}, {"today", kToday}};
    // The target has one place: Anna gets it and Bruno waits, hence one of each. Carla was waiting
    // in the source, so she is not listed as skipped either.
    EXPECT_EQ(ok("crm_booking_copy", copy), json::parse(R"({"booked":1,"waiting":1,"skipped":[]})"));
    EXPECT_EQ(states(to, kMon), "Anna:booked Bruno:waiting");

    // From another lesson whose places hold a member already there, an
    // archived one and one that needs force: each is reported, in order.
    const std::int64_t other = lesson_series(5, "Zumba");
    const std::int64_t dario = covered("Dario");
    const std::int64_t nadia = member("Nadia", "Nuda");
    book_id(other, kMon, anna);
    book_id(other, kMon, dario);
    // Force is needed here merely to get Nadia into the source. It does not carry over: the copy
    // judges her again for the target and reports her as needsForce.
    book(other, kMon, nadia, true);
    // Dario is archived after booking, because an archived member could not be booked. His booking
    // stays in the source, so the copy meets it and has to report him.
    sql("UPDATE members SET archived_at = '2024-03-05T00:00:00Z' WHERE id = " + std::to_string(dario));
    copy = {{"fromSeriesId", other}, {"fromDate", kMon}, {"toSeriesId", to}, {"toDate", kMon}, {"today", kToday}};
    // The ids follow the order in which members were created: Anna 1, Dario 4, Nadia 5. The
    // skipped entries come in the order of the source bookings, and just the needsForce entry
    // lists its reasons.
    EXPECT_EQ(ok("crm_booking_copy", copy), json::parse(R"({"booked":0,"waiting":0,"skipped":[
        {"memberId":1,"memberName":"Rossi Anna","reason":"already"},
        {"memberId":4,"memberName":"Rossi Dario","reason":"archived"},
        {"memberId":5,"memberName":"Nuda Nadia","reason":"needsForce","reasons":["subscription","certificate"]}]})"));
    EXPECT_EQ(states(to, kMon), "Anna:booked Bruno:waiting");
    // With force the one skipped for warnings joins, onto the waiting list.
    copy["force"] = true;
    // Force lifts the warnings and nothing else: Anna is still there already and Dario is still
    // archived. Nadia waits because Anna holds the one place.
    EXPECT_EQ(ok("crm_booking_copy", copy), json::parse(R"({"booked":0,"waiting":1,"skipped":[
        {"memberId":1,"memberName":"Rossi Anna","reason":"already"},
        {"memberId":4,"memberName":"Rossi Dario","reason":"archived"}]})"));
    EXPECT_EQ(states(to, kMon), "Anna:booked Bruno:waiting Nadia:waiting");
}

// Counting the taken places and writing the booking must act as one step. If two calls could both
// count before either wrote, both would see the place as free and both would be booked.
TEST_F(Bookings, TwoDesksBookingTheLastPlaceAtOnce) {
    const std::int64_t s = lesson_series(1);
    const std::int64_t anna = covered("Anna");
    const std::int64_t bruno = covered("Bruno");
    // Ten Mondays and Wednesdays give ten separate lessons with one free place each. The outcome
    // depends on thread timing, so repeating the race gives an overlap more chances to happen.
    const char* days[] = {"2024-03-11", "2024-03-13", "2024-03-18", "2024-03-20", "2024-03-25", "2024-03-27",
                          "2024-04-01", "2024-04-03", "2024-04-08", "2024-04-10"};
    for (const char* day : days) {
        // Each thread writes its own element, and the elements are read after both joins, so the
        // array needs no lock.
        CmdResult<json> answers[2];
        std::thread first([&] { answers[0] = run("crm_booking_create", booking_args(s, day, anna)); });
        std::thread second([&] { answers[1] = run("crm_booking_create", booking_args(s, day, bruno)); });
        first.join();
        second.join();
        // Neither call may fail because the other is running: the loser must get a place on the
        // waiting list, not an error. This also has to stop the test before the results are
        // dereferenced.
        ASSERT_TRUE(answers[0] && answers[1]) << day;
        // Either thread may win, so both orders are accepted; two "booked" or two "waiting" are
        // not.
        const std::string got = (*answers[0])["status"].get<std::string>() + " " + (*answers[1])["status"].get<std::string>();
        EXPECT_TRUE(got == "booked waiting" || got == "waiting booked") << day << ": " << got;
        // The answers could be right while the table is not, so the stored rows are counted as
        // well: exactly one booked for that day.
        EXPECT_EQ(one("SELECT count(*) FROM crm_bookings WHERE status = 'booked' AND occurrence_date = '" +
                      std::string(day) + "'"),
                  "1");
    }
}

}  // namespace
}  // namespace vt::test::crm
