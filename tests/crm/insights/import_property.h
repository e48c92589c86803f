// What every import must satisfy, shared by the mutation test and the fuzz
// target: a refused document leaves every CRM row as it was, and an
// accepted one leaves data that the readers take (the subscription list,
// the reports, the series with their rules and exceptions, the export)
// without failing; read from its text, a document ends as its parsed value
// does. The import runs inside a
// transaction that is always rolled back, so one database serves any
// number of documents.
#pragma once

#include <sqlite3.h>

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "crm/agenda/recurrence.h"
#include "crm/backup/backup.h"
#include "crm/backup/tables.h"
#include "crm/classes/series_store.h"
#include "crm/insights/monthly.h"
#include "crm/insights/risk.h"
#include "crm/subscriptions/list.h"
#include "crm/time.h"

namespace vt::test::import_property {

using json = nlohmann::json;

// Rows in every table, with the odd values that older exports carry.
inline constexpr const char* kSeedSql = R"sql(
INSERT INTO plans (id, name, price_cents, duration_n, duration_unit, rules, active) VALUES
  (1, 'Mensile', 5000, 1, 'month', '{"entries":10}', 1), (4, 'Vecchio', 0, 7, 'day', 'not json', 0);
INSERT INTO members (id, first_name, last_name, birth_date, tax_code, sex, email, phone, street, postal_code, city,
                     province, notes, athlete_key, created_at, archived_at, checkin_code, checkin_pin) VALUES
  (1, 'Nicolò', 'D''Amico', '1990-05-01', 'DMCNCL90E01H501X', 'M', 'n@x.it', '333 1', 'Via Roma 1', '00100', 'Roma',
   'RM', 'note "quoted"', 'ath-1', '2024-01-01T00:00:00Z', NULL, 'ABCDEFGHJK23456789AB', '123456'),
  (3, 'Anna', 'Bianchi', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, '', NULL, '2024-01-02T00:00:00Z',
   '2024-02-01T00:00:00Z', NULL, NULL);
INSERT INTO medical_certificates (id, member_id, kind, expires_on, created_at) VALUES
  (1, 1, 'agonistico', '2025-01-01', '2024-01-01T00:00:00Z'), (2, 3, 'non_agonistico', 'someday', '2024-01-01T00:00:00Z');
INSERT INTO subscriptions (id, member_id, plan_id, plan_name, price_cents, duration_n, duration_unit, start_date,
                           end_date, renewal_of, enrollment_fee_cents, cancelled_on, cancel_reason, refund_cents,
                           created_at, entries_total) VALUES
  (1, 1, 1, 'Mensile', 5000, 1, 'month', '2024-01-01', '2024-01-31', NULL, 2500, NULL, NULL, NULL,
   '2024-01-01T10:00:00Z', NULL),
  (2, 1, NULL, 'Mensile', 5000, 1, 'month', '2024-02-01', '2024-02-29', 1, 0, '2024-02-10', 'trasloco', 1000,
   '2024-01-30T10:00:00Z', -3);
INSERT INTO subscription_suspensions (id, subscription_id, from_date, to_date, reason) VALUES
  (1, 1, '2024-01-10', '2024-01-12', 'malattia'), (2, 2, '2024-02-05', NULL, '');
INSERT INTO crm_rooms (id, name, capacity, color, archived_at, created_at) VALUES
  (1, 'Sala A', 20, '#ff0000', NULL, '2024-01-01T00:00:00Z'), (2, 'Sala B', NULL, NULL, '2024-02-01T00:00:00Z', 'x');
INSERT INTO crm_instructors (id, name, phone, color, archived_at, created_at) VALUES
  (1, 'Marco', '', NULL, NULL, '2024-01-01T00:00:00Z');
INSERT INTO crm_courses (id, name, description, color, default_capacity, default_duration_min, default_room_id,
                         default_instructor_id, archived_at, created_at) VALUES
  (1, 'Pilates', '', '#00ff00', 12, 60, 1, 1, NULL, '2024-01-01T00:00:00Z');
INSERT INTO agenda_series (id, kind, category, title, notes, color, member_id, start_date, all_day, start_time,
                           duration_min, days, freq, interval, by_weekday, until_date, count, created_at, course_id,
                           room_id, instructor_id, capacity) VALUES
  (1, 'lesson', NULL, 'Pilates', '', NULL, NULL, '2024-01-01', 0, '18:00', 60, NULL, 'weekly', 1, 'MO,XX,WE',
   '2024-12-31', NULL, '2024-01-01T00:00:00Z', 1, 1, 1, 12),
  (2, 'appointment', 'call', 'Telefonata', 'n', '#123456', 1, '2024-03-01', 1, NULL, NULL, 2, 'none', 1, NULL, NULL,
   NULL, '2024-01-01T00:00:00Z', NULL, NULL, NULL, NULL);
INSERT INTO agenda_exceptions (id, series_id, original_date, action, date, start_time, duration_min, title, notes,
                               done_at, room_id, instructor_id, capacity) VALUES
  (1, 1, '2024-01-03', 'move', '2024-01-04', '19:00', 45, 'Spostata', NULL, NULL, 1, NULL, 8),
  (2, 1, '2024-01-08', 'skip', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
INSERT INTO crm_bookings (id, series_id, occurrence_date, member_id, status, forced, promoted_at, notified_at,
                          created_at, cancelled_at, attended_at) VALUES
  (1, 1, '2024-01-03', 1, 'booked', 'subscription,certificate', NULL, NULL, '2024-01-01T00:00:00Z', NULL,
   '2024-01-04T18:50:00'),
  (2, 1, '2024-01-03', 3, 'cancelled', NULL, '2024-01-02T00:00:00Z', '2024-01-02T01:00:00Z', '2024-01-01T00:00:00Z',
   '2024-01-02T00:00:00Z', NULL);
INSERT INTO crm_devices (id, name, token_hash, paired_at, last_seen_at, revoked_at, clock_skew_seconds, rejected_count,
                         sign_secret, seq) VALUES
  (1, 'Tablet', 'hash-1', '2024-01-01T00:00:00Z', '2024-03-01T00:00:00Z', NULL, -4, 2, 'secret', 77),
  (2, 'Vecchio', 'hash-2', '2024-01-01T00:00:00Z', NULL, '2024-02-01T00:00:00Z', NULL, 0, NULL, 0);
INSERT INTO crm_visits (id, member_id, at, direction, source, device_id, warnings, created_at, client_id, device_at) VALUES
  (1, 1, '2024-03-01T09:00:00', 'in', 'qr', 1, '["certificate"]', '2024-03-01T08:00:00Z', 'c-1', '2024-03-01T08:59:58'),
  (2, 1, '2024-03-01T10:00', 'out', 'reception', NULL, 'not json', '2024-03-01T09:00:00Z', NULL, NULL);
UPDATE crm_settings SET value = '1500' WHERE key = 'enrollment_fee_cents';
UPDATE crm_settings SET value = '2024-02-01' WHERE key = 'checkin_attendance_since';
UPDATE crm_settings SET value = '1' WHERE key = 'checkin_attendance_enabled';
UPDATE crm_settings SET value = '9443' WHERE key = 'checkin_port';
)sql";

// True only if every statement in the text ran; the error message is not kept.
inline bool exec(sqlite3* c, const char* sql) { return sqlite3_exec(c, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// Every row of the settings and the listed tables, values tagged by type.
inline std::string dump_crm(sqlite3* c) {
    std::string out;
    // Appends one table under a "#name" heading. The name and the order are joined into the query
    // because SQLite cannot bind identifiers; the fixed order makes two dumps of the same rows
    // equal as strings.
    auto table = [&](const std::string& name, const char* order) {
        out += "#" + name + "\n";
        sqlite3_stmt* st = nullptr;
        const std::string q = "SELECT * FROM " + name + " ORDER BY " + order;
        if (sqlite3_prepare_v2(c, q.c_str(), -1, &st, nullptr) != SQLITE_OK) {
            out += "ERROR\n";
            return;
        }
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                // Read before the text: sqlite3_column_text may convert the value, after which the
                // type is no longer defined.
                const int type = sqlite3_column_type(st, i);
                const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
                // The type code keeps apart values that look the same as text: the integer 1 gives
                // "1:1|" and the text '1' gives "3:1|", while NULL gives "5:|" and the empty text
                // "3:|". The length comes from SQLite, so text with a zero byte inside is not cut
                // short.
                out += std::to_string(type) + ":" + (t ? std::string(t, static_cast<std::size_t>(sqlite3_column_bytes(st, i))) : "") + "|";
            }
            out += "\n";
        }
        sqlite3_finalize(st);
    };
    // Dumped apart because its rows are ordered by key; the tables listed for the backup are
    // ordered by id.
    table("crm_settings", "key");
    for (const auto& t : vt::crm::backup::backup_tables()) table(std::string(t.name), "id");
    return out;
}

// What check_import found. check_text_import takes it as the reference that the same document,
// read from its text, must match.
struct Outcome {
    bool accepted = false;
    std::string problem;  // empty when the import kept the property
    // Left at its default when the import was accepted.
    vt::AppError error;   // of a refusal
    // Empty after a refusal, since only an accepted import is compared by its rows.
    std::string data;     // every CRM row once accepted, before the rollback
};

// Every series read with its rule, and every exception: the first failure.
inline std::string series_readers_fail(sqlite3* c) {
    auto series = vt::crm::load_all_series(c);
    // The texts returned here complete the sentence "accepted, then reading ..." that check_import
    // builds.
    if (!series) return "the series: " + series.error().message;
    for (const auto& s : *series)
        if (auto rule = vt::crm::series_recurrence(s); !rule)
            return "the rule of series " + std::to_string(s.id) + ": " + rule.error().message;
    if (auto exceptions = vt::crm::load_all_exceptions(c); !exceptions) return "the exceptions: " + exceptions.error().message;
    return {};
}

// Takes a dump, imports inside its own transaction, runs the readers on the new rows, rolls back
// and compares with the dump. No transaction may be open on the connection: SQLite refuses a
// nested BEGIN, which is reported as a problem.
inline Outcome check_import(sqlite3* c, const json& doc) {
    const std::string before = dump_crm(c);
    if (!exec(c, "BEGIN")) return {false, "BEGIN failed"};
    auto r = vt::crm::import_crm(c, doc);
    std::string problem, data;
    if (r) {
        // Must be taken before the ROLLBACK, which removes the imported rows.
        data = dump_crm(c);
        // A fixed day, so the reports do not depend on the clock. The text is a valid date, so the
        // result can be dereferenced directly.
        const std::int64_t today = *vt::crm::parse_date_text("2024-03-10");
        // The readers run one after the other on the uncommitted rows, and the first failure ends
        // the chain and names the problem. The last link asks the separate check about the same
        // document: it must not refuse what the import took.
        if (auto subs = vt::crm::list_subscriptions(c, std::nullopt); !subs)
            problem = "accepted, then the subscription list fails: " + subs.error().message;
        else if (auto risk = vt::crm::members_at_risk(c, today); !risk)
            problem = "accepted, then the members at risk fail: " + risk.error().message;
        else if (auto month = vt::crm::monthly_report(c, "2024-01", "2024-03", today, &vt::crm::system_local_day); !month)
            problem = "accepted, then the monthly report fails: " + month.error().message;
        else if (auto failed = series_readers_fail(c); !failed.empty())
            problem = "accepted, then reading " + failed;
        else if (auto out = vt::crm::export_crm(c); !out)
            problem = "accepted, then the export fails: " + out.error().message;
        else if (auto pre = vt::crm::check_crm_backup(doc); !pre)
            problem = "accepted, though the check refuses it: " + pre.error().message;
    } else if (r.error().code != "crm/invalid-input" && !r.error().code.starts_with("db/")) {
        // A refusal may carry only the invalid-input code or one that begins with "db/", which
        // covers a constraint stopped by the database; another code counts as a problem even if no
        // row changed.
        problem = "refused with an unexpected code: " + r.error().code;
    }
    // Runs after acceptance and refusal alike, and before the second dump, so the next document
    // finds the rows of the start.
    exec(c, "ROLLBACK");
    // Looked at only when nothing else went wrong, so that the first problem found is the one
    // reported.
    if (problem.empty() && dump_crm(c) != before) problem = r ? "rollback incomplete" : "refused after a partial write";
    return {r.has_value(), problem, r ? vt::AppError{} : r.error(), std::move(data)};
}

// The import of a document read from its text must end as the import of the
// parsed value did (`parsed`: the same refusal, or the same rows), or, for
// text that is no JSON (`parsed` null), be refused as unreadable; a refusal
// takes back its own writes. The problem found, or empty.
inline std::string check_text_import(sqlite3* c, std::string_view text, const Outcome* parsed) {
    // The starting rows must be those that check_import had when it produced `parsed`; otherwise
    // the comparison of the rows further down would say nothing about the text.
    const std::string before = dump_crm(c);
    if (!exec(c, "BEGIN")) return "BEGIN failed";
    auto r = vt::crm::import_crm_text(c, text);
    // Taken before the ROLLBACK because it serves two comparisons: with the rows of the parsed
    // value after acceptance, and with the starting rows after a refusal.
    const std::string after = dump_crm(c);
    exec(c, "ROLLBACK");
    std::string problem;
    // Without a parsed value the only right ending is a refusal as unreadable. Only the start of
    // the message is compared, so what follows the colon is free to vary.
    if (!parsed) {
        if (r || r.error().code != "crm/invalid-input" || !r.error().message.starts_with("backup CRM non leggibile: "))
            problem = "text that is no JSON was not refused as unreadable";
    } else if (r.has_value() != parsed->accepted) {
        // Names which of the two was refused and why; the reason comes from whichever side holds
        // the error.
        problem = r ? "the text was accepted, the parsed value refused: " + parsed->error.message
                    : "the text was refused, the parsed value accepted: " + r.error().message;
    } else if (!r && r.error() != parsed->error) {
        // Both were refused, but the errors must be equal too, so that the user reads the same
        // reason by either way in.
        problem = "the text was refused with " + r.error().code + " " + r.error().message + ", the parsed value with " +
                  parsed->error.code + " " + parsed->error.message;
    } else if (r && after != parsed->data) {
        // Both were accepted: the dumps are compared as strings, so a value stored with another
        // type counts as a difference too.
        problem = "the text left other rows than the parsed value";
    }
    // The dump was read while the transaction was still open, so it shows writes that the ROLLBACK
    // would hide. A refused import must have undone them by itself.
    if (problem.empty() && !r && after != before) problem = "the refused text left rows behind";
    // A last look after the ROLLBACK, so that a leftover is blamed on this text and not on the
    // next document.
    if (problem.empty() && dump_crm(c) != before) problem = "rollback incomplete after the text";
    return problem;
}

}  // namespace vt::test::import_property
