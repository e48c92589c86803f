// A studio with lessons to book: a weekly lesson series on Mondays and
// Wednesdays at 18:00 from 2024-03-04, members that the warnings leave
// alone (a subscription for the year and a certificate), bookings made
// through the crm command with the caller's day, and the state of a
// lesson's bookings as one text to compare.
#pragma once

#include <string>

#include "crm/agenda/agenda_fixture.h"

namespace vt::test::crm {

class BookingsArea : public AgendaArea {
protected:
    // Lessons of the series below: Mondays and Wednesdays from 2024-03-04.
    static constexpr const char* kMon = "2024-03-11";   // ahead of kToday
    static constexpr const char* kWed = "2024-03-13";
    static constexpr const char* kPastMon = "2024-03-04";
    static constexpr const char* kToday = "2024-03-10";

    std::int64_t course_ = 0;
    std::int64_t plan_ = 0;

    std::int64_t the_course() {
        if (!course_) course_ = course("Pilates");
        return course_;
    }

    // A weekly lesson series with `places` places; its id.
    std::int64_t lesson_series(std::int64_t places = 1, const char* title = "Pilates") {
        json in = lesson(the_course());
        in["capacity"] = places;
        in["title"] = title;
        in["startDate"] = "2024-03-04";
        return series_id(in);
    }

    // A member with a subscription for 2024 and a certificate to 2025.
    std::int64_t covered(const char* first, const char* last = "Rossi") {
        const std::int64_t id = member(first, last);
        if (!plan_) plan_ = plan(12, "month");
        sell(id, plan_, "2024-01-01");
        ok("crm_certificate_add", {{"memberId", id}, {"input", {{"kind", "agonistico"}, {"expiresOn", "2025-01-01"}}}});
        return id;
    }

    static json booking_args(std::int64_t series, const char* date, std::int64_t member_id, bool force = false,
                             const char* today = kToday) {
        return {{"seriesId", series}, {"occurrenceDate", date}, {"memberId", member_id}, {"force", force}, {"today", today}};
    }
    json book(std::int64_t series, const char* date, std::int64_t member_id, bool force = false,
              const char* today = kToday) {
        return ok("crm_booking_create", booking_args(series, date, member_id, force, today));
    }
    std::int64_t book_id(std::int64_t series, const char* date, std::int64_t member_id, const char* today = kToday) {
        return book(series, date, member_id, false, today)["id"].get<std::int64_t>();
    }
    json cancel(std::int64_t booking, const char* today = kToday) {
        return ok("crm_booking_cancel", {{"id", booking}, {"today", today}});
    }

    // The lesson's bookings in id order: "Anna:booked Bruno:waiting+" (a
    // "+" marks a booking to notify).
    std::string states(std::int64_t series, const char* date) {
        return one(
            "SELECT ifnull(group_concat(s, ' '), '') FROM (SELECT m.first_name || ':' || b.status || "
            "CASE WHEN b.status = 'booked' AND b.promoted_at IS NOT NULL AND b.notified_at IS NULL THEN '+' ELSE '' END "
            "AS s FROM crm_bookings b JOIN members m ON m.id = b.member_id WHERE b.series_id = " +
            std::to_string(series) + " AND b.occurrence_date = '" + date + "' ORDER BY b.id)");
    }

    // A move of one occurrence written straight into the table.
    void move(std::int64_t series, const char* original, const char* to, const std::string& extra_columns = "",
              const std::string& extra_values = "") {
        sql("INSERT INTO agenda_exceptions (series_id, original_date, action, date" + extra_columns + ") VALUES (" +
            std::to_string(series) + ", '" + original + "', 'move', '" + to + "'" + extra_values + ")");
    }
    void skip(std::int64_t series, const char* original) {
        sql("INSERT INTO agenda_exceptions (series_id, original_date, action) VALUES (" + std::to_string(series) + ", '" +
            original + "', 'skip')");
    }
};

}  // namespace vt::test::crm
