// A studio database seeded row by row with SQL for the search, expiry,
// report and backup tests: members, subscriptions with suspensions,
// certificates, lesson series with exceptions and bookings, visits, and
// athletes' training entries in the document store.
#pragma once

#include <sqlite3.h>

#include <optional>
#include <string>

#include "crm/members_fixture.h"
#include "crm/time.h"

namespace vt::test::crm {

// The parsed value is dereferenced without a check, so pass only text that parses as a date. The
// result is a plain day number, which lets tests add and subtract days.
inline std::int64_t day_of(const char* text) { return *vt::crm::parse_date_text(text); }
inline std::string date_of(std::int64_t day) { return vt::crm::format_day(day); }

// A SQL literal: 'text' with quotes doubled, or NULL.
inline std::string lit(const std::optional<std::string>& v) {
    // An absent value becomes the bare keyword NULL, while an empty string still becomes '' and is
    // stored as text.
    if (!v) return "NULL";
    std::string out = "'";
    for (char c : *v) {
        // A quote inside the value would end the literal early, so l'a becomes 'l''a'.
        if (c == '\'') out += "''";
        else out.push_back(c);
    }
    return out + "'";
}
inline std::string lit(std::optional<std::int64_t> v) { return v ? std::to_string(*v) : "NULL"; }

// Fields left empty are stored as NULL. Tests fill these seeds with designated initializers, which
// must follow the declaration order, so moving a field breaks the callers that name several.
struct MemberSeed {
    std::optional<std::string> phone;
    std::optional<std::string> tax_code;
    // Stored as athlete_key; tests pass the same text to add_entry as the vault to link training
    // entries to the member.
    std::optional<std::string> athlete;
    std::optional<std::string> archived_at;
};

struct SubSeed {
    std::optional<std::string> cancelled_on;
    std::optional<std::int64_t> refund;
    std::int64_t price = 5000;
    std::int64_t fee = 0;
    // The monthly report counts a sale by this stamp and not by the start date, so tests about
    // sales set it themselves.
    std::string created_at = "2024-01-01T10:00:00Z";
    // Stored as entries_total. With 1, a single visit within the period uses the pass up.
    std::optional<std::int64_t> entries;
    std::optional<std::int64_t> renewal_of;
};

struct SeriesSeed {
    // Left empty it is stored as NULL, and lessons of such a series stay out of the fill
    // percentage in the monthly test.
    std::optional<std::int64_t> capacity;
    std::string start_date = "2024-01-01";
    std::string freq = "daily";
    std::string kind = "lesson";
};

// Rows are written straight into the tables, so a test can store any combination of dates and
// states without going through the commands that would normally create them.
class Insights : public MembersArea {
protected:
    // SQLite reports the latest insert on this connection, so call it right after the INSERT whose
    // id is wanted, before another one runs.
    std::int64_t rowid() { return sqlite3_last_insert_rowid(conn()); }

    std::int64_t add_member(const std::string& first, const std::string& last, const MemberSeed& m = {}) {
        sql("INSERT INTO members (first_name, last_name, phone, tax_code, athlete_key, created_at, archived_at) VALUES (" +
            lit(first) + ", " + lit(last) + ", " + lit(m.phone) + ", " + lit(m.tax_code) + ", " + lit(m.athlete) +
            ", '2024-01-01T00:00:00Z', " + lit(m.archived_at) + ")");
        return rowid();
    }
    // Start and end are stored as given. The duration stays at one month whatever they span, so a
    // seed may run for hundreds of days.
    std::int64_t add_sub(std::int64_t member_id, const std::string& start, const std::string& end, const SubSeed& s = {}) {
        sql("INSERT INTO subscriptions (member_id, plan_id, plan_name, price_cents, duration_n, duration_unit, start_date, "
            "end_date, renewal_of, enrollment_fee_cents, cancelled_on, refund_cents, created_at, entries_total) VALUES (" +
            std::to_string(member_id) + ", NULL, 'Mensile', " + std::to_string(s.price) + ", 1, 'month', " + lit(start) +
            ", " + lit(end) + ", " + lit(s.renewal_of) + ", " + std::to_string(s.fee) + ", " + lit(s.cancelled_on) + ", " +
            lit(s.refund) + ", " + lit(s.created_at) + ", " + lit(s.entries) + ")");
        return rowid();
    }
    // Passing no end date stores NULL, which leaves the suspension open.
    void add_suspension(std::int64_t sub, const std::string& from, std::optional<std::string> to) {
        sql("INSERT INTO subscription_suspensions (subscription_id, from_date, to_date) VALUES (" + std::to_string(sub) +
            ", " + lit(from) + ", " + lit(to) + ")");
    }
    // The kind goes between quotes without passing through lit, so it must not contain a quote
    // itself.
    std::int64_t add_certificate(std::int64_t member_id, const std::string& expires, const char* kind = "non_agonistico") {
        sql("INSERT INTO medical_certificates (member_id, kind, expires_on, created_at) VALUES (" +
            std::to_string(member_id) + ", '" + kind + "', " + lit(expires) + ", '2024-01-01T00:00:00Z')");
        return rowid();
    }
    std::int64_t add_series(const SeriesSeed& s = {}) {
        sql("INSERT INTO agenda_series (kind, title, start_date, all_day, start_time, duration_min, freq, interval, "
            "created_at, capacity) VALUES (" +
            lit(s.kind) + ", 'Pilates', " + lit(s.start_date) + ", 0, '18:00', 60, " + lit(s.freq) +
            ", 1, '2024-01-01T00:00:00Z', " + lit(s.capacity) + ")");
        return rowid();
    }
    // The original date names the occurrence and the other one is where it goes. Without a
    // capacity the column gets NULL.
    void add_move(std::int64_t series, const std::string& original, const std::string& to,
                  std::optional<std::int64_t> capacity = std::nullopt) {
        sql("INSERT INTO agenda_exceptions (series_id, original_date, action, date, capacity) VALUES (" +
            std::to_string(series) + ", " + lit(original) + ", 'move', " + lit(to) + ", " + lit(capacity) + ")");
    }
    void add_skip(std::int64_t series, const std::string& original) {
        sql("INSERT INTO agenda_exceptions (series_id, original_date, action) VALUES (" + std::to_string(series) + ", " +
            lit(original) + ", 'skip')");
    }
    void add_booking(std::int64_t series, const std::string& date, std::int64_t member_id, const char* status = "booked",
                     std::optional<std::string> attended = std::nullopt) {
        sql("INSERT INTO crm_bookings (series_id, occurrence_date, member_id, status, created_at, attended_at) VALUES (" +
            std::to_string(series) + ", " + lit(date) + ", " + std::to_string(member_id) + ", '" + status +
            "', '2024-01-01T00:00:00Z', " + lit(attended) + ")");
    }
    // One training entry of the athlete in the document store.
    void add_entry(const std::string& vault, const std::optional<std::string>& started_at, const std::string& key = "") {
        // The counter is shared by the tests of one process and is not reset, so generated keys
        // e1, e2 and so on do not repeat within a run. It advances only when no key is given.
        static int n = 0;
        json doc = {{"vaultId", vault}};
        // Without a start time the field is left out of the document altogether, not written as
        // null.
        if (started_at) doc["startedAt"] = *started_at;
        const std::string k = key.empty() ? "e" + std::to_string(++n) : key;
        sql("INSERT INTO entries (key, vault_id, doc) VALUES (" + lit(k) + ", " + lit(vault) + ", " + lit(doc.dump()) + ")");
    }
    // These are updates, not inserts: both settings rows must already exist, or nothing changes.
    void attendance(bool on, const std::string& since) {
        sql("UPDATE crm_settings SET value = '" + std::string(on ? "1" : "0") +
            "' WHERE key = 'checkin_attendance_enabled'");
        sql("UPDATE crm_settings SET value = " + lit(since) + " WHERE key = 'checkin_attendance_since'");
    }
};

}  // namespace vt::test::crm
