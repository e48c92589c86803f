#include "crm/migrations/migrations.h"

#include <cstdio>
#include <string>
#include <system_error>

#include "common/text.h"
#include "crm/int_text.h"
#include "crm/migrations/steps.h"
#include "store/open.h"
#include "store/sql.h"

namespace vt::crm {

namespace {

using store::StoreError;
using VoidResult = Result<void, StoreError>;

constexpr const char* kCreateSettings = "CREATE TABLE IF NOT EXISTS crm_settings (key TEXT PRIMARY KEY, value TEXT NOT NULL)";
constexpr const char* kHasSettings = "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'crm_settings'";
constexpr const char* kReadVersion = "SELECT value FROM crm_settings WHERE key = 'schema_version'";
constexpr const char* kDefaultFee = "INSERT OR IGNORE INTO crm_settings (key, value) VALUES ('enrollment_fee_cents', '0')";
constexpr const char* kStoreVersion =
    "INSERT INTO crm_settings (key, value) VALUES ('schema_version', ?1) "
    "ON CONFLICT(key) DO UPDATE SET value = excluded.value";
constexpr const char* kReadSequence = "SELECT seq FROM sqlite_sequence WHERE name = ?1";
constexpr const char* kKeepSequence = "UPDATE sqlite_sequence SET seq = max(seq, ?1) WHERE name = ?2";
constexpr const char* kInsertSequence = "INSERT INTO sqlite_sequence (name, seq) VALUES (?1, ?2)";
constexpr const char* kForeignKeyCheck = "SELECT count(*) FROM pragma_foreign_key_check";
constexpr const char* kReadForeignKeys = "PRAGMA foreign_keys";
constexpr const char* kForeignKeysOff = "PRAGMA foreign_keys = OFF";
constexpr const char* kForeignKeysOn = "PRAGMA foreign_keys = ON";
constexpr const char* kVacuumInto = "VACUUM INTO ?1";
// For reading only: the reports walk the visits by member and time without
// touching the table. Made at every open and part of no version, so the
// file reads the same in programs that do not know it.
constexpr const char* kVisitPairingIndex =
    "CREATE INDEX IF NOT EXISTS crm_visits_pairing ON crm_visits (member_id, at, direction)";
// Also for reading only: the promoted bookings nobody has told yet, in the
// order the list gives them, without a pass over every booking.
constexpr const char* kToNotifyIndexes =
    "CREATE INDEX IF NOT EXISTS crm_bookings_to_notify ON crm_bookings (created_at) "
    "WHERE status = 'booked' AND promoted_at IS NOT NULL AND notified_at IS NULL;"
    // The same bookings by the day of their occurrence, and the moves by
    // their new day: the list reads only the lessons from today on.
    "CREATE INDEX IF NOT EXISTS crm_bookings_to_notify_day ON crm_bookings (occurrence_date) "
    "WHERE status = 'booked' AND promoted_at IS NOT NULL AND notified_at IS NULL;"
    "CREATE INDEX IF NOT EXISTS agenda_exceptions_moved_to ON agenda_exceptions (date) WHERE action = 'move'";
// Also for reading only: the expiry lists reach the subscriptions and the
// certificates of their window by their end and expiry, and the entry passes
// still running after it apart.
constexpr const char* kExpiryIndexes =
    "CREATE INDEX IF NOT EXISTS subscriptions_end ON subscriptions (end_date);"
    "CREATE INDEX IF NOT EXISTS subscriptions_pass_end ON subscriptions (end_date) WHERE entries_total IS NOT NULL;"
    "CREATE INDEX IF NOT EXISTS medical_certificates_expiry ON medical_certificates (expires_on)";
constexpr const char* kBrokenReferences = "{} riferimenti rotti dopo la migrazione CRM {}";
constexpr const char* kCopyExists = "migrazione CRM: la copia di sicurezza {} esiste gia', la tengo e proseguo";

using store::exec_sql;

// The integer of a statement's first row; 0 without rows.
Result<std::int64_t, StoreError> single_int(sqlite3* conn, const char* sql) {
    auto v = store::Stmt(conn, sql).one([](const store::SqlRow& row) { return row.column_int(0); });
    if (!v) return std::unexpected(std::move(v.error()));
    return v->value_or(0);
}

// One short-lived connection opened as the store opens its own.
struct Conn {
    sqlite3* db = nullptr;
    ~Conn() {
        if (db) sqlite3_close_v2(db);
    }
};

VoidResult open_conn(const std::filesystem::path& path, Conn& c) {
    auto conn = store::open_connection(path);
    if (!conn) return std::unexpected(conn.error());
    c.db = *conn;
    return {};
}

// Only a missing file counts as "no file"; any other failure to read the
// metadata is answered.
Result<bool, StoreError> file_exists(const std::filesystem::path& p) {
    std::error_code ec;
    auto st = std::filesystem::status(p, ec);
    if (ec) {
        if (ec == std::errc::no_such_file_or_directory) return false;
        return std::unexpected(StoreError::io(fill("{}: {}", {p.string(), ec.message()})));
    }
    return st.type() != std::filesystem::file_type::not_found;
}

VoidResult run_migrations(sqlite3* conn, std::int64_t v) {
    if (v <= 0) {
        if (auto r = exec_sql(conn, migrations::kMigration1); !r) return r;
        if (auto r = exec_sql(conn, kDefaultFee); !r) return r;
    }
    if (v <= 1)
        if (auto r = exec_sql(conn, migrations::kMigration2); !r) return r;
    if (v <= 2)
        if (auto r = run_rebuild_step(conn, "agenda_series", migrations::kMigration3, 3); !r) return r;
    if (v <= 3)
        if (auto r = run_rebuild_step(conn, "subscriptions", migrations::kMigration4, 4); !r) return r;
    if (auto r = exec_sql(conn, migrations::kMigration5); !r) return r;
    return store::Stmt(conn, kStoreVersion, int_text(kCrmSchemaVersion)).run();
}

}  // namespace

Result<std::int64_t, StoreError> crm_schema_version(sqlite3* conn) {
    auto has = single_int(conn, kHasSettings);
    if (!has) return std::unexpected(has.error());
    if (*has == 0) return 0;
    // No row and NULL both read as "", which is no number.
    auto text = store::Stmt(conn, kReadVersion).one([](const store::SqlRow& row) { return row.column_text(0); });
    if (!text) return std::unexpected(std::move(text.error()));
    return parse_setting_int(text->value_or("")).value_or(0);
}

Result<void, StoreError> apply_crm_migrations(sqlite3* conn, std::int64_t found) {
    auto tx = store::Transaction<StoreError>::begin(conn, store::Tx::Deferred);
    if (!tx) return std::unexpected(std::move(tx.error()));
    return tx->finish(run_migrations(conn, found));
}

Result<void, StoreError> run_rebuild_step(sqlite3* conn, std::string_view table, const char* script, int migration) {
    auto old_seq = store::Stmt(conn, kReadSequence, table).one([](const store::SqlRow& r) { return r.column_int(0); });
    if (!old_seq) return std::unexpected(std::move(old_seq.error()));
    if (auto r = exec_sql(conn, script); !r) return r;
    if (*old_seq) {
        if (auto r = store::Stmt(conn, kKeepSequence, **old_seq, table).run(); !r) return r;
        if (store::changes(conn) == 0)
            if (auto r = store::Stmt(conn, kInsertSequence, table, **old_seq).run(); !r) return r;
    }
    auto broken = single_int(conn, kForeignKeyCheck);
    if (!broken) return std::unexpected(broken.error());
    if (*broken > 0)
        return std::unexpected(StoreError::corrupt(fill(kBrokenReferences, {std::to_string(*broken), std::to_string(migration)})));
    return {};
}

namespace {

// The tables of the current version, migrated when the file is older.
VoidResult ensure_crm_tables(sqlite3* conn) {
    if (auto r = exec_sql(conn, kCreateSettings); !r) return r;
    auto v = crm_schema_version(conn);
    if (!v) return std::unexpected(v.error());
    if (*v > kCrmSchemaVersion) return std::unexpected(StoreError::schema_too_new(*v, kCrmSchemaVersion));
    if (*v == kCrmSchemaVersion) return {};
    auto fk = single_int(conn, kReadForeignKeys);
    if (!fk) return std::unexpected(fk.error());
    if (*v == 4) return apply_crm_migrations(conn, *v);
    // SQLite ignores this pragma inside a transaction, so it is switched
    // outside the migration's.
    if (auto r = exec_sql(conn, kForeignKeysOff); !r) return r;
    VoidResult out = apply_crm_migrations(conn, *v);
    if (auto r = exec_sql(conn, *fk ? kForeignKeysOn : kForeignKeysOff); !r) return r;
    return out;
}

}  // namespace

Result<void, StoreError> ensure_crm_schema(sqlite3* conn) {
    if (auto r = ensure_crm_tables(conn); !r) return r;
    if (auto r = exec_sql(conn, kVisitPairingIndex); !r) return r;
    if (auto r = exec_sql(conn, kExpiryIndexes); !r) return r;
    return exec_sql(conn, kToNotifyIndexes);
}

std::filesystem::path crm_backup_path(const std::filesystem::path& db_path, std::int64_t version) {
    std::filesystem::path out = db_path;
    out.replace_extension("db.bak-crm-" + int_text(version));
    return out;
}

Result<void, StoreError> crm_pre_migration_copy(const std::filesystem::path& db_path) {
    auto exists = file_exists(db_path);
    if (!exists) return std::unexpected(exists.error());
    if (!*exists) return {};

    std::int64_t version = 0;
    {
        Conn c;
        if (auto r = open_conn(db_path, c); !r) return r;
        auto v = crm_schema_version(c.db);
        if (!v) return std::unexpected(v.error());
        version = *v;
    }
    if (version == 0 || version >= kCrmSchemaVersion) return {};

    std::filesystem::path copy = crm_backup_path(db_path, version);
    auto copy_exists = file_exists(copy);
    if (!copy_exists) return std::unexpected(copy_exists.error());
    if (*copy_exists) {
        std::fprintf(stderr, "%s\n", fill(kCopyExists, {copy.string()}).c_str());
        return {};
    }
    Conn c;
    if (auto r = open_conn(db_path, c); !r) return r;
    return store::Stmt(c.db, kVacuumInto, copy.string()).run();
}

}  // namespace vt::crm
