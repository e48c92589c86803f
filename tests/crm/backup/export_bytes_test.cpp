// The export's text, byte for byte, as the page receives it from the crm
// command: an empty studio, the studio of the backup tests (the bytes are
// kept in tests/fixtures/backup) and a larger studio seeded with every kind
// of stored value the export must write (texts that need escapes, texts that
// are not valid UTF-8, floating values, blobs, the extreme integers), whose
// text is kept as its SHA-256 digest and length. The expected bytes were
// written by the export that built the whole document as one JSON value.
#include <openssl/evp.h>

#include <cstdio>
#include <string>

#include "crm/insights/import_property.h"
#include "crm/insights/insights_fixture.h"
#include "support/store_support.h"

namespace vt::test::crm {
namespace {

// Rows in every table, generated: 1,500 members, 3,000 subscriptions, 20,000
// visits and the rest, with the values the export has to take care of.
constexpr const char* kLargeStudioSql = R"sql(
INSERT INTO crm_settings (key, value) VALUES ('zz_note', 'caf' || char(233) || ' "' || char(10) || '"');
UPDATE crm_settings SET value = '2500' WHERE key = 'enrollment_fee_cents';
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 12)
INSERT INTO plans (id, name, price_cents, duration_n, duration_unit, rules, active)
SELECT i, 'Piano ' || i || CASE i % 3 WHEN 0 THEN ' «promo»' ELSE '' END, i * 1250, 1 + i % 6,
       CASE i % 2 WHEN 0 THEN 'day' ELSE 'month' END,
       CASE i % 4 WHEN 0 THEN '{}' WHEN 1 THEN '{"entries":' || i || '}' WHEN 2 THEN 'not json' ELSE '{"a":"\u00e8"}' END,
       i % 2 FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1500)
INSERT INTO members (id, first_name, last_name, birth_date, tax_code, sex, email, phone, street, postal_code, city,
                     province, notes, athlete_key, created_at, archived_at, checkin_code, checkin_pin)
SELECT i,
       CASE i % 11
         WHEN 0 THEN 'Nicol' || char(242)
         WHEN 1 THEN 'Zo' || char(235) || ' ' || char(127947) || char(65039)
         WHEN 2 THEN CAST(X'416EFF6E61' AS TEXT)
         WHEN 3 THEN 'a"b\c/d'
         WHEN 4 THEN 'tab' || char(9) || 'nl' || char(10) || 'cr' || char(13) || 'bs' || char(8) || 'ff' || char(12)
         WHEN 5 THEN char(1) || char(31) || char(127) || 'x' || char(0x2028) || char(0xFEFF)
         WHEN 6 THEN CAST(X'C0AF41E080' AS TEXT)
         WHEN 7 THEN CAST(X'EDA080F09F' AS TEXT)
         WHEN 8 THEN CAST(X'F4908080E282F8C3' AS TEXT)
         WHEN 9 THEN CAST(X'80BF61CE' AS TEXT)
         ELSE 'Nome' || i END,
       'Cognome' || (i % 97),
       CASE WHEN i % 3 > 0 THEN date('1970-01-01', '+' || (i * 37 % 15000) || ' days') END,
       CASE WHEN i % 4 > 0 THEN 'TAX' || (100000 + i) END,
       CASE i % 4 WHEN 0 THEN 'M' WHEN 1 THEN 'F' WHEN 2 THEN 'X' END,
       CASE WHEN i % 2 = 0 THEN 'm' || i || '@example.it' END,
       CASE WHEN i % 5 > 0 THEN '+39 333 ' || (1000000 + i * 7) END,
       CASE WHEN i % 6 = 0 THEN 'Via ' || char(8220) || 'Roma' || char(8221) || ', ' || i END,
       CASE WHEN i % 6 = 0 THEN printf('%05d', i % 100000) END,
       CASE WHEN i % 6 = 0 THEN 'Citt' || char(224) END,
       CASE WHEN i % 6 = 0 THEN 'RM' END,
       CASE i % 5 WHEN 0 THEN '' WHEN 1 THEN 'note "' || i || '"' WHEN 2 THEN substr(replace(hex(zeroblob(40)), '0', 'z'), 1, i % 70)
         WHEN 3 THEN 'line' || char(10) || 'line' || char(92) || char(92) ELSE char(26) || char(27) END,
       CASE WHEN i <= 700 THEN 'ath-' || i END,
       '2024-01-' || printf('%02d', 1 + i % 28) || 'T09:00:00Z',
       CASE WHEN i % 13 = 0 THEN '2024-06-01T00:00:00Z' END,
       CASE WHEN i % 5 = 0 THEN printf('code%016d', i) END,
       CASE WHEN i % 6 = 0 THEN printf('%06d', i) END
FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000)
INSERT INTO medical_certificates (id, member_id, kind, expires_on, created_at)
SELECT i * 2, 1 + i * 7 % 1500, CASE i % 2 WHEN 0 THEN 'agonistico' ELSE 'non_agonistico' END,
       CASE WHEN i % 50 = 0 THEN 'someday' ELSE date('2024-01-01', '+' || (i % 400) || ' days') END,
       '2024-01-01T00:00:00Z' FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)
INSERT INTO subscriptions (id, member_id, plan_id, plan_name, price_cents, duration_n, duration_unit, start_date,
                           end_date, renewal_of, enrollment_fee_cents, cancelled_on, cancel_reason, refund_cents,
                           created_at, entries_total)
SELECT i, 1 + i % 1500, CASE WHEN i % 9 > 0 THEN 1 + i % 12 END, 'Piano ' || (1 + i % 12), i % 7 * 1000, 1 + i % 3,
       'month', date('2024-01-01', '+' || (i % 300) || ' days'), date('2024-01-01', '+' || (i % 300 + 30) || ' days'),
       CASE WHEN i > 1500 THEN i - 1500 END, CASE WHEN i <= 1500 THEN 2500 ELSE 0 END,
       CASE WHEN i % 17 = 0 THEN date('2024-01-01', '+' || (i % 300 + 10) || ' days') END,
       CASE WHEN i % 17 = 0 THEN 'trasloco' || char(10) || 'fine' END, CASE WHEN i % 17 = 0 THEN 1000 END,
       '2024-01-01T10:00:00Z', CASE i % 10 WHEN 0 THEN 10 WHEN 5 THEN -3 END
FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500)
INSERT INTO subscription_suspensions (id, subscription_id, from_date, to_date, reason)
SELECT i, i * 5, date('2024-02-01', '+' || (i % 100) || ' days'),
       CASE WHEN i % 2 = 0 THEN date('2024-02-10', '+' || (i % 100) || ' days') END,
       CASE WHEN i % 3 = 0 THEN 'malattia' ELSE '' END FROM n;
INSERT INTO crm_rooms (id, name, capacity, color, archived_at, created_at) VALUES
  (1, 'Sala A', 20, '#ff0000', NULL, '2024-01-01T00:00:00Z'), (2, 'Sala B', 2.5, NULL, '2024-02-01T00:00:00Z', 'x'),
  (3, 'Sala C', 1e300, X'00FF', NULL, 'x'), (4, 'Sala D', 0.1, NULL, NULL, 'x'), (5, 'Sala E', -1.5e-7, NULL, NULL, 'x'),
  (6, 'Sala F', 9e999, NULL, NULL, 'x'), (7, 'Sala G', -9e999, NULL, NULL, 'x'), (8, 'Sala H', 123456789.125, NULL, NULL, 'x'),
  (9, 'Sala I', 1e22, NULL, NULL, 'x'), (10, 'Sala J', X'', NULL, NULL, 'x');
INSERT INTO crm_instructors (id, name, phone, color, archived_at, created_at) VALUES
  (1, 'Marco', '', NULL, NULL, '2024-01-01T00:00:00Z'), (2, 'Giulia ' || char(128512), '333', '#00ff00', 'x', 'x'),
  (3, 'Luca', 42, NULL, NULL, 'x');
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 6)
INSERT INTO crm_courses (id, name, description, color, default_capacity, default_duration_min, default_room_id,
                         default_instructor_id, archived_at, created_at)
SELECT i, 'Corso ' || i, CASE i % 2 WHEN 0 THEN '' ELSE 'desc' || char(9) || i END, CASE WHEN i % 2 = 0 THEN '#0000ff' END,
       10 + i, 45 + i, 1 + i % 5, CASE WHEN i % 3 > 0 THEN 1 + i % 3 END, NULL, '2024-01-01T00:00:00Z' FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)
INSERT INTO agenda_series (id, kind, category, title, notes, color, member_id, start_date, all_day, start_time,
                           duration_min, days, freq, interval, by_weekday, until_date, count, created_at, course_id,
                           room_id, instructor_id, capacity)
SELECT i, CASE i % 4 WHEN 0 THEN 'appointment' ELSE 'lesson' END, CASE WHEN i % 4 = 0 THEN 'call' END,
       'Lezione ' || i, CASE WHEN i % 7 = 0 THEN 'n"' || char(10) ELSE '' END, CASE WHEN i % 5 = 0 THEN '#123456' END,
       CASE WHEN i % 4 = 0 THEN 1 + i % 1500 END, date('2024-01-01', '+' || (i % 30) || ' days'), i % 4 = 0,
       CASE WHEN i % 4 > 0 THEN '18:00' END, CASE WHEN i % 4 > 0 THEN 60 END, CASE WHEN i % 4 = 0 THEN 2 END,
       CASE i % 4 WHEN 0 THEN 'none' WHEN 1 THEN 'weekly' WHEN 2 THEN 'daily' ELSE 'monthly' END, 1 + i % 3,
       CASE WHEN i % 4 = 1 THEN 'MO,WE' END, CASE WHEN i % 9 = 0 THEN '2024-12-31' END,
       CASE WHEN i % 11 = 0 THEN 20 END, '2024-01-01T00:00:00Z', CASE WHEN i % 4 > 0 THEN 1 + i % 6 END,
       CASE WHEN i % 4 > 0 THEN 1 + i % 5 END, CASE WHEN i % 4 > 0 THEN 1 + i % 3 END,
       CASE WHEN i % 10 > 0 THEN 12 END FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)
INSERT INTO agenda_exceptions (id, series_id, original_date, action, date, start_time, duration_min, title, notes,
                               done_at, room_id, instructor_id, capacity)
SELECT i, 1 + i % 200, date('2024-03-01', '+' || (i / 200) || ' days'), CASE i % 3 WHEN 0 THEN 'move' WHEN 1 THEN 'skip' ELSE 'keep' END,
       CASE WHEN i % 3 = 0 THEN date('2024-03-02', '+' || (i / 200) || ' days') END, CASE WHEN i % 3 = 0 THEN '19:00' END,
       CASE WHEN i % 3 = 0 THEN 45 END, CASE WHEN i % 6 = 0 THEN 'Spostata' END, NULL,
       CASE WHEN i % 3 = 2 THEN '2024-03-01T20:00:00Z' END, CASE WHEN i % 3 = 0 THEN 1 END, NULL,
       CASE WHEN i % 3 = 0 THEN 8 END FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)
INSERT INTO crm_bookings (id, series_id, occurrence_date, member_id, status, forced, promoted_at, notified_at,
                          created_at, cancelled_at, attended_at)
SELECT i, 1 + i % 200, date('2024-01-01', '+' || (i / 200 * 7) || ' days'), 1 + (i * 37) % 1500,
       CASE i % 6 WHEN 3 THEN 'no_show' WHEN 4 THEN 'waiting' WHEN 5 THEN 'cancelled' ELSE 'booked' END,
       CASE WHEN i % 20 = 0 THEN 'subscription,certificate' END, CASE WHEN i % 30 = 0 THEN '2024-01-02T00:00:00Z' END,
       CASE WHEN i % 40 = 0 THEN '2024-01-02T01:00:00Z' END, '2024-01-01T00:00:00Z',
       CASE WHEN i % 6 = 5 THEN '2024-01-02T00:00:00Z' END, CASE WHEN i % 4 = 0 THEN '2024-01-04T18:50:00' END FROM n;
INSERT INTO crm_devices (id, name, token_hash, paired_at, last_seen_at, revoked_at, clock_skew_seconds, rejected_count,
                         sign_secret, seq) VALUES
  (1, 'Tablet', 'hash-1', '2024-01-01T00:00:00Z', '2024-03-01T00:00:00Z', NULL, 9223372036854775807, 2, 'secret', 77),
  (2, 'Vecchio', 'hash-2', '2024-01-01T00:00:00Z', NULL, '2024-02-01T00:00:00Z', -9223372036854775808, 0, NULL, 0),
  (3, 'Ingresso ' || char(8364), 'hash-3', 'x', NULL, NULL, -4, 0, 'k', 3);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000)
INSERT INTO crm_visits (id, member_id, at, direction, source, device_id, warnings, created_at, client_id, device_at)
SELECT i, 1 + i % 1500, date('2024-01-01', '+' || (i % 366) || ' days') || 'T' || printf('%02d', 8 + i % 12) || ':00:00',
       CASE i % 2 WHEN 0 THEN 'in' ELSE 'out' END, CASE i % 3 WHEN 0 THEN 'reception' WHEN 1 THEN 'pin' ELSE 'qr' END,
       CASE WHEN i % 3 > 0 THEN 1 + i % 3 END, CASE WHEN i % 10 = 0 THEN '["certificate"]' ELSE '[]' END,
       '2024-01-01T09:00:00Z', CASE WHEN i % 3 > 0 THEN 'c-' || i END,
       CASE WHEN i % 3 > 0 THEN '2024-01-01T08:59:58' END FROM n;
)sql";

std::string sha256_hex(const std::string& bytes) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(bytes.data(), bytes.size(), md, &len, EVP_sha256(), nullptr);
    std::string out;
    char hex[3];
    for (unsigned int i = 0; i < len; ++i) {
        std::snprintf(hex, sizeof hex, "%02x", md[i]);
        out += hex;
    }
    return out;
}

class ExportBytes : public Insights {
protected:
    // The answer's text as the command layer hands it to the page.
    std::string page_text() {
        const commands::Outcome o = call(app_, "crm", {{"cmd", "crm_export"}, {"args", nullptr}});
        EXPECT_TRUE(o.ok) << o.dump();
        return o.dump();
    }
};

TEST_F(ExportBytes, AnEmptyStudio) {
    EXPECT_EQ(page_text(),
              R"({"tables":{"agenda_exceptions":[],"agenda_series":[],"crm_bookings":[],"crm_courses":[],)"
              R"("crm_devices":[],"crm_instructors":[],"crm_rooms":[],"crm_settings":[)"
              R"({"key":"checkin_attendance_enabled","value":"0"},{"key":"checkin_attendance_since","value":""},)"
              R"({"key":"checkin_pin_enabled","value":"1"},{"key":"checkin_port","value":"8787"},)"
              R"({"key":"checkin_tablet_enabled","value":"0"},{"key":"enrollment_fee_cents","value":"0"}],)"
              R"("crm_visits":[],"medical_certificates":[],"members":[],"plans":[],"subscription_suspensions":[],)"
              R"("subscriptions":[]},"version":4})");
}

TEST_F(ExportBytes, TheStudioOfTheBackupTests) {
    sql(import_property::kSeedSql);
    const std::string expected = read_file_bytes(std::filesystem::path(VT_TEST_FIXTURES) / "backup" / "seeded_export.json");
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(page_text(), expected);
}

TEST_F(ExportBytes, ALargerStudioWithEveryKindOfValue) {
    sql(kLargeStudioSql);
    const std::string text = page_text();
    EXPECT_EQ(text.size(), 6684649u);
    EXPECT_EQ(sha256_hex(text), "010b510939dd43640e2913814a50b5f509ac6c639b4147beebd58b96dbd25694");
}

}  // namespace
}  // namespace vt::test::crm
