// The agenda of a range through the crm command on a real database: the
// items of a table of windows in the one agenda order (moved, skipped and
// kept occurrences, multi-day events that began before the range, the
// width limit), the fields of each kind of item, the expiry items of
// subscriptions and certificates, and a member's next appointments.
#include "agenda_fixture.h"

namespace vt::test::crm {
namespace {

class AgendaRange : public AgendaArea {
protected:
    void SetUp() override {
        anna = member("Anna", "Rossi");
        bruno = member("Bruno", "Verdi");
        carla = member("Carla", "Bianchi");
        room_a = room("Sala A");
        room_b = room("Sala B");
        marco = instructor("Marco");
        pilates = course("Pilates");
        sql("UPDATE crm_courses SET color = '#112233' WHERE id = " + std::to_string(pilates));

        // 2024-03-11 is a Monday.
        gym = series_id(with(with(with(event("2024-03-09"), "kind", "gym_event"), "title", "Open day"), "days", 3));
        json l = lesson(pilates);
        l["roomId"] = room_a;
        l["instructorId"] = marco;
        pil = series_id(l);
        appt = series_id(appointment(anna));
        json g = event("2024-03-11");
        g["allDay"] = false;
        g["startTime"] = "18:00";
        g["durationMin"] = 30;
        meeting = series_id(g);
        reminder = series_id(with(with(event("2024-03-12"), "kind", "task"), "title", "Chiamare"));

        // 2024-03-13 moved to the 14th at 19:00 in room B; 2024-03-18 skipped.
        sql("INSERT INTO agenda_exceptions (series_id, original_date, action, date, start_time, room_id) VALUES (" +
            std::to_string(pil) + ", '2024-03-13', 'move', '2024-03-14', '19:00', " + std::to_string(room_b) + ")");
        sql("INSERT INTO agenda_exceptions (series_id, original_date, action) VALUES (" + std::to_string(pil) +
            ", '2024-03-18', 'skip')");
        ok("crm_occurrence_set_done", {{"seriesId", reminder}, {"occurrenceDate", "2024-03-12"}, {"done", true}});

        booking(pil, "2024-03-11", anna, "booked");
        booking(pil, "2024-03-11", bruno, "booked", "2024-03-09T10:00:00Z");
        booking(pil, "2024-03-11", carla, "waiting");
        booking(pil, "2024-03-13", bruno, "cancelled");

        subscription(anna, "2024-02-13", "2024-03-12");
        certificate(anna, "2024-03-12");
    }

    void booking(std::int64_t series, const char* day, std::int64_t member_id, const char* status,
                 const char* promoted = nullptr) {
        sql("INSERT INTO crm_bookings (series_id, occurrence_date, member_id, status, promoted_at, created_at) VALUES (" +
            std::to_string(series) + ", '" + day + "', " + std::to_string(member_id) + ", '" + status + "', " +
            (promoted ? "'" + std::string(promoted) + "'" : std::string("NULL")) + ", '2024-03-01T00:00:00Z')");
    }
    std::int64_t subscription(std::int64_t member_id, const char* start, const char* end,
                              const char* cancelled = nullptr) {
        sql("INSERT INTO subscriptions (member_id, plan_name, price_cents, duration_n, duration_unit, start_date, "
            "end_date, cancelled_on, created_at) VALUES (" +
            std::to_string(member_id) + ", 'Mensile', 5000, 1, 'month', '" + start + "', '" + end + "', " +
            (cancelled ? "'" + std::string(cancelled) + "'" : std::string("NULL")) + ", '2024-01-01T00:00:00Z')");
        return std::stoll(one("SELECT max(id) FROM subscriptions"));
    }
    std::int64_t certificate(std::int64_t member_id, const char* expires, const char* kind = "non_agonistico") {
        sql("INSERT INTO medical_certificates (member_id, kind, expires_on, created_at) VALUES (" +
            std::to_string(member_id) + ", '" + kind + "', '" + expires + "', '2024-01-01T00:00:00Z')");
        return std::stoll(one("SELECT max(id) FROM medical_certificates"));
    }

    json range(const char* from, const char* to, const char* today = "2024-03-10") {
        return ok("crm_agenda_range", {{"from", from}, {"to", to}, {"today", today}});
    }
    static std::vector<std::string> keys(const json& items) {
        std::vector<std::string> out;
        for (const auto& i : items) out.push_back(i["key"].get<std::string>());
        return out;
    }
    std::string key(std::int64_t series, const char* day) { return "series:" + std::to_string(series) + ":" + day; }
    static const json* find(const json& items, const std::string& k) {
        for (const auto& i : items)
            if (i["key"] == k) return &i;
        return nullptr;
    }

    std::int64_t anna = 0, bruno = 0, carla = 0, room_a = 0, room_b = 0, marco = 0, pilates = 0;
    std::int64_t gym = 0, pil = 0, appt = 0, meeting = 0, reminder = 0;
};

TEST_F(AgendaRange, WindowsInAgendaOrder) {
    const std::string sub = "subscription:" + one("SELECT id FROM subscriptions");
    const std::string cert = "certificate:" + one("SELECT id FROM medical_certificates");
    struct Case {
        const char* from;
        const char* to;
        std::vector<std::string> keys;
    };
    const Case cases[] = {
        // one day: the open day began two days before; timed items by rank
        // (appointment, generic, lesson), the generic and the lesson at 18:00
        {"2024-03-11", "2024-03-11",
         {key(gym, "2024-03-09"), key(appt, "2024-03-11"), key(meeting, "2024-03-11"), key(pil, "2024-03-11")}},
        // expiries first on their day, then the reminder; the 13th on the
        // 14th; the 18th skipped
        {"2024-03-12", "2024-03-18", {sub, cert, key(reminder, "2024-03-12"), key(pil, "2024-03-13")}},
        // the moved lesson is only where it went
        {"2024-03-13", "2024-03-13", {}},
        // a week over the change to summer time: days stay days
        {"2024-03-25", "2024-03-31", {key(pil, "2024-03-25"), key(pil, "2024-03-27")}},
        {"2024-03-31", "2024-04-01", {key(pil, "2024-04-01")}},
    };
    for (const auto& c : cases) EXPECT_EQ(keys(range(c.from, c.to)), c.keys) << c.from << " " << c.to;

    // 400 days: 115 Mondays and Wednesdays but the skipped one, and the six
    // other items.
    const json wide = range("2024-03-11", "2025-04-14");
    ASSERT_EQ(wide.size(), 120u);
    EXPECT_EQ(wide.front()["key"], key(gym, "2024-03-09"));
    EXPECT_EQ(wide.back()["key"], key(pil, "2025-04-14"));

    EXPECT_EQ(fails("crm_agenda_range", {{"from", "2024-03-11"}, {"to", "2025-04-15"}, {"today", "2024-03-10"}}),
              (AppError{"crm/range-too-wide", "al massimo 400 giorni"}));
    EXPECT_EQ(fails("crm_agenda_range", {{"from", "2024-03-11"}, {"to", "2024-03-10"}, {"today", "2024-03-10"}}),
              (AppError{"crm/invalid-input", "l'intervallo finisce prima di cominciare"}));
}

TEST_F(AgendaRange, ItemFieldsByKind) {
    const json items = range("2024-03-09", "2024-03-14");
    const json* l = find(items, key(pil, "2024-03-11"));
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(*l, (json{{"source", "series"},       {"key", key(pil, "2024-03-11")},
                        {"seriesId", pil},          {"occurrenceDate", "2024-03-11"},
                        {"kind", "lesson"},         {"category", nullptr},
                        {"title", "Pilates"},       {"notes", ""},
                        {"color", "#112233"},       {"date", "2024-03-11"},
                        {"endDate", "2024-03-11"},  {"allDay", false},
                        {"startTime", "18:00"},     {"durationMin", 60},
                        {"memberId", nullptr},      {"memberName", nullptr},
                        {"detail", nullptr},        {"recurring", true},
                        {"done", nullptr},          {"courseId", pilates},
                        {"roomId", room_a},         {"roomName", "Sala A"},
                        {"instructorId", marco},    {"instructorName", "Marco"},
                        {"capacity", 10},           {"booked", 2},
                        {"waiting", 1},             {"toNotify", 1}}));

    // moved: the new day, time and room, the key of its occurrence date; its
    // only booking is cancelled
    const json* moved = find(items, key(pil, "2024-03-13"));
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ((*moved)["date"], "2024-03-14");
    EXPECT_EQ((*moved)["occurrenceDate"], "2024-03-13");
    EXPECT_EQ((*moved)["startTime"], "19:00");
    EXPECT_EQ((*moved)["roomId"], room_b);
    EXPECT_EQ((*moved)["roomName"], "Sala B");
    EXPECT_EQ((*moved)["booked"], 0);
    EXPECT_EQ((*moved)["waiting"], 0);

    // three days from the 9th: listed once, ending on the 11th
    const json* open_day = find(items, key(gym, "2024-03-09"));
    ASSERT_NE(open_day, nullptr);
    EXPECT_EQ((*open_day)["endDate"], "2024-03-11");
    EXPECT_EQ((*open_day)["done"], nullptr);
    EXPECT_FALSE(open_day->contains("booked"));
    EXPECT_FALSE((*open_day)["recurring"]);

    const json* a = find(items, key(appt, "2024-03-11"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ((*a)["memberId"], anna);
    EXPECT_EQ((*a)["memberName"], "Rossi Anna");
    EXPECT_EQ((*a)["category"], "pt");
    EXPECT_EQ((*a)["endDate"], "2024-03-11");
    EXPECT_FALSE(a->contains("roomId"));

    const json* r = find(items, key(reminder, "2024-03-12"));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ((*r)["done"], true);
    sql("UPDATE agenda_exceptions SET done_at = NULL WHERE series_id = " + std::to_string(reminder));
    EXPECT_EQ((*find(range("2024-03-12", "2024-03-12"), key(reminder, "2024-03-12")))["done"], false);

    const std::string sub = "subscription:" + one("SELECT id FROM subscriptions");
    const json* s = find(items, sub);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(*s, (json{{"source", "subscription"}, {"key", sub},           {"seriesId", nullptr},
                        {"occurrenceDate", nullptr}, {"kind", "subscription_expiry"}, {"category", nullptr},
                        {"title", "Rossi Anna"},   {"notes", nullptr},     {"color", nullptr},
                        {"date", "2024-03-12"},    {"endDate", "2024-03-12"}, {"allDay", true},
                        {"startTime", nullptr},    {"durationMin", nullptr}, {"memberId", anna},
                        {"memberName", "Rossi Anna"}, {"detail", "Mensile"}, {"recurring", false},
                        {"done", nullptr}}));
    const json* c = find(items, "certificate:" + one("SELECT id FROM medical_certificates"));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ((*c)["detail"], "non_agonistico");
    EXPECT_EQ((*c)["kind"], "certificate_expiry");
}

TEST_F(AgendaRange, ExpiryItems) {
    sql("DELETE FROM subscriptions");
    sql("DELETE FROM medical_certificates");
    // Bruno: renewed by a live subscription; Carla: renewal cancelled on its
    // start day, so the first shows; Anna: cancelled after its end, and an
    // open suspension since five days (six with today).
    subscription(bruno, "2024-02-01", "2024-03-15");
    const std::int64_t renewal = subscription(bruno, "2024-03-16", "2024-04-15");
    const std::int64_t shown = subscription(carla, "2024-02-01", "2024-03-15");
    subscription(carla, "2024-03-16", "2024-04-15", "2024-03-16");
    subscription(anna, "2024-01-01", "2024-01-31", "2024-02-15");
    const std::int64_t suspended = subscription(anna, "2024-02-20", "2024-03-19");
    sql("INSERT INTO subscription_suspensions (subscription_id, from_date) VALUES (" + std::to_string(suspended) +
        ", '2024-03-05')");
    // only the latest certificate of Anna counts; a text that is no date is left out
    certificate(anna, "2024-03-20");
    const std::int64_t latest = certificate(anna, "2024-05-01");
    certificate(bruno, "2024-13-01");

    auto expiries = [&](const char* today) {
        std::vector<std::string> out;
        for (const auto& i : range("2024-03-01", "2024-06-30", today))
            if (i["source"] != "series") out.push_back(i["key"].get<std::string>() + " " + i["date"].get<std::string>());
        return out;
    };
    const std::string s = "subscription:";
    EXPECT_EQ(expiries("2024-03-10"),
              (std::vector<std::string>{s + std::to_string(shown) + " 2024-03-15",
                                        s + std::to_string(suspended) + " 2024-03-25",
                                        s + std::to_string(renewal) + " 2024-04-15",
                                        "certificate:" + std::to_string(latest) + " 2024-05-01"}));
    // the open suspension moves the day by one each day
    EXPECT_EQ(expiries("2024-03-11")[1], s + std::to_string(suspended) + " 2024-03-26");

    // archived yesterday: no expiries, appointments keep the name
    sql("UPDATE members SET archived_at = '2024-03-09T12:00:00Z' WHERE id = " + std::to_string(anna));
    for (const auto& k : expiries("2024-03-10")) EXPECT_EQ(k.find(std::to_string(suspended) + " "), std::string::npos);
    EXPECT_EQ((*find(range("2024-03-11", "2024-03-11"), key(appt, "2024-03-11")))["memberName"], "Rossi Anna");
}

TEST_F(AgendaRange, MemberAppointments) {
    // 25 weekly appointments from 2024-03-12 and one in 2025-04, beyond the
    // year; the first 20 come back, by date
    json weekly = appointment(bruno);
    weekly["startDate"] = "2024-03-12";
    weekly["freq"] = "weekly";
    weekly["byWeekday"] = {"TU"};
    weekly["count"] = 25;
    const std::int64_t w = series_id(weekly);
    json late = appointment(bruno);
    late["startDate"] = "2025-04-01";
    series_id(late);

    const json got = ok("crm_member_appointments", {{"memberId", bruno}, {"today", "2024-03-10"}});
    ASSERT_EQ(got.size(), 20u);
    EXPECT_EQ(got.front()["key"], key(w, "2024-03-12"));
    EXPECT_EQ(got.back()["key"], key(w, "2024-07-23"));
    for (const auto& i : got) EXPECT_EQ(i["memberId"], bruno);

    // Anna's one appointment; a member with none; nobody
    EXPECT_EQ(keys(ok("crm_member_appointments", {{"memberId", anna}, {"today", "2024-03-10"}})),
              (std::vector<std::string>{key(appt, "2024-03-11")}));
    EXPECT_EQ(ok("crm_member_appointments", {{"memberId", anna}, {"today", "2024-03-12"}}), json::array());
    EXPECT_EQ(fails("crm_member_appointments", {{"memberId", 999}, {"today", "2024-03-10"}}),
              (AppError{"crm/member-not-found", "iscritto inesistente"}));
}

TEST_F(AgendaRange, NoEntryEndsAfterTheLastDayADateCanName) {
    // An endless daily event of three days from 9999-12-25 (a Saturday):
    // those of the 30th and the 31st would end in the year 10000.
    const std::int64_t daily = series_id(with(with(event("9999-12-25"), "days", 3), "freq", "daily"));
    // Stored as an import could store them: one occurrence moved to the
    // last day, and a single event of two days on it.
    sql("INSERT INTO agenda_exceptions (series_id, original_date, action, date) VALUES (" + std::to_string(daily) +
        ", '9999-12-26', 'move', '9999-12-31')");
    const std::int64_t single = series_id(with(event("9999-12-30"), "days", 2));
    sql("UPDATE agenda_series SET start_date = '9999-12-31' WHERE id = " + std::to_string(single));
    // The items of those two series, as "key date..endDate".
    auto ours = [&](const json& items) {
        std::vector<std::string> out;
        for (const auto& i : items) {
            EXPECT_LE(i["endDate"].get<std::string>(), "9999-12-31") << i.dump();
            const json id = i.contains("seriesId") ? i["seriesId"] : json();
            if (id == daily || id == single)
                out.push_back(i["key"].get<std::string>() + " " + i["date"].get<std::string>() + ".." +
                              i["endDate"].get<std::string>());
        }
        return out;
    };
    auto line = [&](const char* occurrence, const char* from, const char* to) {
        return key(daily, occurrence) + " " + from + ".." + to;
    };

    EXPECT_EQ(ours(range("9999-12-20", "9999-12-31", "9999-12-20")),
              (std::vector<std::string>{line("9999-12-25", "9999-12-25", "9999-12-27"),
                                        line("9999-12-27", "9999-12-27", "9999-12-29"),
                                        line("9999-12-28", "9999-12-28", "9999-12-30"),
                                        line("9999-12-29", "9999-12-29", "9999-12-31")}));

    // Moving an occurrence so that it would end after the last day is
    // refused, and nothing changes; one day earlier is fine.
    auto move_to = [&](const char* day) {
        return json{{"id", daily}, {"input", with(with(event(day), "days", 3), "freq", "daily")}, {"scope", "one"},
                    {"occurrenceDate", "9999-12-27"}};
    };
    const std::string before = exceptions_of(daily);
    EXPECT_EQ(fails("crm_series_update", move_to("9999-12-30")),
              (AppError{"crm/invalid-input", "la serie finirebbe dopo il 9999-12-31"}));
    EXPECT_EQ(exceptions_of(daily), before);
    ok("crm_series_update", move_to("9999-12-29"));
    EXPECT_EQ(ours(range("9999-12-29", "9999-12-31", "9999-12-20")),
              (std::vector<std::string>{line("9999-12-28", "9999-12-28", "9999-12-30"),
                                        line("9999-12-27", "9999-12-29", "9999-12-31"),
                                        line("9999-12-29", "9999-12-29", "9999-12-31")}));
}

}  // namespace
}  // namespace vt::test::crm
