#include "crm/migrations/migrations.h"

#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <system_error>

#include "common/text.h"
#include "crm/int_text.h"
#include "crm/migrations/steps.h"
#include "store/open.h"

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
constexpr const char* kBrokenReferences = "{} riferimenti rotti dopo la migrazione CRM {}";
constexpr const char* kCopyExists = "migrazione CRM: la copia di sicurezza {} esiste gia', la tengo e proseguo";

StoreError from_sqlite(sqlite3* conn, int rc) { return store::store_error_from_sqlite(rc, conn ? sqlite3_errmsg(conn) : nullptr); }

VoidResult exec(sqlite3* conn, const char* sql) {
    char* err = nullptr;
    int rc = sqlite3_exec(conn, sql, nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        std::string text = err ? err : sqlite3_errmsg(conn);
        sqlite3_free(err);
        return std::unexpected(store::store_error_from_sqlite(rc, text.c_str()));
    }
    return {};
}

// A prepared statement that finalises itself.
class Query {
public:
    Query(sqlite3* conn, const char* sql) : conn_(conn) { rc_ = sqlite3_prepare_v2(conn, sql, -1, &st_, nullptr); }
    ~Query() { sqlite3_finalize(st_); }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    Query& bind(int i, std::int64_t v) {
        if (rc_ == SQLITE_OK) rc_ = sqlite3_bind_int64(st_, i, v);
        return *this;
    }
    Query& bind(int i, std::string_view t) {
        if (rc_ == SQLITE_OK) rc_ = sqlite3_bind_text64(st_, i, t.data(), t.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        return *this;
    }
    // True with a row.
    Result<bool, StoreError> step() {
        if (rc_ != SQLITE_OK) return std::unexpected(from_sqlite(conn_, rc_));
        int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        return std::unexpected(from_sqlite(conn_, rc));
    }
    std::int64_t int_at(int col) const { return sqlite3_column_int64(st_, col); }
    bool null_at(int col) const { return sqlite3_column_type(st_, col) == SQLITE_NULL; }
    std::string text_at(int col) const {
        const unsigned char* p = sqlite3_column_text(st_, col);
        return p ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(sqlite3_column_bytes(st_, col)))
                 : std::string();
    }

private:
    sqlite3* conn_;
    sqlite3_stmt* st_ = nullptr;
    int rc_ = SQLITE_OK;
};

Result<std::int64_t, StoreError> single_int(sqlite3* conn, const char* sql) {
    Query q(conn, sql);
    auto row = q.step();
    if (!row) return std::unexpected(row.error());
    return *row ? q.int_at(0) : 0;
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
        if (auto r = exec(conn, migrations::kMigration1); !r) return r;
        if (auto r = exec(conn, kDefaultFee); !r) return r;
    }
    if (v <= 1)
        if (auto r = exec(conn, migrations::kMigration2); !r) return r;
    if (v <= 2)
        if (auto r = run_rebuild_step(conn, "agenda_series", migrations::kMigration3, 3); !r) return r;
    if (v <= 3)
        if (auto r = run_rebuild_step(conn, "subscriptions", migrations::kMigration4, 4); !r) return r;
    if (auto r = exec(conn, migrations::kMigration5); !r) return r;
    Query store_version(conn, kStoreVersion);
    store_version.bind(1, int_text(kCrmSchemaVersion));
    if (auto r = store_version.step(); !r) return std::unexpected(r.error());
    return {};
}

VoidResult commit_migration(sqlite3* conn) { return exec(conn, "COMMIT"); }

}  // namespace

Result<std::int64_t, StoreError> crm_schema_version(sqlite3* conn) {
    auto has = single_int(conn, kHasSettings);
    if (!has) return std::unexpected(has.error());
    if (*has == 0) return 0;
    Query q(conn, kReadVersion);
    auto row = q.step();
    if (!row) return std::unexpected(row.error());
    if (!*row || q.null_at(0)) return 0;
    return parse_setting_int(q.text_at(0)).value_or(0);
}

Result<void, StoreError> apply_crm_migrations(sqlite3* conn, std::int64_t found) {
    if (auto r = exec(conn, "BEGIN DEFERRED"); !r) return r;
    VoidResult out = run_migrations(conn, found);
    if (out) out = commit_migration(conn);
    if (!out && !sqlite3_get_autocommit(conn)) (void)exec(conn, "ROLLBACK");
    return out;
}

Result<void, StoreError> run_rebuild_step(sqlite3* conn, std::string_view table, const char* script, int migration) {
    std::optional<std::int64_t> old_seq;
    {
        Query q(conn, kReadSequence);
        q.bind(1, table);
        auto row = q.step();
        if (!row) return std::unexpected(row.error());
        if (*row) old_seq = q.int_at(0);
    }
    if (auto r = exec(conn, script); !r) return r;
    if (old_seq) {
        Query keep(conn, kKeepSequence);
        keep.bind(1, *old_seq).bind(2, table);
        if (auto r = keep.step(); !r) return std::unexpected(r.error());
        if (sqlite3_changes(conn) == 0) {
            Query insert(conn, kInsertSequence);
            insert.bind(1, table).bind(2, *old_seq);
            if (auto r = insert.step(); !r) return std::unexpected(r.error());
        }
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
    if (auto r = exec(conn, kCreateSettings); !r) return r;
    auto v = crm_schema_version(conn);
    if (!v) return std::unexpected(v.error());
    if (*v > kCrmSchemaVersion) return std::unexpected(StoreError::schema_too_new(*v, kCrmSchemaVersion));
    if (*v == kCrmSchemaVersion) return {};
    auto fk = single_int(conn, kReadForeignKeys);
    if (!fk) return std::unexpected(fk.error());
    if (*v == 4) return apply_crm_migrations(conn, *v);
    // SQLite ignores this pragma inside a transaction, so it is switched
    // outside the migration's.
    if (auto r = exec(conn, kForeignKeysOff); !r) return r;
    VoidResult out = apply_crm_migrations(conn, *v);
    if (auto r = exec(conn, *fk ? kForeignKeysOn : kForeignKeysOff); !r) return r;
    return out;
}

}  // namespace

Result<void, StoreError> ensure_crm_schema(sqlite3* conn) {
    if (auto r = ensure_crm_tables(conn); !r) return r;
    return exec(conn, kVisitPairingIndex);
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
    Query vacuum(c.db, kVacuumInto);
    vacuum.bind(1, copy.string());
    if (auto r = vacuum.step(); !r) return std::unexpected(r.error());
    return {};
}

}  // namespace vt::crm
