// The activity sources of the reports, on seeded rows: bookings with the
// missed flag under the attendance settings, the fill of each occurrence,
// workouts of linked athletes from the document store, and the stays built
// from visits; all of them on empty tables too.
#include <algorithm>
#include <vector>

#include "crm/insights/activity.h"
#include "insights_fixture.h"

namespace vt::test::crm {
namespace {

using vt::crm::BookedLesson;
using vt::crm::LessonFill;
using vt::crm::VisitStay;
using vt::crm::WorkoutDay;

// Takes the list by value, so the caller's rows keep their order. std::sort is not stable: rows
// that tie on every key compared here may come out in either order, so a comparison through this
// helper needs tied rows to be equal in their other fields too.
template <class T>
std::vector<T> sorted(std::vector<T> v) {
    // The order is member then day for rows that name a member, and day alone for the others.
    std::sort(v.begin(), v.end(), [](const T& a, const T& b) {
        // The requires test is settled at compile time for each T. For a row type without
        // member_id the comparison below is dropped rather than compiled, which lets one helper
        // serve both places and fills.
        if constexpr (requires { a.member_id; })
            if (a.member_id != b.member_id) return a.member_id < b.member_id;
        return a.day < b.day;
    });
    return v;
}

// Adds nothing to the fixture; it gives these tests their own suite name while the seeding helpers
// and conn() come from Insights.
class Activity : public Insights {};

// No rows must read as success with an empty list, not as an error, so a report on a new studio
// has something to work on.
TEST_F(Activity, EmptyTablesGiveEmptyLists) {
    auto a = vt::crm::load_lesson_attendance(conn(), day_of("2024-03-10"));
    auto f = vt::crm::monthly_lesson_fill(conn());
    auto w = vt::crm::workouts_from_store(conn());
    auto v = vt::crm::activity_from_visits(conn());
    // Stops the test if a load failed, because the next line dereferences all four results.
    ASSERT_TRUE(a && f && w && v);
    EXPECT_TRUE(a->empty() && f->empty() && w->empty() && v->empty());
}

// One member holds six places on six different days, and each attendance setting is expected to
// flag a different subset of them. The same bookings then give the fill per occurrence, which does
// not depend on those settings.
TEST_F(Activity, BookingsMovedWaitingAndMissed) {
    const auto m = add_member("Anna", "Rossi");
    const auto s = add_series({.capacity = 10});
    // A lesson without a capacity; its occurrence on the 1st is expected in the fills with
    // capacity 0.
    const auto plain = add_series({});
    // The 4 is a capacity of the moved occurrence itself. It wins over the 10 of the series, so
    // the fill of the 5th is 1 of 4.
    add_move(s, "2024-03-03", "2024-03-05", 4);
    add_skip(s, "2024-03-04");
    add_booking(s, "2024-03-03", m);                 // moved to the 5th
    add_booking(s, "2024-03-04", m, "no_show");      // a skip exception is not joined
    add_booking(s, "2024-03-08", m);                 // before today, not attended
    // The last argument marks the place as attended, which keeps the 7th out of the missed days
    // even when the since day is the 1st.
    add_booking(s, "2024-03-07", m, "booked", "2024-03-07T18:00:00");
    add_booking(s, "2024-03-10", m);                 // today: never missed
    // Neither a waiting place nor the cancelled one below may appear in the places or the fills,
    // so the 9th is in no expected list.
    add_booking(s, "2024-03-09", m, "waiting");
    add_booking(s, "2024-03-09", add_member("Luca", "Bianchi"), "cancelled");
    add_booking(plain, "2024-03-01", m);
    // A stored date that cannot be read drops this one row; the load still succeeds and returns
    // the other six.
    add_booking(s, "bad-date", m);

    // Days of the places held: the 1st, 4th (no-show), 5th (moved from the
    // 3rd), 7th (attended), 8th, 10th (today).
    struct Case {
        bool on;
        const char* since;
        std::vector<const char*> missed;
    };
    // The no-show of the 4th is missed under every setting. With the switch on, unattended places
    // from the since day up to the day before today join it: since the 8th adds the 8th, since the
    // 9th adds nothing, since the 1st adds the 1st, 5th and 8th. An empty or unreadable since day
    // behaves like the switch being off, so no past booking is flagged by accident.
    const Case cases[] = {
        {false, "2024-01-01", {"2024-03-04"}},
        {true, "2024-03-08", {"2024-03-04", "2024-03-08"}},
        {true, "2024-03-09", {"2024-03-04"}},
        {true, "2024-03-01", {"2024-03-01", "2024-03-04", "2024-03-05", "2024-03-08"}},
        {true, "", {"2024-03-04"}},
        {true, "not a date", {"2024-03-04"}},
    };
    for (const auto& c : cases) {
        // Only the two settings change from case to case; the bookings stay, so a difference in
        // the result comes from the settings.
        attendance(c.on, c.since);
        auto rows = vt::crm::load_lesson_attendance(conn(), day_of("2024-03-10"));
        ASSERT_TRUE(rows);
        std::vector<BookedLesson> expected;
        // The days are listed in ascending order and belong to one member, which is the order
        // sorted() gives, so expected needs no sorting.
        for (const char* d : {"2024-03-01", "2024-03-04", "2024-03-05", "2024-03-07", "2024-03-08", "2024-03-10"}) {
            bool missed = false;
            // One side is made a std::string so that the texts are compared; two const char* would
            // compare addresses.
            for (const char* x : c.missed) missed = missed || std::string(x) == d;
            expected.push_back({m, day_of(d), missed});
        }
        EXPECT_EQ(sorted(*rows), expected) << c.on << " " << c.since;
    }

    auto fill = vt::crm::monthly_lesson_fill(conn());
    ASSERT_TRUE(fill);
    // Each row is day, places held, capacity. The no-show of the 4th and the attended place of the
    // 7th both count as held, and the skip on the 4th leaves the series capacity of 10.
    EXPECT_EQ(sorted(*fill), (std::vector<LessonFill>{{day_of("2024-03-01"), 1, 0},
                                                      {day_of("2024-03-04"), 1, 10},
                                                      {day_of("2024-03-05"), 1, 4},
                                                      {day_of("2024-03-07"), 1, 10},
                                                      {day_of("2024-03-08"), 1, 10},
                                                      {day_of("2024-03-10"), 1, 10}}));
}

// Bookings joined in memory with their lessons and moved occurrences give
// the places and fills SQLite's own join gives, also for stored values of
// other storage classes than their columns' (rows written with the
// references off): a date stored as a blob is another occurrence than the
// same text, a lesson id stored as text or a real matches no lesson.
TEST_F(Activity, LessonsJoinAsSqliteJoinsThem) {
    const auto m = add_member("Anna", "Rossi");
    const auto s = add_series({.capacity = 10});
    const auto t = add_series({});
    add_move(s, "2024-03-03", "2024-03-05", 4);
    add_move(t, "2024-03-04", "2024-03-06");
    // Both dates of this move are blobs. SQLite holds a blob and a text unequal even with the same
    // bytes, so the move applies to the blob booking of the 7th added below and leaves the text
    // booking of the 7th where it is.
    sql("INSERT INTO agenda_exceptions (series_id, original_date, action, date) VALUES (" + std::to_string(s) +
        ", CAST('2024-03-07' AS BLOB), 'move', CAST('2024-03-08' AS BLOB))");
    add_booking(s, "2024-03-03", m);
    add_booking(s, "2024-03-07", m);
    add_booking(t, "2024-03-04", m, "no_show");
    // Some of the lesson ids inserted next refer to no lesson, which enforced foreign keys would
    // refuse.
    sql("PRAGMA foreign_keys = OFF");
    // Three dates times four lesson ids make twelve bookings. Only the three with the plain
    // integer id find a lesson; the id with .5, the text and 999 do not.
    for (const char* date : {"CAST('2024-03-03' AS BLOB)", "CAST('2024-03-07' AS BLOB)", "'2024-03-09'"})
        for (const std::string& series : std::vector<std::string>{std::to_string(s), std::to_string(s) + ".5", "'x'", "999"})
            sql("INSERT INTO crm_bookings (series_id, occurrence_date, member_id, status, created_at) VALUES (" + series +
                ", " + date + ", " + std::to_string(m) + ", 'booked', 'x')");
    sql("PRAGMA foreign_keys = ON");

    // The move condition stands in the ON clause, not in WHERE, so a booking without a moved
    // occurrence stays in the result with its own date.
    const std::string join =
        " FROM crm_bookings b LEFT JOIN agenda_exceptions e ON e.series_id = b.series_id AND "
        "e.original_date = b.occurrence_date AND e.action = 'move' WHERE b.status IN ('booked','no_show')";
    // A second connection to the same database file computes the expected values with SQL, apart
    // from the code under test.
    Conn c(dir_ / "studio.db");
    std::vector<BookedLesson> places;
    // This query does not join the lessons, so bookings whose lesson does not exist still count as
    // places. Taking no_show alone as missed is enough here because the today passed below, 1
    // March, lies before every booking.
    for (const auto& r : c.rows("SELECT b.member_id, COALESCE(e.date, b.occurrence_date), b.status" + join))
        if (auto d = vt::crm::parse_date_text(r[1])) places.push_back({std::stoll(r[0]), *d, r[2] == "no_show"});
    std::vector<LessonFill> fills;
    // The inner join drops bookings without a lesson. Capacity comes from the moved occurrence,
    // then the series, then 0: the 3rd of the first lesson gives 4, its 9th gives 10. Groups use
    // the stored date, not the moved one, so two occurrences that land on one day stay separate.
    for (const auto& r : c.rows("SELECT COALESCE(e.date, b.occurrence_date), count(*), COALESCE(e.capacity, s.capacity, 0) "
                              "FROM crm_bookings b JOIN agenda_series s ON s.id = b.series_id LEFT JOIN agenda_exceptions e "
                              "ON e.series_id = b.series_id AND e.original_date = b.occurrence_date AND e.action = 'move' "
                              "WHERE b.status IN ('booked','no_show') GROUP BY b.series_id, b.occurrence_date"))
        if (auto d = vt::crm::parse_date_text(r[0])) fills.push_back({*d, std::stoll(r[1]), std::stoll(r[2])});
    // The rows form six groups, five of the first lesson and one of the second. The floor keeps
    // the comparison below from passing on two nearly empty lists.
    ASSERT_GE(fills.size(), 5u);

    auto got_places = vt::crm::load_lesson_attendance(conn(), day_of("2024-03-01"));
    ASSERT_TRUE(got_places);
    EXPECT_EQ(sorted(*got_places), sorted(places));
    auto got_fills = vt::crm::monthly_lesson_fill(conn());
    ASSERT_TRUE(got_fills);
    EXPECT_EQ(*got_fills, fills);  // in lesson then stored date order, as SQLite groups them
}

// A workout counts when its entry has a readable start and its athlete is linked to a member who
// is not archived. Here ath-2 belongs to an archived member and ath-9 to nobody.
TEST_F(Activity, WorkoutsOfLinkedAthletesNotArchived) {
    const auto anna = add_member("Anna", "Rossi", {.athlete = "ath-1"});
    add_member("Gone", "Away", {.athlete = "ath-2", .archived_at = "2024-01-01T00:00:00Z"});
    add_entry("ath-1", "2024-03-05T18:20:00Z");
    add_entry("ath-1", "2024-03-05T07:00:00Z");
    // This entry and the two after it have no start, an empty one and a text that is no date. They
    // give no workout and must not fail the load.
    add_entry("ath-1", std::nullopt);
    add_entry("ath-1", "");
    add_entry("ath-1", "yesterday");
    add_entry("ath-2", "2024-03-05T18:20:00Z");
    add_entry("ath-9", "2024-03-05T18:20:00Z");
    // Inserted directly because the text is not JSON; one such document must not stop the others
    // from being read.
    sql("INSERT INTO entries (key, vault_id, doc) VALUES ('broken', 'ath-1', 'not json')");
    auto rows = vt::crm::workouts_from_store(conn());
    ASSERT_TRUE(rows) << rows.error().message;
    // Two workouts on one day stay two rows. They are equal, so the check does not depend on their
    // order.
    EXPECT_EQ(*rows, (std::vector<WorkoutDay>{{anna, day_of("2024-03-05")}, {anna, day_of("2024-03-05")}}));
}

// Visits are taken by time and paired per member: an entry opens a stay, the next exit closes it,
// and a second entry leaves the first stay without minutes. An exit with no open stay adds
// nothing.
TEST_F(Activity, StaysFromVisits) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> visits;  // at, direction
        // No value means a stay of unknown length, which differs from an empty list, where there
        // is no stay at all.
        std::vector<std::optional<std::int64_t>> minutes;         // one per stay, in order
    };
    // 09:00:00 to 10:29:31 is 5371 seconds, 89.5 minutes and a little, and rounds to 90. The exit
    // at 08:59 comes first and finds no open stay, so the later entry stays open. The entry in
    // month 13 neither opens a stay nor breaks the pair around it. In the signed parts, 09:-1:60
    // is 32400 - 60 + 60 seconds, the same as +9:00:00, hence 0 minutes.
    const Case cases[] = {
        {"in, out 90 minutes", {{"2024-05-01T09:00:00", "in"}, {"2024-05-01T10:29:31", "out"}}, {90}},
        {"out before in", {{"2024-05-01T09:00:00", "in"}, {"2024-05-01T08:59:00", "out"}}, {std::nullopt}},
        {"in, in, out", {{"2024-05-01T09:00:00", "in"}, {"2024-05-01T09:10:00", "in"}, {"2024-05-01T09:40:00", "out"}},
         {std::nullopt, 30}},
        {"out only", {{"2024-05-01T09:00:00", "out"}}, {}},
        {"no seconds", {{"2024-05-01T09:00", "in"}, {"2024-05-01T09:45", "out"}}, {45}},
        {"day only", {{"2024-05-01", "in"}, {"2024-05-01T09:45:00", "out"}}, {std::nullopt}},
        {"exit next day", {{"2024-05-01T23:00:00", "in"}, {"2024-05-02T01:00:00", "out"}}, {std::nullopt}},
        {"bad day skipped", {{"2024-05-01T09:00:00", "in"}, {"2024-13-01T09:30:00", "in"}, {"2024-05-01T09:30:00", "out"}},
         {30}},
        {"signed parts", {{"2024-05-01T+9:00:00", "in"}, {"2024-05-01T09:-1:60", "out"}}, {0}},
        {"bad part", {{"2024-05-01T09:00:xx", "in"}, {"2024-05-01T09:30:00", "out"}}, {std::nullopt}},
        // Visits of one stored time are taken in the order they were stored.
        {"exit stored before the entry of its time",
         {{"2024-05-01T09:00:00", "out"}, {"2024-05-01T09:00:00", "in"}, {"2024-05-01T09:30:00", "out"}}, {30}},
        {"entry, exit, entry at one time",
         {{"2024-05-01T09:00:00", "in"}, {"2024-05-01T09:00:00", "out"}, {"2024-05-01T09:00:00", "in"}},
         {0, std::nullopt}},
        {"two entries at one time", {{"2024-05-01T09:00:00", "in"}, {"2024-05-01T09:00:00", "in"}, {"2024-05-01T09:20:00", "out"}},
         {std::nullopt, 20}},
    };
    // Each case has its own member, so cases that share the same hours cannot pair with each
    // other. The ids stand at the same index as their cases.
    std::vector<std::int64_t> members;
    for (const auto& c : cases) {
        const auto m = add_member(c.name, "Visite");
        members.push_back(m);
        // The list order is the storing order, which decides between visits of one time.
        for (const auto& [at, dir] : c.visits) visit(m, at, dir);
    }
    auto rows = vt::crm::activity_from_visits(conn());
    ASSERT_TRUE(rows);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        std::vector<std::optional<std::int64_t>> got;
        for (const auto& s : *rows)
            if (s.member_id == members[i]) got.push_back(s.minutes);
        EXPECT_EQ(got, cases[i].minutes) << cases[i].name;
    }
    // The range form and the walk give the same stays in the same order.
    auto ranged = vt::crm::activity_from_visits_between(conn(), day_of("2024-04-30"), day_of("2024-05-02"));
    ASSERT_TRUE(ranged);
    std::vector<VisitStay> walked;
    // Every readable entry is on 1 May, so a walk over that single day must give the whole list,
    // including the stay whose exit is on 2 May.
    ASSERT_TRUE(vt::crm::each_stay_between(conn(), day_of("2024-05-01"), day_of("2024-05-01"),
                                           [&](const VisitStay& v) { walked.push_back(v); }));
    EXPECT_EQ(*ranged, *rows);
    EXPECT_EQ(walked, *rows);
}

// Training documents of every form: the start each gives is the one SQLite's
// own JSON reading gives, whether the plain reading takes the document or
// leaves it to SQLite.
TEST_F(Activity, WorkoutStartsReadAsSqliteReadsThem) {
    // The plain reading has three answers: a day text, an empty text when it is sure there is no
    // start, and no value when it hands the document to SQLite.
    struct Case {
        std::string doc;
        std::optional<std::string> plain;  // the plain reading's answer; none: left to SQLite
    };
    // Forty nested arrays are valid JSON to SQLite but deeper than the plain reading follows, so
    // this document is left to SQLite.
    const std::string deep = std::string(40, '[') + "1" + std::string(40, ']');
    // With a repeated key the first one counts, and a startedAt inside another object does not.
    // SQLite cuts ten characters, not bytes: 2024-03-1 followed by an accented letter is ten
    // characters in eleven bytes and is left to SQLite, while after 2024-03-26 the letter lies
    // past the cut and does no harm. Escapes inside the key or the first ten characters, and
    // malformed JSON, are left to SQLite too.
    const Case cases[] = {
        {R"({"vaultId":"ath-1","startedAt":"2024-03-05T07:00:00Z"})", "2024-03-05"},
        {R"( {"startedAt" : "2024-03-06" , "n": [1, -0.5, 1e5, 2E-3, true, false, null, {"a": "\n\u00e8"}]} )", "2024-03-06"},
        {R"({"startedAt":"2024-03-07","startedAt":"2024-03-08"})", "2024-03-07"},
        {R"({"note":"corsa \u00e8 bella","startedAt":"2024-03-09"})", "2024-03-09"},
        {"{\"note\":\"corsa \xc3\xa8\",\"startedAt\":\"2024-03-10\"}", "2024-03-10"},
        {R"({"startedAt":"2024-03-1\u00e8"})", std::nullopt},
        {"{\"startedAt\":\"2024-03-1\xc3\xa8\"}", std::nullopt},
        {"{\"startedAt\":\"2024-03-26\xc3\xa8\"}", "2024-03-26"},
        {R"({"x":{"startedAt":"2024-03-11"}})", ""},
        {R"({"startedAt":""})", ""},
        {R"({})", ""},
        {R"({"startedAt":"\u0032024-03-12"})", std::nullopt},
        {R"({"start\u0065dAt":"2024-03-13"})", std::nullopt},
        {R"({"startedAt":20240314})", std::nullopt},
        {R"({"startedAt":{"day":"2024-03-15"}})", std::nullopt},
        {R"(["2024-03-16"])", std::nullopt},
        {R"("2024-03-17")", std::nullopt},
        {"not json", std::nullopt},
        {"", std::nullopt},
        {R"({"a":01,"startedAt":"2024-03-18"})", std::nullopt},
        {R"({"a":1.,"startedAt":"2024-03-19"})", std::nullopt},
        {R"({"startedAt":"2024-03-20",})", std::nullopt},
        {R"({"startedAt":"2024-03-21"} x)", std::nullopt},
        {"{\"startedAt\":\"2024-03-22\x01\"}", std::nullopt},
        {"{\"a\":" + deep + ",\"startedAt\":\"2024-03-23\"}", std::nullopt},
        {R"({"a":nul,"startedAt":"2024-03-24"})", std::nullopt},
        {R"({"startedAt":"2024-03-25)", std::nullopt},
        {R"({"startedAt":"2024-03-27\)", std::nullopt},
        {R"({"note":"fine \"corsa\" \\","startedAt":"2024-03-28"})", "2024-03-28"},
        // Long texts: a control character, a quote or a backslash at
        // different places, bytes above ASCII, a longer key that starts
        // alike.
        {"{\"note\":\"abcdefghijklmn\x1fop\",\"startedAt\":\"2024-03-29\"}", std::nullopt},
        {"{\"note\":\"abcdefg\x1f\",\"startedAt\":\"2024-03-29\"}", std::nullopt},
        {R"({"note":"abcdefghijklm\"nopqrstuvw\\xyz","startedAt":"2024-03-30"})", "2024-03-30"},
        {"{\"note\":\"\xc3\xa8\xc3\xa8\xc3\xa8\xc3\xa8\xc3\xa8\x7f\",\"startedAtLonger\":1,\"startedAt\":\"2024-03-31\"}",
         "2024-03-31"},
        {R"({"note":"abcdefghijklmnopqrstuvwxyz0123456789","startedAt":"2024-04-01T07:00:00.000Z"})", "2024-04-01"},
    };
    const auto m = add_member("Anna", "Rossi", {.athlete = "ath-1"});
    for (const auto& c : cases) {
        EXPECT_EQ(vt::crm::plain_started_at(c.doc), c.plain) << c.doc;
        // One document at a time, so the rows loaded below can come from this case alone.
        sql("DELETE FROM entries");
        sql("INSERT INTO entries (key, vault_id, doc) VALUES ('e', 'ath-1', " + lit(c.doc) + ")");
        // json_extract raises an error on malformed text, so json_valid is asked first. A missing
        // start or a bad document becomes an empty text.
        const std::string sqlite_start = one(
            "SELECT coalesce(substr(CASE WHEN json_valid(doc) THEN json_extract(doc, '$.startedAt') END, 1, 10), '') "
            "FROM entries");
        // An answer of the plain reading must equal SQLite's; no answer claims nothing and is not
        // compared.
        if (c.plain) {
            EXPECT_EQ(*c.plain, sqlite_start) << c.doc;
        }
        auto rows = vt::crm::workouts_from_store(conn());
        ASSERT_TRUE(rows) << rows.error().message;
        std::vector<WorkoutDay> expected;
        // The expected row follows from SQLite's start whichever way the document was read; a
        // start that is no date expects no workout.
        if (auto d = vt::crm::parse_date_text(sqlite_start)) expected.push_back({m, *d});
        EXPECT_EQ(*rows, expected) << c.doc;
    }
    // A document stored as a blob is read by SQLite.
    sql("DELETE FROM entries");
    sql("INSERT INTO entries (key, vault_id, doc) VALUES ('b', 'ath-1', CAST('{\"startedAt\":\"2024-03-25\"}' AS BLOB))");
    auto rows = vt::crm::workouts_from_store(conn());
    ASSERT_TRUE(rows);
    EXPECT_EQ(*rows, (std::vector<WorkoutDay>{{m, day_of("2024-03-25")}}));
}

// A plain TEST, since the function works on the text alone and needs no studio.
TEST(ActivityVisitTime, SecondOfDay) {
    struct Case {
        const char* at;
        std::optional<std::int64_t> second;
    };
    // 09:00 is 9 * 3600 = 32400, and seconds may be absent. Hours and minutes are both required,
    // an empty or a fourth part gives no value, and so does a number too large for 64 bits. A sign
    // is accepted: -1:00 gives -3600.
    const Case cases[] = {
        {"2024-05-01T09:00:00", 32400}, {"2024-05-01T09:00", 32400}, {"2024-05-01 09:00:05", 32405},
        {"2024-05-01", std::nullopt},   {"2024-05-01T", std::nullopt}, {"2024-05-01T09", std::nullopt},
        {"2024-05-01T:00", std::nullopt}, {"2024-05-01T09::00", std::nullopt}, {"2024-05-01T09:00:", std::nullopt},
        {"2024-05-01T09:00:00:00", std::nullopt}, {"2024-05-01T-1:00", -3600},
        {"2024-05-01T99999999999999999999:00", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(vt::crm::visit_second_of_day(c.at), c.second) << c.at;
}

}  // namespace
}  // namespace vt::test::crm
