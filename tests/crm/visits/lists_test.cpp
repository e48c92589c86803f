// The day's visits and the members inside, a member's latest visits with
// the default and odd limits, and deleting a visit, which re-alternates the
// member's day.
#include "crm/visits/visits_fixture.h"

namespace vt::test::crm {
namespace {

TEST_F(VisitsArea, TheDayListsNewestFirstAndWhoIsInside) {
    // A day without visits answers two empty arrays, not null and not an error.
    EXPECT_EQ(ok("crm_visits_day", {{"date", "2024-03-10"}}), (json{{"visits", json::array()}, {"inside", json::array()}}));

    const std::int64_t anna = member();                    // in 09:00, out 10:00, in 18:00: inside
    const std::int64_t bruno = member("Bruno", "Bianchi");  // in 09:30, out 11:00: gone
    const std::int64_t gina = member("Gina", "Verdi");      // in 12:00: inside, archived all the same
    // The raw SQL here and below names anna as 1 and gina as 3, which holds only while the members
    // are created in this order.
    sql("UPDATE members SET phone = '333' WHERE id = 1");
    for (const char* at : {"2024-03-10T09:00:00", "2024-03-10T10:00:00", "2024-03-10T18:00:00"}) ASSERT_TRUE(enter(anna, at));
    for (const char* at : {"2024-03-10T09:30:00", "2024-03-10T11:00:00"}) ASSERT_TRUE(enter(bruno, at));
    ASSERT_TRUE(enter(gina, "2024-03-10T12:00:00"));
    ASSERT_TRUE(enter(gina, "2024-03-11T08:00:00"));  // another day
    sql("UPDATE members SET archived_at = '2024-03-10T13:00:00Z' WHERE id = 3");

    json day = ok("crm_visits_day", {{"date", "2024-03-10"}});
    std::vector<std::string> times;
    // Takes "18:00" out of "2024-03-10T18:00:00": five characters from position 11, just after the
    // T.
    for (const auto& v : day["visits"]) times.push_back(v["visit"]["at"].get<std::string>().substr(11, 5));
    // Six of the seven visits: gina's on the 11th stays out. The members' visits are merged into
    // one list by time.
    EXPECT_EQ(times, (std::vector<std::string>{"18:00", "12:00", "11:00", "10:00", "09:30", "09:00"}));
    // A member is inside when their latest visit of the day is an entry. Bruno's latest is the
    // exit at 11:00, so anna (18:00) and gina (12:00) remain, again newest first.
    ASSERT_EQ(day["inside"].size(), 2u);
    EXPECT_EQ(day["inside"][0]["visit"]["at"], "2024-03-10T18:00:00");
    EXPECT_EQ(day["inside"][0]["memberName"], "Rossi Anna");
    EXPECT_EQ(day["inside"][0]["phone"], "333");
    EXPECT_EQ(day["inside"][1]["memberName"], "Verdi Gina");
    EXPECT_EQ(day["inside"][1]["phone"], nullptr);
    EXPECT_EQ(fails("crm_visits_day", {{"date", "2024-02-30"}}),
              (AppError{"crm/invalid-date", "data non valida in date: \u00AB2024-02-30\u00BB"}));
}

TEST_F(VisitsArea, EqualTimesListByIdDescending) {
    const std::int64_t anna = member();
    // Both rows are put in with visit() because enter() would answer the second one as a duplicate
    // of the first and store nothing.
    visit(anna, "2024-03-10T09:00:00", "in");
    visit(anna, "2024-03-10T09:00:00", "out");
    json day = ok("crm_visits_day", {{"date", "2024-03-10"}});
    EXPECT_EQ(day["visits"][0]["visit"]["id"], 2);
    EXPECT_EQ(day["inside"], json::array());  // the latest met is the exit
}

TEST_F(VisitsArea, AMembersVisitsHonourTheLimit) {
    const std::int64_t anna = member();
    for (int i = 0; i < 25; ++i) {
        // 19 characters of date and time plus the closing zero byte. The loop fills days 01 to 25,
        // one visit a day.
        char at[20];
        std::snprintf(at, sizeof at, "2024-03-%02dT10:00:00", i + 1);
        visit(anna, at);
    }
    struct Case {
        json args;
        std::size_t n;
    };
    // A missing limit and a null one both mean 20, 0 gives nothing, and a negative one lifts the
    // limit, so all 25 come back. An unknown member gives an empty list, not an error.
    const Case cases[] = {
        {{{"memberId", anna}}, 20}, {{{"memberId", anna}, {"limit", 0}}, 0}, {{{"memberId", anna}, {"limit", 3}}, 3},
        {{{"memberId", anna}, {"limit", -1}}, 25}, {{{"memberId", anna}, {"limit", nullptr}}, 20},
        {{{"memberId", 99}}, 0},
    };
    for (const auto& k : cases) EXPECT_EQ(ok("crm_member_visits", k.args).size(), k.n) << k.args.dump();
    json latest = ok("crm_member_visits", {{"memberId", anna}, {"limit", 1}});
    // The limit keeps the newest visits: with 1, only the one of day 25 is left.
    EXPECT_EQ(latest[0]["at"], "2024-03-25T10:00:00");
    EXPECT_EQ(latest[0].size(), 7u);
}

TEST_F(VisitsArea, DeletingAVisitReAlternatesTheDay) {
    const std::int64_t anna = member();
    for (const char* at : {"2024-03-10T09:00:00", "2024-03-10T10:00:00", "2024-03-10T18:00:00"}) ASSERT_TRUE(enter(anna, at));
    EXPECT_EQ(ok("crm_visit_delete", {{"id", 1}}), nullptr);
    // The visits left, 10:00 and 18:00, were stored as out and in. With the 09:00 entry gone, the
    // day starts again from in, so both rows flip.
    EXPECT_EQ(directions(anna), "in,out");
    EXPECT_EQ(fails("crm_visit_delete", {{"id", 1}}), (AppError{"crm/visit-not-found", "passaggio inesistente"}));
    // warnings are never recomputed
    EXPECT_EQ(one("SELECT warnings FROM crm_visits WHERE id = 2"), "[\"subscription\",\"certificate\"]");
}

}  // namespace
}  // namespace vt::test::crm
