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

template <class T>
std::vector<T> sorted(std::vector<T> v) {
    std::sort(v.begin(), v.end(), [](const T& a, const T& b) {
        if constexpr (requires { a.member_id; })
            if (a.member_id != b.member_id) return a.member_id < b.member_id;
        return a.day < b.day;
    });
    return v;
}

class Activity : public Insights {};

TEST_F(Activity, EmptyTablesGiveEmptyLists) {
    auto a = vt::crm::load_lesson_attendance(conn(), day_of("2024-03-10"));
    auto f = vt::crm::monthly_lesson_fill(conn());
    auto w = vt::crm::workouts_from_store(conn());
    auto v = vt::crm::activity_from_visits(conn());
    ASSERT_TRUE(a && f && w && v);
    EXPECT_TRUE(a->empty() && f->empty() && w->empty() && v->empty());
}

TEST_F(Activity, BookingsMovedWaitingAndMissed) {
    const auto m = add_member("Anna", "Rossi");
    const auto s = add_series({.capacity = 10});
    const auto plain = add_series({});
    add_move(s, "2024-03-03", "2024-03-05", 4);
    add_skip(s, "2024-03-04");
    add_booking(s, "2024-03-03", m);                 // moved to the 5th
    add_booking(s, "2024-03-04", m, "no_show");      // a skip exception is not joined
    add_booking(s, "2024-03-08", m);                 // before today, not attended
    add_booking(s, "2024-03-07", m, "booked", "2024-03-07T18:00:00");
    add_booking(s, "2024-03-10", m);                 // today: never missed
    add_booking(s, "2024-03-09", m, "waiting");
    add_booking(s, "2024-03-09", add_member("Luca", "Bianchi"), "cancelled");
    add_booking(plain, "2024-03-01", m);
    add_booking(s, "bad-date", m);

    // Days of the places held: the 1st, 4th (no-show), 5th (moved from the
    // 3rd), 7th (attended), 8th, 10th (today).
    struct Case {
        bool on;
        const char* since;
        std::vector<const char*> missed;
    };
    const Case cases[] = {
        {false, "2024-01-01", {"2024-03-04"}},
        {true, "2024-03-08", {"2024-03-04", "2024-03-08"}},
        {true, "2024-03-09", {"2024-03-04"}},
        {true, "2024-03-01", {"2024-03-01", "2024-03-04", "2024-03-05", "2024-03-08"}},
        {true, "", {"2024-03-04"}},
        {true, "not a date", {"2024-03-04"}},
    };
    for (const auto& c : cases) {
        attendance(c.on, c.since);
        auto rows = vt::crm::load_lesson_attendance(conn(), day_of("2024-03-10"));
        ASSERT_TRUE(rows);
        std::vector<BookedLesson> expected;
        for (const char* d : {"2024-03-01", "2024-03-04", "2024-03-05", "2024-03-07", "2024-03-08", "2024-03-10"}) {
            bool missed = false;
            for (const char* x : c.missed) missed = missed || std::string(x) == d;
            expected.push_back({m, day_of(d), missed});
        }
        EXPECT_EQ(sorted(*rows), expected) << c.on << " " << c.since;
    }

    auto fill = vt::crm::monthly_lesson_fill(conn());
    ASSERT_TRUE(fill);
    EXPECT_EQ(sorted(*fill), (std::vector<LessonFill>{{day_of("2024-03-01"), 1, 0},
                                                      {day_of("2024-03-04"), 1, 10},
                                                      {day_of("2024-03-05"), 1, 4},
                                                      {day_of("2024-03-07"), 1, 10},
                                                      {day_of("2024-03-08"), 1, 10},
                                                      {day_of("2024-03-10"), 1, 10}}));
}

TEST_F(Activity, WorkoutsOfLinkedAthletesNotArchived) {
    const auto anna = add_member("Anna", "Rossi", {.athlete = "ath-1"});
    add_member("Gone", "Away", {.athlete = "ath-2", .archived_at = "2024-01-01T00:00:00Z"});
    add_entry("ath-1", "2024-03-05T18:20:00Z");
    add_entry("ath-1", "2024-03-05T07:00:00Z");
    add_entry("ath-1", std::nullopt);
    add_entry("ath-1", "");
    add_entry("ath-1", "yesterday");
    add_entry("ath-2", "2024-03-05T18:20:00Z");
    add_entry("ath-9", "2024-03-05T18:20:00Z");
    sql("INSERT INTO entries (key, vault_id, doc) VALUES ('broken', 'ath-1', 'not json')");
    auto rows = vt::crm::workouts_from_store(conn());
    ASSERT_TRUE(rows) << rows.error().message;
    EXPECT_EQ(*rows, (std::vector<WorkoutDay>{{anna, day_of("2024-03-05")}, {anna, day_of("2024-03-05")}}));
}

TEST_F(Activity, StaysFromVisits) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> visits;  // at, direction
        std::vector<std::optional<std::int64_t>> minutes;         // one per stay, in order
    };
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
    };
    std::vector<std::int64_t> members;
    for (const auto& c : cases) {
        const auto m = add_member(c.name, "Visite");
        members.push_back(m);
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
}

TEST(ActivityVisitTime, SecondOfDay) {
    struct Case {
        const char* at;
        std::optional<std::int64_t> second;
    };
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
