#include "store/open.h"

#include <sqlite3.h>

#include <cstdio>
#include <system_error>

#include "common/text.h"
#include "store/checkpoints.h"
#include "store/collections.h"
#include "store/crm_hooks.h"
#include "store/sql.h"

namespace vt::store {

namespace {

constexpr const char* kReadUserVersion = "PRAGMA user_version";
constexpr const char* kWriteUserVersion = "PRAGMA user_version = 1";
constexpr const char* kVacuumInto = "VACUUM INTO ?1";
constexpr const char* kCopyKept = "migrazione: la copia di sicurezza {} esiste gia', la tengo e proseguo\n";

struct Closer {
    sqlite3* conn;
    ~Closer() {
        if (conn) sqlite3_close_v2(conn);
    }
};

// Whether a file exists at `path`. Only "no such file" means absent; any
// other failure to read the metadata is an error.
Result<bool, StoreError> file_exists(const std::filesystem::path& path) {
    std::error_code ec;
    auto st = std::filesystem::status(path, ec);
    if (ec) {
        if (ec == std::errc::no_such_file_or_directory) return false;
        return std::unexpected(StoreError::io(ec.message()));
    }
    return st.type() != std::filesystem::file_type::not_found;
}

// Reads the versions of an existing file through a short-lived connection,
// without writing, and refuses a file of a newer program. Returns the
// store's version.
Result<std::int64_t, StoreError> check_versions(const std::filesystem::path& path) {
    auto conn = open_connection(path);
    if (!conn) return std::unexpected(conn.error());
    Closer closer{*conn};
    auto version = query_i64(*conn, kReadUserVersion);
    if (!version) return std::unexpected(version.error());
    if (*version > kStoreVersion) return std::unexpected(StoreError::schema_too_new(*version, kStoreVersion));
    const CrmHooks& hooks = crm_hooks();
    if (hooks.read_version) {
        auto crm = hooks.read_version(*conn);
        if (!crm) return std::unexpected(crm.error());
        if (*crm > hooks.supported_version)
            return std::unexpected(StoreError::schema_too_new(*crm, hooks.supported_version));
    }
    return *version;
}

// The store's safety copy of a file at an older version, beside it.
Result<void, StoreError> store_pre_migration_copy(const std::filesystem::path& path, std::int64_t version) {
    std::filesystem::path copy = path;
    copy.replace_extension("db.bak-" + std::to_string(version));
    auto exists = file_exists(copy);
    if (!exists) return std::unexpected(exists.error());
    if (*exists) {
        std::fputs(fill(kCopyKept, {copy.string()}).c_str(), stderr);
        return {};
    }
    auto conn = open_connection(path);
    if (!conn) return std::unexpected(conn.error());
    Closer closer{*conn};
    return Stmt(*conn, kVacuumInto, lossy_utf8(copy.string())).run();
}

}  // namespace

Result<sqlite3*, StoreError> open_connection(const std::filesystem::path& path) {
    std::string name = path.string();
    // With URI names on, a relative name starting with "file:" would be read
    // as a URI (and its query as options): keep it a plain file name.
    if (name.starts_with("file:")) name = "./" + name;
    sqlite3* conn = nullptr;
    int rc = sqlite3_open_v2(name.c_str(), &conn, kOpenFlags, nullptr);
    if (rc != SQLITE_OK) {
        StoreError err = last_error(conn, rc);
        sqlite3_close_v2(conn);
        return std::unexpected(std::move(err));
    }
    sqlite3_busy_timeout(conn, kBusyTimeoutMs);
    return conn;
}

Result<sqlite3*, StoreError> open_store(sqlite3* conn) {
    auto fail = [conn](StoreError e) -> Result<sqlite3*, StoreError> {
        sqlite3_close_v2(conn);
        return std::unexpected(std::move(e));
    };
    if (auto r = exec_sql(conn, kConnectionPragmas); !r) return fail(r.error());
    auto version = query_i64(conn, kReadUserVersion);
    if (!version) return fail(version.error());
    if (*version > kStoreVersion) return fail(StoreError::schema_too_new(*version, kStoreVersion));
    for (const auto& def : store_definitions()) {
        if (auto r = exec_sql(conn, create_store_table(def).c_str()); !r) return fail(r.error());
        for (const auto& idx : def.indexes)
            if (auto r = exec_sql(conn, create_store_index_sql(def, idx).c_str()); !r) return fail(r.error());
    }
    if (auto r = exec_sql(conn, kWriteUserVersion); !r) return fail(r.error());
    if (const auto& hooks = crm_hooks(); hooks.ensure_schema)
        if (auto r = hooks.ensure_schema(conn); !r) return fail(r.error());
    return conn;
}

Result<sqlite3*, StoreError> open_database_with_backup(const std::filesystem::path& path) {
    // 1. The folder and its missing ancestors.
    if (auto parent = path.parent_path(); !parent.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(parent, ec);
        if (ec) return std::unexpected(StoreError::io(ec.message()));
    }
    // 2. An existing file: versions first (a newer file is refused before
    // anything is written), then the store's safety copy when it is due.
    auto exists = file_exists(path);
    if (!exists) return std::unexpected(exists.error());
    if (*exists) {
        auto version = check_versions(path);
        if (!version) return std::unexpected(version.error());
        if (*version != 0 && *version < kStoreVersion)
            if (auto r = store_pre_migration_copy(path, *version); !r) return std::unexpected(r.error());
    }
    // 3. The CRM's safety copy.
    if (const auto& hooks = crm_hooks(); hooks.pre_migration_copy)
        if (auto r = hooks.pre_migration_copy(path); !r) return std::unexpected(r.error());
    // 4-5. The long-lived connection, prepared.
    auto conn = open_connection(path);
    if (!conn) return std::unexpected(conn.error());
    return open_store(*conn);
}

std::unique_ptr<Db> open_db_state(const std::filesystem::path& path) {
    auto db = std::make_unique<Db>();
    db->path = path;
    auto conn = open_database_with_backup(path);
    if (conn) {
        db->conn = *conn;
        enable_statement_cache(db->conn);
        enable_background_checkpoints(db->conn, path);
    } else
        db->reason = store_error_message(conn.error());
    return db;
}

}  // namespace vt::store
