// Series edits against their bookings and the impact preview, through the
// crm command on a real database: a table of edits and removals per scope
// with the bookings they leave (written by hand), the refusals that undo
// what was already cancelled, series of other kinds, and the preview of
// each edit, which changes nothing, leaves no transaction open and counts
// exactly what the edit then does. The preview's guard on its own: its
// unwinding after a failure, an exception, and a savepoint already gone.
#include <sqlite3.h>

#include <stdexcept>

#include "crm/agenda/agenda_fixture.h"
#include "crm/classes/impact.h"
#include "crm/sql.h"

namespace vt::test::crm {
namespace {

using namespace vt::crm;

constexpr const char* kToday = "2024-03-13";  // a Wednesday

struct Seed {
    bool without_history = false;           // no booked lesson before today
    const char* move_0318_to = nullptr;     // the lesson of the 18th moved to that day
};

struct Case {
    const char* what;
    const char* action;                     // "update" or "delete"
    const char* scope;
    const char* occurrence;                 // or null
    std::function<json(json)> input;        // the lesson's input changed (update)
    Seed seed;
    std::vector<std::string> after;         // "<member> <occurrence> <status> <S|N>" by booking id, or
    std::optional<AppError> refused;        // the refusal (nothing changes)
};

class SeriesImpact : public AgendaArea {
protected:
    void SetUp() override {
        for (const char* n : {"Anna", "Bruno", "Carla", "Dario"}) people.push_back(member(n, "Test"));
        pilates = course("Pilates");
    }

    // Mondays and Wednesdays at 18:00 from 2024-03-04, two places.
    static json base_input() {
        json l = lesson(0);
        l["startDate"] = "2024-03-04";
        l["capacity"] = 2;
        return l;
    }
    json input_of_case(const Case& c) {
        json in = base_input();
        in["courseId"] = pilates;
        return c.input ? c.input(in) : in;
    }

    // The lesson series and its bookings, by id:
    //   Bruno 03-06 waiting (past), Anna, Bruno booked and Carla waiting on
    //   the 18th, Anna booked and Dario cancelled on the 20th, Bruno booked
    //   and Carla waiting on the 25th, Anna booked on the 11th (past).
    void seed(const Seed& s) {
        sql("DELETE FROM crm_bookings; DELETE FROM agenda_exceptions; DELETE FROM agenda_series");
        json in = base_input();
        in["courseId"] = pilates;
        series = series_id(in);
        const std::int64_t anna = people[0], bruno = people[1], carla = people[2], dario = people[3];
        book("2024-03-06", bruno, "waiting");
        book("2024-03-18", anna, "booked");
        book("2024-03-18", bruno, "booked");
        book("2024-03-18", carla, "waiting");
        book("2024-03-20", anna, "booked");
        book("2024-03-20", dario, "cancelled");
        book("2024-03-25", bruno, "booked");
        book("2024-03-25", dario, "booked");
        book("2024-03-25", carla, "waiting");
        if (!s.without_history) book("2024-03-11", anna, "booked");
        if (s.move_0318_to)
            sql("INSERT INTO agenda_exceptions (series_id, original_date, action, date) VALUES (" +
                std::to_string(series) + ", '2024-03-18', 'move', '" + s.move_0318_to + "')");
    }
    void book(const char* day, std::int64_t who, const char* status) {
        sql("INSERT INTO crm_bookings (series_id, occurrence_date, member_id, status, created_at) VALUES (" +
            std::to_string(series) + ", '" + day + "', " + std::to_string(who) + ", '" + status + "', '2024-03-01T00:00:0" +
            std::to_string(++stamp % 10) + "Z')");
    }

    std::vector<std::string> bookings() {
        std::vector<std::string> out;
        const std::string rows = one(
            "SELECT ifnull(group_concat(line, '|'), '') FROM (SELECT m.first_name || ' ' || b.occurrence_date || ' ' || "
            "b.status || ' ' || CASE WHEN b.series_id = " +
            std::to_string(series) + " THEN 'S' ELSE 'N' END AS line FROM crm_bookings b JOIN members m ON m.id = "
                                     "b.member_id ORDER BY b.id)");
        for (std::size_t at = 0; !rows.empty() && at <= rows.size();) {
            const std::size_t bar = rows.find('|', at);
            out.push_back(rows.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
            if (bar == std::string::npos) break;
            at = bar + 1;
        }
        return out;
    }
    // Series and exceptions, to see that a preview left them alone.
    std::string agenda() {
        return one("SELECT ifnull(group_concat(r, '|'), '') FROM (SELECT id || ' ' || start_date || ' ' || "
                   "ifnull(until_date, '-') || ' ' || ifnull(by_weekday, '-') || ' ' || ifnull(capacity, '-') AS r "
                   "FROM agenda_series ORDER BY id)") +
               " # " + exceptions_of(series);
    }
    // Live bookings as (id, lesson), to count what an edit did.
    std::map<std::string, std::string> live() {
        std::map<std::string, std::string> out;
        const std::string rows = one(
            "SELECT ifnull(group_concat(id || '=' || series_id || ':' || occurrence_date, ','), '') FROM crm_bookings "
            "WHERE status <> 'cancelled'");
        std::size_t at = 0;
        while (!rows.empty() && at < rows.size()) {
            std::size_t comma = rows.find(',', at);
            if (comma == std::string::npos) comma = rows.size();
            const std::string item = rows.substr(at, comma - at);
            out[item.substr(0, item.find('='))] = item.substr(item.find('=') + 1);
            at = comma + 1;
        }
        return out;
    }

    json args_of(const Case& c, bool preview) {
        json a = {{"id", series}, {"scope", c.scope}, {"today", kToday}};
        if (c.occurrence) a["occurrenceDate"] = c.occurrence;
        if (std::string(c.action) == "update") a["input"] = input_of_case(c);
        if (preview) a["action"] = c.action;
        return a;
    }

    std::vector<std::int64_t> people;
    std::int64_t pilates = 0;
    std::int64_t series = 0;
    int stamp = 0;
};

const AppError kHistory{"crm/lesson-has-history",
                        "la serie ha lezioni passate con prenotazioni: cancellala da una data in poi"};

json set(json in, const char* key, json value) {
    in[key] = std::move(value);
    return in;
}

const std::vector<std::string> kSeeded = {
    "Bruno 2024-03-06 waiting S",  "Anna 2024-03-18 booked S",  "Bruno 2024-03-18 booked S",
    "Carla 2024-03-18 waiting S",  "Anna 2024-03-20 booked S",  "Dario 2024-03-20 cancelled S",
    "Bruno 2024-03-25 booked S",   "Dario 2024-03-25 booked S",  "Carla 2024-03-25 waiting S",
    "Anna 2024-03-11 booked S"};

std::vector<std::string> changed(std::vector<std::string> rows, std::initializer_list<std::pair<int, const char*>> edits) {
    for (const auto& [i, line] : edits) rows[static_cast<std::size_t>(i)] = line;
    return rows;
}

TEST_F(SeriesImpact, EditsAndRemovalsAgainstTheirBookings) {
    const Case cases[] = {
        {"all: two more places fill from the waiting lists of lessons ahead", "update", "all", nullptr,
         [](json in) { return set(in, "capacity", 4); }, {},
         changed(kSeeded, {{3, "Carla 2024-03-18 booked S"}, {8, "Carla 2024-03-25 booked S"}}), std::nullopt},
        {"all: Mondays only cancels the Wednesdays, the past waiting one too", "update", "all", nullptr,
         [](json in) { return set(in, "byWeekday", {"MO"}); }, {},
         changed(kSeeded, {{0, "Bruno 2024-03-06 cancelled S"}, {4, "Anna 2024-03-20 cancelled S"}}), std::nullopt},
        {"all: Wednesdays only reaches the booked Monday before today, after cancelling others", "update", "all",
         nullptr, [](json in) { return set(in, "byWeekday", {"WE"}); }, {}, kSeeded, kHistory},
        {"following the 18th on Wednesdays: the 20th moves to the new series, the Mondays go", "update", "following",
         "2024-03-18", [](json in) { return set(set(in, "byWeekday", {"WE"}), "startDate", "2024-03-18"); }, {},
         changed(kSeeded, {{1, "Anna 2024-03-18 cancelled S"},
                           {2, "Bruno 2024-03-18 cancelled S"},
                           {3, "Carla 2024-03-18 cancelled S"},
                           {4, "Anna 2024-03-20 booked N"},
                           {6, "Bruno 2024-03-25 cancelled S"},
                           {7, "Dario 2024-03-25 cancelled S"},
                           {8, "Carla 2024-03-25 cancelled S"}}),
         std::nullopt},
        {"one: three places on the 18th promote that lesson only", "update", "one", "2024-03-18",
         [](json in) { return set(set(in, "capacity", 3), "startDate", "2024-03-18"); }, {},
         changed(kSeeded, {{3, "Carla 2024-03-18 booked S"}}), std::nullopt},
        {"one: a past lesson may change and cancels nothing", "update", "one", "2024-03-11",
         [](json in) { return set(set(in, "startTime", "19:00"), "startDate", "2024-03-11"); }, {}, kSeeded,
         std::nullopt},
        {"delete one ahead cancels its bookings, promoting nobody", "delete", "one", "2024-03-18", nullptr, {},
         changed(kSeeded, {{1, "Anna 2024-03-18 cancelled S"},
                           {2, "Bruno 2024-03-18 cancelled S"},
                           {3, "Carla 2024-03-18 cancelled S"}}),
         std::nullopt},
        {"delete one past with a booked member", "delete", "one", "2024-03-11", nullptr, {}, kSeeded, kHistory},
        {"delete one past with only a waiting member", "delete", "one", "2024-03-06", nullptr, {},
         changed(kSeeded, {{0, "Bruno 2024-03-06 cancelled S"}}), std::nullopt},
        {"delete following today", "delete", "following", "2024-03-13", nullptr, {},
         changed(kSeeded, {{1, "Anna 2024-03-18 cancelled S"},
                           {2, "Bruno 2024-03-18 cancelled S"},
                           {3, "Carla 2024-03-18 cancelled S"},
                           {4, "Anna 2024-03-20 cancelled S"},
                           {6, "Bruno 2024-03-25 cancelled S"},
                           {7, "Dario 2024-03-25 cancelled S"},
                           {8, "Carla 2024-03-25 cancelled S"}}),
         std::nullopt},
        {"delete following, the lesson of the 18th held on the 12th", "delete", "following", "2024-03-18", nullptr,
         {.move_0318_to = "2024-03-12"}, kSeeded, kHistory},
        {"delete all with history", "delete", "all", nullptr, nullptr, {}, kSeeded, kHistory},
        {"delete all without history removes every row, cancelled ones too", "delete", "all", nullptr, nullptr,
         {.without_history = true}, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        seed(c.seed);
        const auto rows_before = bookings();
        const std::string agenda_before = agenda();
        const auto live_before = live();

        // the preview changes nothing and leaves no transaction open
        auto preview = run("crm_series_impact", args_of(c, true));
        EXPECT_EQ(bookings(), rows_before);
        EXPECT_EQ(agenda(), agenda_before);
        EXPECT_NE(sqlite3_get_autocommit(conn()), 0);

        auto edit = run(std::string("crm_series_") + c.action, args_of(c, false));
        if (c.refused) {
            ASSERT_FALSE(edit);
            EXPECT_EQ(edit.error(), *c.refused);
            ASSERT_FALSE(preview);
            EXPECT_EQ(preview.error(), *c.refused);
            EXPECT_EQ(bookings(), rows_before);
            EXPECT_EQ(agenda(), agenda_before);
            continue;
        }
        ASSERT_TRUE(edit) << edit.error().code << " " << edit.error().message;
        EXPECT_EQ(bookings(), c.after);

        // what the edit did, counted from the rows
        const auto live_after = live();
        std::int64_t gone = 0;
        std::set<std::string> lessons;
        for (const auto& [id, lesson] : live_before)
            if (!live_after.contains(id)) {
                ++gone;
                lessons.insert(lesson);
            }
        ASSERT_TRUE(preview) << preview.error().code << " " << preview.error().message;
        EXPECT_EQ(*preview, (json{{"cancelledBookings", gone}, {"lessons", static_cast<std::int64_t>(lessons.size())}}));
    }
}

TEST_F(SeriesImpact, CancelsAndLessonsCounted) {
    seed({});
    // following the 13th on Fridays: no lesson from then on stays; the 18th
    // (three), the 20th (one) and the 25th (three) go
    auto r = ok("crm_series_impact", {{"id", series},
                                      {"action", "update"},
                                      {"input", set(set(set(base_input(), "courseId", pilates), "byWeekday", {"FR"}),
                                                    "startDate", "2024-03-13")},
                                      {"scope", "following"},
                                      {"occurrenceDate", "2024-03-13"},
                                      {"today", kToday}});
    EXPECT_EQ(r, (json{{"cancelledBookings", 7}, {"lessons", 3}}));
}

TEST_F(SeriesImpact, UnknownPreviewsAndKinds) {
    seed({});
    const AppError unknown{"crm/invalid-input", "anteprima di un'operazione sconosciuta"};
    const auto before = bookings();
    EXPECT_EQ(fails("crm_series_impact", {{"id", series}, {"action", "move"}, {"scope", "all"}, {"today", kToday}}),
              unknown);
    EXPECT_EQ(fails("crm_series_impact", {{"id", series}, {"action", "update"}, {"scope", "all"}, {"today", kToday}}),
              unknown);
    EXPECT_EQ(fails("crm_series_impact", {{"id", 999}, {"action", "delete"}, {"scope", "all"}, {"today", kToday}}),
              (AppError{"crm/series-not-found", "serie inesistente"}));
    EXPECT_NE(sqlite3_get_autocommit(conn()), 0);

    // a lesson stays a lesson
    const json as_event = with(event("2024-03-04"), "title", "Riunione");
    EXPECT_EQ(fails("crm_series_update", {{"id", series}, {"input", as_event}, {"scope", "all"}, {"today", kToday}}),
              (AppError{"crm/invalid-input", "una lezione resta una lezione"}));
    EXPECT_EQ(bookings(), before);

    // another kind takes the plain road and its preview counts nothing,
    // even with bookings stored under its id
    const std::int64_t plain = series_id(event("2024-03-18"));
    sql("INSERT INTO crm_bookings (series_id, occurrence_date, member_id, status, created_at) VALUES (" +
        std::to_string(plain) + ", '2024-03-18', " + std::to_string(people[0]) + ", 'booked', '2024-03-01T00:00:00Z')");
    const json moved = with(event("2024-03-19"), "title", "Altro");
    EXPECT_EQ(ok("crm_series_impact",
                 {{"id", plain}, {"action", "update"}, {"input", moved}, {"scope", "all"}, {"today", kToday}}),
              (json{{"cancelledBookings", 0}, {"lessons", 0}}));
    const std::int64_t bare = series_id(event("2024-03-20"));
    EXPECT_EQ(ok("crm_series_impact", {{"id", bare}, {"action", "delete"}, {"scope", "all"}, {"today", kToday}}),
              (json{{"cancelledBookings", 0}, {"lessons", 0}}));
    ok("crm_series_update", {{"id", plain}, {"input", moved}, {"scope", "all"}});
    EXPECT_EQ(one("SELECT status FROM crm_bookings WHERE series_id = " + std::to_string(plain)), "booked");
}

TEST_F(SeriesImpact, PreviewGuardAlwaysUnwinds) {
    seed({});
    const std::string n = std::to_string(count("crm_bookings"));
    auto rows = [&] { return std::to_string(count("crm_bookings")); };

    // closed after work: nothing stays, no transaction
    {
        auto g = PreviewGuard::open(conn());
        ASSERT_TRUE(g);
        sql("DELETE FROM crm_bookings");
        EXPECT_TRUE(g->close());
    }
    EXPECT_EQ(rows(), n);
    EXPECT_NE(sqlite3_get_autocommit(conn()), 0);

    // an exception on the way out
    try {
        auto g = PreviewGuard::open(conn());
        ASSERT_TRUE(g);
        sql("DELETE FROM crm_bookings");
        throw std::runtime_error("boom");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(rows(), n);
    EXPECT_NE(sqlite3_get_autocommit(conn()), 0);

    // the savepoint already gone inside an outer transaction: the unwinding
    // fails, its failure is answered, and a plain ROLLBACK ends the rest
    sql("BEGIN");
    {
        auto g = PreviewGuard::open(conn());
        ASSERT_TRUE(g);
        sql("DELETE FROM crm_bookings");
        sql("RELEASE impact_preview");
        auto closed = g->close();
        ASSERT_FALSE(closed);
        EXPECT_NE(closed.error().message.find("impact_preview"), std::string::npos) << closed.error().message;
    }
    EXPECT_NE(sqlite3_get_autocommit(conn()), 0);
    EXPECT_EQ(rows(), n);
    // and the next write works
    ok("crm_member_create", {{"input", {{"firstName", "Eva"}, {"lastName", "Test"}}}});
}

}  // namespace
}  // namespace vt::test::crm
