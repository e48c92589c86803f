// The members fixture with what the visit, credential, device and
// attendance tests share: registrations through the crm command, stored
// directions, devices and credentials seeded straight into the tables, a
// random source of fixed bytes, and lessons read for attendance from the
// series row and its exceptions.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "crm/attendance/day_marks.h"
#include "crm/checkin/random.h"
#include "crm/time.h"
#include "crm/members_fixture.h"

namespace vt::test::crm {

// Hands out the queued bytes, then zeros.
class FixedRandom final : public vt::crm::RandomSource {
public:
    FixedRandom() = default;
    explicit FixedRandom(std::vector<std::uint8_t> bytes) : bytes_(bytes.begin(), bytes.end()) {}
    // Queues a 32-bit word, least significant byte first.
    void word(std::uint32_t w) {
        for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
    }
    void fill(std::span<std::uint8_t> out) override {
        for (auto& b : out) {
            b = bytes_.empty() ? 0 : bytes_.front();
            if (!bytes_.empty()) bytes_.pop_front();
        }
        taken_ += out.size();
    }
    std::size_t taken() const { return taken_; }

private:
    std::deque<std::uint8_t> bytes_;
    std::size_t taken_ = 0;
};

class VisitsArea : public MembersArea {
protected:

    // crm_visit_register by member id.
    CmdResult<json> enter(std::int64_t member_id, const std::string& at, const char* source = "reception") {
        return run("crm_visit_register", {{"memberId", member_id}, {"source", source}, {"at", at}});
    }
    // The member's directions of the stored visits, by time then id: "in,out,...".
    std::string directions(std::int64_t member_id) {
        std::string out;
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(conn(), "SELECT direction FROM crm_visits WHERE member_id = ?1 ORDER BY at, id", -1, &st,
                           nullptr);
        sqlite3_bind_int64(st, 1, member_id);
        while (sqlite3_step(st) == SQLITE_ROW) {
            if (!out.empty()) out += ",";
            out += reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        }
        sqlite3_finalize(st);
        return out;
    }
    void credentials(std::int64_t member_id, const char* code, const char* pin) {
        sql("UPDATE members SET checkin_code = '" + std::string(code) + "', checkin_pin = '" + pin +
            "' WHERE id = " + std::to_string(member_id));
    }
    // A linked device; its id.
    std::int64_t device(const char* name = "Tablet", const char* token_hash = "h1") {
        sql(std::string("INSERT INTO crm_devices (name, token_hash, paired_at, sign_secret) VALUES ('") + name +
            "', '" + token_hash + "', '2024-03-01T08:00:00Z', 'secret')");
        return std::stoll(one("SELECT max(id) FROM crm_devices"));
    }
    void attendance(bool on) {
        sql(std::string("UPDATE crm_settings SET value = '") + (on ? "1" : "0") +
            "' WHERE key = 'checkin_attendance_enabled'");
    }
    // A weekly lesson series; its id.
    std::int64_t lesson(const char* start_time, std::optional<std::int64_t> duration = 60, const char* kind = "lesson") {
        sql(std::string("INSERT INTO agenda_series (kind, title, start_date, all_day, start_time, duration_min, freq, "
                        "created_at) VALUES ('") +
            kind + "', 'Yoga', '2024-01-01', 0, " + (start_time ? "'" + std::string(start_time) + "'" : "NULL") +
            ", " + (duration ? std::to_string(*duration) : "NULL") + ", 'daily', '2024-01-01T00:00:00Z')");
        return std::stoll(one("SELECT max(id) FROM agenda_series"));
    }
    // A booking; its id.
    std::int64_t booking(std::int64_t series, std::int64_t member_id, const char* date, const char* status = "booked") {
        sql("INSERT INTO crm_bookings (series_id, occurrence_date, member_id, status, created_at) VALUES (" +
            std::to_string(series) + ", '" + date + "', " + std::to_string(member_id) + ", '" + status +
            "', '2024-01-01T00:00:00Z')");
        return std::stoll(one("SELECT max(id) FROM crm_bookings"));
    }
    std::string mark(std::int64_t booking_id) {
        return one("SELECT attended_at FROM crm_bookings WHERE id = " + std::to_string(booking_id));
    }
};

}  // namespace vt::test::crm
