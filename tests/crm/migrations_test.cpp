// The CRM schema and its migrations, on real database files opened the way
// start-up opens them.
#include <gtest/gtest.h>

#include <fstream>

#include "crm/migrations/migrations.h"
#include "crm_test_util.h"
#include "store/db.h"
#include "store/open.h"
#include "support/store_support.h"

namespace vt::test::crm {
namespace {

using vt::crm::crm_backup_path;
using vt::crm::crm_pre_migration_copy;
using vt::crm::crm_schema_version;
using vt::crm::ensure_crm_schema;

// A failed open still returns an object, with conn null and the text in reason, so callers test
// conn first. The handle belongs to the returned pointer, and tests drop it by scope or reset()
// before they look at the file with a Conn of their own.
std::unique_ptr<store::Db> open_db(const std::filesystem::path& p) {
    return store::new_db_state(Result<std::filesystem::path>(p));
}

// Matches the marker anywhere in the name, so a copy of whatever version counts, for example
// studio.db.bak-crm-3.
bool has_bak_crm(const std::filesystem::path& dir) {
    for (auto& f : files_in(dir))
        if (f.find(".bak-crm-") != std::string::npos) return true;
    return false;
}

// Rows that a database of `version` can hold, ids chosen with gaps.
void insert_rows(Conn& c, int version) {
    ASSERT_EQ(c.exec("INSERT INTO members (id, first_name, last_name, created_at) VALUES "
                     "(1, 'Anna', 'Rossi', '2024-01-01T00:00:00Z'), (2, 'Luca', 'Bianchi', '2024-01-01T00:00:00Z')"),
              "");
    ASSERT_EQ(c.exec("INSERT INTO plans (id, name, price_cents, duration_n, duration_unit) VALUES (1, 'Mensile', 5000, 1, 'month')"), "");
    // Nine rows go in and ids 8 and 9 come out, which leaves a highest id of 7 but an
    // AUTOINCREMENT counter of 9. The next insert must get 10; a migration that took its counter
    // from the surviving rows would give 8.
    for (int id = 1; id <= 9; ++id)
        ASSERT_EQ(c.exec("INSERT INTO subscriptions (id, member_id, plan_id, plan_name, price_cents, duration_n, duration_unit, "
                         "start_date, end_date, created_at) VALUES (" +
                         std::to_string(id) + ", 1, 1, 'Mensile', 5000, 1, 'month', '2024-01-01', '2024-01-31', 'x')"),
                  "");
    // The newest two go: their ids must never come back.
    ASSERT_EQ(c.exec("DELETE FROM subscriptions WHERE id IN (8, 9)"), "");
    // Hangs a child row on subscription 3, to show that the reference still resolves after the
    // parent table has been migrated.
    ASSERT_EQ(c.exec("INSERT INTO subscription_suspensions (subscription_id, from_date) VALUES (3, '2024-01-10')"), "");
    if (version >= 2) {
        // The same gap for series: six inserted, the last deleted, so five rows remain and the
        // next id must be 7.
        for (int id = 1; id <= 6; ++id)
            ASSERT_EQ(c.exec("INSERT INTO agenda_series (id, kind, title, start_date, all_day, freq, created_at) VALUES (" +
                             std::to_string(id) + ", 'generic', 'Riunione', '2024-02-01', 1, 'none', 'x')"),
                      "");
        ASSERT_EQ(c.exec("DELETE FROM agenda_series WHERE id = 6"), "");
        // The exception and, from version 3 on, the booking below both point at series 2, which
        // lies well inside the kept ids.
        ASSERT_EQ(c.exec("INSERT INTO agenda_exceptions (series_id, original_date, action) VALUES (2, '2024-02-01', 'skip')"), "");
    }
    if (version >= 3) {
        ASSERT_EQ(c.exec("INSERT INTO crm_rooms (name, created_at) VALUES ('Sala A', 'x')"), "");
        ASSERT_EQ(c.exec("INSERT INTO crm_bookings (series_id, occurrence_date, member_id, status, created_at) "
                         "VALUES (2, '2024-02-01', 1, 'booked', 'x')"),
                  "");
    }
    // A new database has 0 for this key. A different value shows whether a migration overwrites
    // settings that are already there.
    ASSERT_EQ(c.exec("UPDATE crm_settings SET value = '2500' WHERE key = 'enrollment_fee_cents'"), "");
}

// What a new database holds after opening.
SchemaSnapshot fresh_snapshot(const TempDir& dir) {
    // The name differs from the studio.db of the calling test, which shares the directory, so the
    // two databases and their copies cannot collide.
    auto p = dir / "fresh.db";
    { auto db = open_db(p); EXPECT_NE(db->conn, nullptr) << db->reason.value_or(""); }
    // Reads through a second connection once the block above has closed the first, so the snapshot
    // shows what reached the file.
    Conn c(p);
    return snapshot(c);
}

// Pins the full version 5 layout literally. FromVersion compares migrated files with a new one, so
// this list is what notices a change that affects both in the same way.
TEST(CrmSchema, NewDatabaseHasEveryTableIndexAndSettingWithoutACopy) {
    // Tests that go through open_db hold this object from before the first open until their end.
    CrmInstalled crm;
    TempDir dir;
    auto p = dir / "studio.db";
    {
        auto db = open_db(p);
        ASSERT_NE(db->conn, nullptr) << db->reason.value_or("");
    }
    // A copy is made for an existing file with an older schema. The first open finds no file and
    // the second finds the current version, so neither leaves one.
    EXPECT_FALSE(has_bak_crm(dir.path()));
    // Opening it again at version 5 changes nothing and copies nothing.
    ASSERT_NE(open_db(p)->conn, nullptr);
    EXPECT_FALSE(has_bak_crm(dir.path()));
    Conn c(p);
    // The values are compared along with the keys, so a changed default fails here as well as a
    // missing or extra setting.
    EXPECT_EQ(c.rows("SELECT key, value FROM crm_settings ORDER BY key"),
              (std::vector<std::vector<std::string>>{{"checkin_attendance_enabled", "0"},
                                                     {"checkin_attendance_since", ""},
                                                     {"checkin_pin_enabled", "1"},
                                                     {"checkin_port", "8787"},
                                                     {"checkin_tablet_enabled", "0"},
                                                     {"enrollment_fee_cents", "0"},
                                                     {"schema_version", "5"}}));

    // Columns in their positions, as SQLite reports them.
    const std::map<std::string, std::string> columns = {
        {"members", "id first_name last_name birth_date tax_code sex email phone street postal_code city province notes "
                    "athlete_key created_at archived_at checkin_code checkin_pin"},
        {"medical_certificates", "id member_id kind expires_on created_at"},
        {"plans", "id name price_cents duration_n duration_unit rules active"},
        {"subscriptions", "id member_id plan_id plan_name price_cents duration_n duration_unit start_date end_date "
                          "renewal_of enrollment_fee_cents cancelled_on cancel_reason refund_cents created_at entries_total"},
        {"subscription_suspensions", "id subscription_id from_date to_date reason"},
        {"agenda_series", "id kind category title notes color member_id start_date all_day start_time duration_min days "
                          "freq interval by_weekday until_date count created_at course_id room_id instructor_id capacity"},
        {"agenda_exceptions", "id series_id original_date action date start_time duration_min title notes done_at room_id "
                              "instructor_id capacity"},
        {"crm_rooms", "id name capacity color archived_at created_at"},
        {"crm_instructors", "id name phone color archived_at created_at"},
        {"crm_courses", "id name description color default_capacity default_duration_min default_room_id "
                        "default_instructor_id archived_at created_at"},
        {"crm_bookings", "id series_id occurrence_date member_id status forced promoted_at notified_at created_at "
                         "cancelled_at attended_at"},
        {"crm_devices", "id name token_hash paired_at last_seen_at revoked_at clock_skew_seconds rejected_count "
                        "sign_secret seq"},
        {"crm_visits", "id member_id at direction source device_id warnings created_at client_id device_at"},
        {"crm_settings", "key value"},
    };
    // The names are joined in the order SQLite reports them, so a column in the wrong place fails
    // just like a missing one. The order matters to code that reads by position, and an ALTER
    // TABLE ADD COLUMN can only append, as with entries_total at the end of subscriptions.
    for (const auto& [table, expected] : columns) {
        std::string got;
        for (auto& r : c.rows("SELECT name, type FROM pragma_table_info('" + table + "')")) {
            EXPECT_TRUE(r[1] == "INTEGER" || r[1] == "TEXT") << table << "." << r[0] << " " << r[1];
            got += (got.empty() ? "" : " ") + r[0];
        }
        EXPECT_EQ(got, expected) << table;
    }

    // The named indexes: table, columns, unique, partial.
    struct Index {
        // The flags are text because rows() gives back strings, so they compare without
        // conversion.
        const char* name;
        const char* table;
        const char* columns;
        const char* unique;
        const char* partial;
    };
    // An index added to the schema needs a row here and a higher total in the count further down,
    // which stands at 24 for these 24 entries.
    const Index indexes[] = {
        {"members_last_name", "members", "last_name,first_name", "0", "0"},
        {"members_athlete", "members", "athlete_key", "0", "0"},
        {"members_checkin_code", "members", "checkin_code", "1", "1"},
        {"members_checkin_pin", "members", "checkin_pin", "1", "1"},
        {"medical_certificates_member", "medical_certificates", "member_id,expires_on", "0", "0"},
        {"subscriptions_member", "subscriptions", "member_id,start_date", "0", "0"},
        {"subscriptions_renewal", "subscriptions", "renewal_of", "0", "0"},
        {"subscription_suspensions_sub", "subscription_suspensions", "subscription_id", "0", "0"},
        {"agenda_series_start", "agenda_series", "start_date", "0", "0"},
        {"agenda_series_member", "agenda_series", "member_id", "0", "0"},
        {"agenda_series_course", "agenda_series", "course_id", "0", "0"},
        {"crm_bookings_lesson", "crm_bookings", "series_id,occurrence_date", "0", "0"},
        {"crm_bookings_member", "crm_bookings", "member_id", "0", "0"},
        {"crm_bookings_once", "crm_bookings", "series_id,occurrence_date,member_id", "1", "1"},
        {"crm_visits_member", "crm_visits", "member_id,at", "0", "0"},
        {"crm_visits_at", "crm_visits", "at", "0", "0"},
        {"crm_visits_client", "crm_visits", "client_id", "1", "1"},
        {"crm_visits_pairing", "crm_visits", "member_id,at,direction", "0", "0"},
        {"crm_bookings_to_notify", "crm_bookings", "created_at", "0", "1"},
        {"subscriptions_end", "subscriptions", "end_date", "0", "0"},
        {"subscriptions_pass_end", "subscriptions", "end_date", "0", "1"},
        {"medical_certificates_expiry", "medical_certificates", "expires_on", "0", "0"},
        {"crm_bookings_to_notify_day", "crm_bookings", "occurrence_date", "0", "1"},
        {"agenda_exceptions_moved_to", "agenda_exceptions", "date", "0", "1"},
    };
    for (const auto& idx : indexes) {
        // The word unique is an SQL keyword and has to be quoted to be read as a column name.
        auto row = c.rows(std::string("SELECT \"unique\", partial FROM pragma_index_list('") + idx.table + "') WHERE name = '" +
                          idx.name + "'");
        // This must be an ASSERT: a missing index gives no rows, and the lines below read row[0].
        ASSERT_EQ(row.size(), 1u) << idx.name;
        EXPECT_EQ(row[0][0], idx.unique) << idx.name;
        EXPECT_EQ(row[0][1], idx.partial) << idx.name;
        // The inner query sorts by seqno before the names are joined, since column order decides
        // what an index can serve: last_name,first_name is not the same index as
        // first_name,last_name.
        EXPECT_EQ(c.one(std::string("SELECT group_concat(name, ',') FROM (SELECT name FROM pragma_index_info('") + idx.name +
                        "') ORDER BY seqno)"),
                  idx.columns)
            << idx.name;
    }
    // Catches indexes that the list above does not name. Those SQLite makes itself for UNIQUE and
    // PRIMARY KEY constraints are called sqlite_autoindex_ and are left out.
    EXPECT_EQ(c.one("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name NOT LIKE 'sqlite_autoindex_%' "
                    "AND tbl_name IN ('members','medical_certificates','plans','subscriptions','subscription_suspensions',"
                    "'agenda_series','agenda_exceptions','crm_rooms','crm_instructors','crm_courses','crm_bookings',"
                    "'crm_devices','crm_visits','crm_settings')"),
              "24");
    // Every foreign key is a plain reference to the parent's id.
    EXPECT_EQ(c.one("SELECT count(*) FROM sqlite_master m, pragma_foreign_key_list(m.name) f WHERE m.type = 'table' "
                    "AND (f.\"to\" <> 'id' OR f.on_update <> 'NO ACTION' OR f.on_delete <> 'NO ACTION')"),
              "0");
}

// Works on db->conn itself and not on a new Conn, because foreign key enforcement is a setting of
// the connection and not of the file.
TEST(CrmSchema, TableRulesHoldOnTheOpenConnection) {
    CrmInstalled crm;
    TempDir dir;
    auto db = open_db(dir / "studio.db");
    ASSERT_NE(db->conn, nullptr);
    auto exec = [&](const std::string& sql) {
        char* err = nullptr;
        int rc = sqlite3_exec(db->conn, sql.c_str(), nullptr, nullptr, &err);
        sqlite3_free(err);
        // Keeps the primary result code. With extended codes on, a unique violation is 2067, and
        // 2067 & 0xff is 19, which is SQLITE_CONSTRAINT.
        return rc & 0xff;
    };
    // Both rows leave tax_code out and both are accepted; only a repeated real value is refused,
    // as the T1 pair below shows. These members get ids 1 and 2, and the first T1 row gets 3.
    EXPECT_EQ(exec("INSERT INTO members (first_name, last_name, created_at) VALUES ('A','B','x'), ('C','D','x')"), SQLITE_OK);
    EXPECT_EQ(exec("INSERT INTO members (first_name, last_name, tax_code, created_at) VALUES ('E','F','T1','x')"), SQLITE_OK);
    EXPECT_EQ(exec("INSERT INTO members (first_name, last_name, tax_code, created_at) VALUES ('G','H','T1','x')"), SQLITE_CONSTRAINT);
    EXPECT_EQ(exec("UPDATE members SET checkin_pin = '123456' WHERE id = 1"), SQLITE_OK);
    EXPECT_EQ(exec("UPDATE members SET checkin_pin = '123456' WHERE id = 2"), SQLITE_CONSTRAINT);
    // Three rows that each break one rule: a negative price, a duration of zero, and a unit
    // outside the allowed set.
    EXPECT_EQ(exec("INSERT INTO plans (name, price_cents, duration_n, duration_unit) VALUES ('P', -1, 1, 'day')"), SQLITE_CONSTRAINT);
    EXPECT_EQ(exec("INSERT INTO plans (name, price_cents, duration_n, duration_unit) VALUES ('P', 1, 0, 'day')"), SQLITE_CONSTRAINT);
    EXPECT_EQ(exec("INSERT INTO plans (name, price_cents, duration_n, duration_unit) VALUES ('P', 1, 1, 'week')"), SQLITE_CONSTRAINT);
    // There is no member 99, so the foreign key refuses the row. With enforcement off on this
    // connection it would go in.
    EXPECT_EQ(exec("INSERT INTO medical_certificates (member_id, kind, expires_on, created_at) VALUES (99, 'agonistico', "
                   "'2025-01-01', 'x')"),
              SQLITE_CONSTRAINT);
    // Neither visit gives a client_id, and the unique index on that column must not treat them as
    // duplicates.
    EXPECT_EQ(exec("INSERT INTO crm_visits (member_id, at, direction, source, created_at) VALUES (1, 'a', 'in', 'qr', 'x'), "
                   "(1, 'b', 'in', 'qr', 'x')"),
              SQLITE_OK);
    // Member 1 now has visits, and the references have no cascade, so the delete is refused and
    // the visits stay.
    EXPECT_EQ(exec("DELETE FROM members WHERE id = 1"), SQLITE_CONSTRAINT);
    // AUTOINCREMENT: a deleted newest id is not handed out again.
    EXPECT_EQ(exec("DELETE FROM members WHERE id = 3"), SQLITE_OK);
    // Without AUTOINCREMENT SQLite would reuse id 3, the highest one just freed. The refused T1
    // insert used up no id, so the next one is 4.
    EXPECT_EQ(exec("INSERT INTO members (first_name, last_name, created_at) VALUES ('I','J','x')"), SQLITE_OK);
    EXPECT_EQ(sqlite3_last_insert_rowid(db->conn), 4);
}

// The parameter is the schema version the file starts from.
class FromVersion : public ::testing::TestWithParam<int> {};

// Builds a file of the old version, fills it, opens it the normal way, then compares its structure
// with a new database and checks that rows, settings and counters came through.
TEST_P(FromVersion, EndsLikeANewDatabaseKeepingRowsAndCounters) {
    const int version = GetParam();
    CrmInstalled crm;
    TempDir dir;
    const SchemaSnapshot expected = fresh_snapshot(dir);
    auto p = dir / "studio.db";
    {
        Conn c(p);
        // The build and the rows sit in their own block so that this connection is closed before
        // open_db migrates the file.
        ASSERT_EQ(build_crm_version(c, version), "");
        insert_rows(c, version);
    }
    {
        auto db = open_db(p);
        ASSERT_NE(db->conn, nullptr) << db->reason.value_or("");
        // The open connection keeps its foreign keys on.
        sqlite3_stmt* st = nullptr;
        // Asked on db->conn because a new connection would report its own setting, not the one the
        // program will work with.
        sqlite3_prepare_v2(db->conn, "PRAGMA foreign_keys", -1, &st, nullptr);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int(st, 0), 1);
        sqlite3_finalize(st);
    }
    // The safety copy holds the old version.
    auto copy = dir / ("studio.db.bak-crm-" + std::to_string(version));
    // Checked before the copy is opened, because a Conn on a missing path creates the file, as the
    // build step above relies on.
    ASSERT_TRUE(std::filesystem::exists(copy));
    EXPECT_EQ(Conn(copy).one("SELECT value FROM crm_settings WHERE key = 'schema_version'"), std::to_string(version));

    Conn c(p);
    auto got = snapshot(c);
    // SQLite creates and manages this table itself, so it is taken out of both sides before the
    // schemas are compared.
    got.columns.erase("sqlite_sequence");
    auto want = expected;
    want.columns.erase("sqlite_sequence");
    EXPECT_EQ(got.columns, want.columns);
    EXPECT_EQ(got.indexes, want.indexes);
    EXPECT_EQ(got.index_columns, want.index_columns);
    EXPECT_EQ(got.foreign_keys, want.foreign_keys);
    // Only the keys are compared here, since values may rightly differ: the fee is 2500 in this
    // file and 0 in a new one.
    EXPECT_EQ(got.settings_keys, want.settings_keys);
    EXPECT_EQ(c.one("SELECT value FROM crm_settings WHERE key = 'schema_version'"), "5");
    EXPECT_EQ(c.one("SELECT value FROM crm_settings WHERE key = 'enrollment_fee_cents'"), "2500");  // the user's value stays

    // Rows kept with their ids; counters never go back.
    EXPECT_EQ(c.one("SELECT group_concat(id) FROM (SELECT id FROM subscriptions ORDER BY id)"), "1,2,3,4,5,6,7");
    // A NULL plan_id has to be accepted after migration, although the version 3 table declares the
    // column NOT NULL.
    EXPECT_EQ(c.exec("INSERT INTO subscriptions (member_id, plan_id, plan_name, price_cents, duration_n, duration_unit, "
                     "start_date, end_date, created_at) VALUES (2, NULL, 'Vecchio', 0, 1, 'day', '2024-03-01', '2024-03-01', 'x')"),
              "");
    // Ids 8 and 9 were handed out and deleted before the migration, so the counter stood at 9 and
    // this row gets 10.
    EXPECT_EQ(c.one("SELECT max(id) FROM subscriptions"), "10");
    EXPECT_EQ(c.one("SELECT count(*) FROM subscription_suspensions WHERE subscription_id = 3"), "1");
    if (version >= 2) {
        EXPECT_EQ(c.one("SELECT count(*) FROM agenda_series"), "5");
        EXPECT_EQ(c.exec("INSERT INTO agenda_series (kind, title, start_date, all_day, freq, created_at) "
                         "VALUES ('lesson', 'Yoga', '2024-02-02', 0, 'weekly', 'x')"),
                  "");
        // Five series were kept, but id 6 had been used, so the new one is 7 and not 6.
        EXPECT_EQ(c.one("SELECT max(id) FROM agenda_series"), "7");
        EXPECT_EQ(c.one("SELECT count(*) FROM agenda_exceptions WHERE series_id = 2"), "1");
    }
    if (version >= 3) {
        EXPECT_EQ(c.one("SELECT count(*) FROM crm_bookings"), "1");
    }
    // Covers the whole file: no row in it may point at a parent that the migration lost or
    // renumbered.
    EXPECT_EQ(c.one("SELECT count(*) FROM pragma_foreign_key_check"), "0");
}

// The versions older than the current one. When the schema moves to 6, version 5 belongs here too,
// and the expected "5" strings throughout these tests change with it.
INSTANTIATE_TEST_SUITE_P(CrmMigrations, FromVersion, ::testing::Values(1, 2, 3, 4));

// An index can be added without raising the version number, so a program that knows only version 5
// can still use the file.
TEST(CrmSchema, ReadIndexIsAddedToAVersion5FileWithoutANewVersionOrACopy) {
    CrmInstalled crm;
    TempDir dir;
    auto p = dir / "studio.db";
    {
        // A file written by a version 5 program that does not make the index.
        Conn c(p);
        ASSERT_EQ(build_crm_version(c, 5), "");
        // The member comes first because both visits refer to it.
        ASSERT_EQ(c.exec("INSERT INTO members (id, first_name, last_name, created_at) VALUES (1, 'Anna', 'Rossi', 'x');"
                         "INSERT INTO crm_visits (member_id, at, direction, source, created_at) VALUES "
                         "(1, '2024-05-01T09:00:00', 'in', 'qr', 'x'), (1, '2024-05-01T10:00:00', 'out', 'qr', 'x')"),
                  "");
        // Guards the premise: if build_crm_version made this index itself, the rest of the test
        // would prove nothing.
        ASSERT_EQ(c.one("SELECT count(*) FROM sqlite_master WHERE name = 'crm_visits_pairing'"), "0");
    }
    for (int open = 0; open < 2; ++open) {  // the second open finds it made
        auto db = open_db(p);
        ASSERT_NE(db->conn, nullptr) << db->reason.value_or("");
    }
    EXPECT_FALSE(has_bak_crm(dir.path()));
    Conn c(p);
    EXPECT_EQ(c.one("SELECT group_concat(name, ',') FROM (SELECT name FROM pragma_index_info('crm_visits_pairing') "
                    "ORDER BY seqno)"),
              "member_id,at,direction");
    EXPECT_EQ(c.one("SELECT value FROM crm_settings WHERE key = 'schema_version'"), "5");
    EXPECT_EQ(c.one("SELECT count(*) FROM crm_visits"), "2");
    // A program that knows nothing of the index still reads and writes the
    // file as a version 5 one, and the index follows its writes.
    EXPECT_EQ(crm_schema_version(c.get()).value_or(-1), 5);
    // Written through a plain Conn, in the place of a program unaware of the index. SQLite
    // maintains the index on each write without the writer's help.
    ASSERT_EQ(c.exec("INSERT INTO crm_visits (member_id, at, direction, source, created_at) "
                     "VALUES (1, '2024-05-02T09:00:00', 'in', 'qr', 'x')"),
              "");
    // INDEXED BY makes the statement fail if it cannot use that index, so the 3 (two visits from
    // before, one new) is really counted through it.
    EXPECT_EQ(c.one("SELECT count(*) FROM crm_visits INDEXED BY crm_visits_pairing WHERE member_id = 1"), "3");
    // This also compares index entries with table rows, so an index out of step with its table
    // would show here.
    EXPECT_EQ(c.one("PRAGMA integrity_check"), "ok");
}

// With no rows to copy, a rebuilt table gets no counter from its inserts. The old value has to be
// carried over explicitly, or ids would start again from 1.
TEST(CrmMigrations, EmptyRebuiltTableKeepsItsCounter) {
    CrmInstalled crm;
    TempDir dir;
    auto p = dir / "studio.db";
    {
        Conn c(p);
        ASSERT_EQ(build_crm_version(c, 3), "");
        insert_rows(c, 3);
        // Suspensions go first because they refer to subscriptions, so the order holds whether or
        // not foreign keys are enforced.
        ASSERT_EQ(c.exec("DELETE FROM subscription_suspensions; DELETE FROM subscriptions"), "");
    }
    ASSERT_NE(open_db(p)->conn, nullptr);
    Conn c(p);
    // The highest id ever given was 9, and the counter still says so although the table is empty.
    EXPECT_EQ(c.one("SELECT seq FROM sqlite_sequence WHERE name = 'subscriptions'"), "9");
    ASSERT_EQ(c.exec("INSERT INTO subscriptions (member_id, plan_name, price_cents, duration_n, duration_unit, start_date, "
                     "end_date, created_at) VALUES (1, 'X', 0, 1, 'day', '2024-01-01', '2024-01-01', 'x')"),
              "");
    EXPECT_EQ(c.one("SELECT max(id) FROM subscriptions"), "10");
}

// Follows a failed migration to the end: the open is refused, the file stays at version 3, and
// once the bad row is gone the next open succeeds.
TEST(CrmMigrations, BrokenReferencesRollBackAndKeepFileAndCopy) {
    CrmInstalled crm;
    TempDir dir;
    auto p = dir / "studio.db";
    {
        Conn c(p);
        ASSERT_EQ(build_crm_version(c, 3), "");
        insert_rows(c, 3);
        // Subscription 42 does not exist, yet this connection accepts the row. That leaves exactly
        // one dangling reference for the migration to find.
        ASSERT_EQ(c.exec("INSERT INTO subscription_suspensions (subscription_id, from_date) VALUES (42, '2024-01-10')"), "");
    }
    auto db = open_db(p);
    EXPECT_EQ(db->conn, nullptr);
    // The text carries the number of broken references, 1, and the step after which they were
    // found, 4.
    EXPECT_EQ(db->reason.value_or(""), "database illeggibile o corrotto: 1 riferimenti rotti dopo la migrazione CRM 4");
    db.reset();

    auto copy = dir / "studio.db.bak-crm-3";
    ASSERT_TRUE(std::filesystem::exists(copy));
    {
        // Each query looks for a different trace of the abandoned work: the version, a new column,
        // a relaxed NOT NULL, new or temporary tables, and a new setting. One left behind would
        // mean that part was committed outside the transaction.
        Conn c(p);
        EXPECT_EQ(c.one("SELECT value FROM crm_settings WHERE key = 'schema_version'"), "3");
        EXPECT_EQ(c.one("SELECT count(*) FROM pragma_table_info('subscriptions') WHERE name = 'entries_total'"), "0");
        EXPECT_EQ(c.one("SELECT \"notnull\" FROM pragma_table_info('subscriptions') WHERE name = 'plan_id'"), "1");
        EXPECT_EQ(c.one("SELECT count(*) FROM sqlite_master WHERE name IN ('crm_devices', 'subscriptions_v4')"), "0");
        EXPECT_EQ(c.one("SELECT count(*) FROM crm_settings WHERE key = 'checkin_port'"), "0");
        // Repairs the cause by hand so that the next open can get through.
        ASSERT_EQ(c.exec("DELETE FROM subscription_suspensions WHERE subscription_id = 42"), "");
    }
    // The next open keeps the copy it finds, says so, and migrates.
    const std::string before = read_file_bytes(copy);
    testing::internal::CaptureStderr();
    auto again = open_db(p);
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(again->conn, nullptr) << again->reason.value_or("");
    // The message is searched for within the output, so other lines on stderr do not fail this
    // test.
    EXPECT_NE(err.find("migrazione CRM: la copia di sicurezza " + copy.string() + " esiste gia', la tengo e proseguo\n"),
              std::string::npos)
        << err;
    // The copy still holds the row for subscription 42 that was deleted from the database since,
    // so a copy made anew would differ.
    EXPECT_EQ(read_file_bytes(copy), before);
}

// The existing file is not even a database, and it is still kept as it is. Its name must carry
// version 4, the one being migrated from, to be in the way at all.
TEST(CrmMigrations, ExistingCopyIsKeptAndMigrationGoesOn) {
    CrmInstalled crm;
    TempDir dir;
    auto p = dir / "studio.db";
    {
        Conn c(p);
        ASSERT_EQ(build_crm_version(c, 4), "");
    }
    auto copy = dir / "studio.db.bak-crm-4";
    { std::ofstream(copy) << "older copy"; }
    testing::internal::CaptureStderr();
    auto db = open_db(p);
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(db->conn, nullptr) << db->reason.value_or("");
    // Compared in full, so a successful migration from version 4 may print this one line and
    // nothing more.
    EXPECT_EQ(err, "migrazione CRM: la copia di sicurezza " + copy.string() + " esiste gia', la tengo e proseguo\n");
    EXPECT_EQ(read_file_bytes(copy), "older copy");
    db.reset();
    EXPECT_EQ(Conn(p).one("SELECT value FROM crm_settings WHERE key = 'schema_version'"), "5");
}

// A version of 0 means no copy is made, even though this file does hold version 2 tables. The open
// must then fail without changing them.
TEST(CrmMigrations, UnreadableVersionCountsAsZeroAndFailsWithoutCopy) {
    CrmInstalled crm;
    TempDir dir;
    auto p = dir / "studio.db";
    {
        Conn c(p);
        ASSERT_EQ(build_crm_version(c, 2), "");
        ASSERT_EQ(c.exec("UPDATE crm_settings SET value = 'abc' WHERE key = 'schema_version'"), "");
    }
    auto db = open_db(p);
    EXPECT_EQ(db->conn, nullptr);
    // Only the fixed beginning of the message is checked, not the detail that follows it.
    EXPECT_NE(db->reason.value_or("").find("errore di accesso al file: "), std::string::npos) << db->reason.value_or("");
    db.reset();
    EXPECT_FALSE(has_bak_crm(dir.path()));
    Conn c(p);
    EXPECT_EQ(c.one("SELECT value FROM crm_settings WHERE key = 'schema_version'"), "abc");
    // Neither table belongs to version 2, so finding one would mean a later step had left
    // something behind.
    EXPECT_EQ(c.one("SELECT count(*) FROM sqlite_master WHERE name IN ('crm_rooms', 'crm_devices')"), "0");
}

TEST(CrmMigrations, NewerSchemaIsRefusedUntouched) {
    CrmInstalled crm;
    TempDir dir;
    auto p = dir / "studio.db";
    {
        Conn c(p);
        ASSERT_EQ(build_crm_version(c, 5), "");
        ASSERT_EQ(c.exec("UPDATE crm_settings SET value = '6' WHERE key = 'schema_version'"), "");
    }
    // Taken after the block has closed its connection, and compared again after db.reset(), so the
    // bytes are read while no connection is open.
    const std::string before = read_file_bytes(p);
    auto db = open_db(p);
    EXPECT_EQ(db->conn, nullptr);
    EXPECT_EQ(db->reason.value_or(""), "database allo schema 6, questa versione ne conosce solo fino a 5");
    db.reset();
    EXPECT_FALSE(has_bak_crm(dir.path()));
    EXPECT_EQ(read_file_bytes(p), before);

    // The schema step refuses it on its own too.
    Conn c(p);
    // Calls the schema function directly, without open_db in front, so this refusal is its own and
    // does not depend on an earlier check.
    auto r = ensure_crm_schema(c.get());
    ASSERT_FALSE(r);
    // The version found comes first, then the newest one known.
    EXPECT_EQ(r.error(), store::StoreError::schema_too_new(6, 5));
}

// Unlike 0, a negative number does lead to a copy, and its name gets two dashes: the separator and
// the minus sign.
TEST(CrmMigrations, NegativeVersionTakesACopyAndRunsEveryStep) {
    CrmInstalled crm;
    TempDir dir;
    auto p = dir / "studio.db";
    {
        Conn c(p);
        // The file has nothing but the settings table, so the steps from the first one on have no
        // existing CRM tables to run into.
        ASSERT_EQ(c.exec("CREATE TABLE crm_settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
                         "INSERT INTO crm_settings VALUES ('schema_version', '-1')"),
                  "");
    }
    ASSERT_NE(open_db(p)->conn, nullptr);
    EXPECT_TRUE(std::filesystem::exists(dir / "studio.db.bak-crm--1"));
    EXPECT_EQ(Conn(p).one("SELECT value FROM crm_settings WHERE key = 'schema_version'"), "5");
}

TEST(CrmMigrations, VersionReadsLikeTheStoredText) {
    struct Case {
        const char* stored;  // nullptr: no row
        std::int64_t version;
    };
    // The whole text must be an optional sign followed by digits. A space on either side, a lone
    // sign or a number too large for 64 bits reads as 0, while the smallest 64-bit value still
    // fits and is kept.
    const Case cases[] = {{"5", 5},   {"+5", 5}, {"-2", -2}, {"abc", 0},  {"", 0},
                          {" 5", 0},  {"5 ", 0}, {"+", 0},   {"99999999999999999999", 0},
                          {"-9223372036854775808", INT64_MIN}, {nullptr, 0}};
    for (const auto& k : cases) {
        // A new Conn for each case, so every CREATE TABLE starts from an empty database.
        Conn c;
        ASSERT_EQ(c.exec("CREATE TABLE crm_settings (key TEXT PRIMARY KEY, value TEXT NOT NULL)"), "");
        if (k.stored) {
            ASSERT_EQ(c.exec(std::string("INSERT INTO crm_settings VALUES ('schema_version', '") + k.stored + "')"), "");
        }
        auto v = crm_schema_version(c.get());
        // Unreadable text is not an error: the call succeeds and the value is 0.
        ASSERT_TRUE(v);
        EXPECT_EQ(*v, k.version) << (k.stored ? k.stored : "(no row)");
    }
    // Here even the settings table is missing, and that also reads as 0. An error would show up as
    // -99.
    Conn none;
    EXPECT_EQ(crm_schema_version(none.get()).value_or(-99), 0);
}

// SQLite ignores a change of foreign_keys inside a transaction, so a migration has to switch it
// outside its own and put back what it found. Both starting values are tried, since a fixed final
// value would pass one of them by chance.
TEST(CrmMigrations, ForeignKeySettingIsRestored) {
    for (const char* before : {"0", "1"}) {
        Conn c;
        ASSERT_EQ(c.exec(std::string("PRAGMA foreign_keys = ") + before), "");
        ASSERT_EQ(build_crm_version(c, 2), "");
        ASSERT_TRUE(ensure_crm_schema(c.get()));
        // Read on the same connection, the only place where this setting lives.
        EXPECT_EQ(c.one("PRAGMA foreign_keys"), before);
        EXPECT_EQ(c.one("SELECT value FROM crm_settings WHERE key = 'schema_version'"), "5");
    }
}

// Only the last extension is replaced, so a.b.sqlite becomes a.b.db.bak-crm-4, and a name without
// one gains .db. Two databases that differ only in extension therefore share a copy name.
TEST(CrmMigrations, BackupNameReplacesTheExtension) {
    struct Case {
        const char* db;
        std::int64_t version;
        const char* copy;
    };
    const Case cases[] = {
        {"/d/studio.db", 3, "/d/studio.db.bak-crm-3"},
        {"/d/studio", 1, "/d/studio.db.bak-crm-1"},
        {"/d/a.b.sqlite", 4, "/d/a.b.db.bak-crm-4"},
        {"/d/studio.db", -2, "/d/studio.db.bak-crm--2"},
    };
    for (const auto& k : cases) EXPECT_EQ(crm_backup_path(k.db, k.version).string(), k.copy);
}

TEST(CrmMigrations, PreMigrationCopyNeedsAFileAndFailsOnOtherErrors) {
    TempDir dir;
    // No file: nothing to copy, nothing created.
    ASSERT_TRUE(crm_pre_migration_copy(dir / "missing.db"));
    // Opening a missing path with SQLite's default flags would create a file, so the function has
    // to notice the absence first.
    EXPECT_TRUE(files_in(dir.path()).empty());
    // A path through a regular file cannot be examined: that is no "no file".
    { std::ofstream(dir / "plain") << "x"; }
    // Here plain is a regular file used as a directory. Taking that for a missing database would
    // let start-up go on without a copy, so it must come back as an Io error.
    auto r = crm_pre_migration_copy(dir / "plain" / "studio.db");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, store::StoreErrorKind::Io);
    // An old version: a complete copy beside the file.
    auto p = dir / "studio.db";
    {
        Conn c(p);
        ASSERT_EQ(build_crm_version(c, 2), "");
    }
    ASSERT_TRUE(crm_pre_migration_copy(p));
    // The copy opens as a database in its own right and holds version 2, the same number as in its
    // name.
    EXPECT_EQ(Conn(dir / "studio.db.bak-crm-2").one("SELECT value FROM crm_settings WHERE key = 'schema_version'"), "2");
}

}  // namespace
}  // namespace vt::test::crm
