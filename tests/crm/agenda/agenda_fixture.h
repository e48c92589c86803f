// A studio database with the catalogue at hand: rooms, instructors and
// courses made through their sub-commands, series inputs to vary, the
// scoped operations run inside a transaction as the dispatch runs a write
// sub-command, and the exceptions of a series as one text to compare.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "crm/classes/series_store.h"
#include "crm/members_fixture.h"
#include "crm/record_engine.h"

namespace vt::test::crm {

class AgendaArea : public MembersArea {
protected:
    std::int64_t room(const char* name = "Sala A", bool archived = false) {
        return ok("crm_room_create", {{"input", {{"name", name}, {"archived", archived}}}})["id"].get<std::int64_t>();
    }
    std::int64_t instructor(const char* name = "Marco", bool archived = false) {
        return ok("crm_instructor_create", {{"input", {{"name", name}, {"archived", archived}}}})["id"].get<std::int64_t>();
    }
    std::int64_t course(const char* name = "Pilates", bool archived = false) {
        json in = {{"name", name}, {"defaultCapacity", 12}, {"defaultDurationMin", 60}, {"archived", archived}};
        return ok("crm_course_create", {{"input", in}})["id"].get<std::int64_t>();
    }
    // A member archived straight in the table.
    std::int64_t archived_member(const char* first = "Bruno") {
        const std::int64_t id = member(first, "Neri");
        sql("UPDATE members SET archived_at = '2024-01-01T00:00:00Z' WHERE id = " + std::to_string(id));
        return id;
    }

    // Inputs: a one-day event, a timed appointment, a weekly lesson.
    static json event(const char* start = "2024-03-11") {
        return {{"kind", "generic"}, {"title", "Riunione"}, {"startDate", start}, {"allDay", true}, {"freq", "none"}};
    }
    static json appointment(std::int64_t member_id) {
        return {{"kind", "appointment"}, {"category", "pt"}, {"memberId", member_id}, {"title", "Personal"},
                {"startDate", "2024-03-11"}, {"allDay", false}, {"startTime", "10:00"}, {"durationMin", 60},
                {"freq", "none"}};
    }
    static json lesson(std::int64_t course_id) {
        return {{"kind", "lesson"},   {"courseId", course_id},     {"capacity", 10},
                {"title", "Pilates"}, {"startDate", "2024-03-11"}, {"allDay", false},
                {"startTime", "18:00"}, {"durationMin", 60},      {"freq", "weekly"},
                {"byWeekday", {"MO", "WE"}}};
    }
    static json with(json j, const char* key, json value) {
        j[key] = std::move(value);
        return j;
    }
    static json without(json j, const char* key) {
        j.erase(key);
        return j;
    }

    // A new series through crm_series_create; its answer.
    json series(const json& input) { return ok("crm_series_create", {{"input", input}}); }
    std::int64_t series_id(const json& input) { return series(input)["id"].get<std::int64_t>(); }

    static vt::crm::SeriesInput input_of(const json& j) {
        auto in = vt::crm::parse_args<vt::crm::SeriesInput>(j);
        EXPECT_TRUE(in) << j.dump();
        return in ? *in : vt::crm::SeriesInput{};
    }

    // `op` inside BEGIN ... COMMIT, or ROLLBACK when it fails: the way the
    // dispatch runs a write sub-command.
    template <class F>
    auto in_transaction(F&& op) {
        sql("BEGIN");
        auto r = op(conn());
        sql(r ? "COMMIT" : "ROLLBACK");
        return r;
    }

    // The series' exception rows, one "original action date start duration
    // title notes done room instructor capacity" line each, by original date.
    std::string exceptions_of(std::int64_t id) {
        return one("SELECT ifnull(group_concat(line, '; '), '') FROM (SELECT original_date || ' ' || action || ' ' || "
                   "ifnull(date, '-') || ' ' || ifnull(start_time, '-') || ' ' || ifnull(duration_min, '-') || ' ' || "
                   "ifnull(title, '-') || ' ' || ifnull(notes, '-') || ' ' || ifnull(done_at, '-') || ' ' || "
                   "ifnull(room_id, '-') || ' ' || ifnull(instructor_id, '-') || ' ' || ifnull(capacity, '-') AS line "
                   "FROM agenda_exceptions WHERE series_id = " +
                   std::to_string(id) + " ORDER BY original_date)");
    }
    // The rule columns of a stored series: "start freq interval by_weekday until count".
    std::string rule_of(std::int64_t id) {
        return one("SELECT start_date || ' ' || freq || ' ' || interval || ' ' || ifnull(by_weekday, '-') || ' ' || "
                   "ifnull(until_date, '-') || ' ' || ifnull(count, '-') FROM agenda_series WHERE id = " +
                   std::to_string(id));
    }
};

}  // namespace vt::test::crm
