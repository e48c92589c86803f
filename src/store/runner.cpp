#include "store/runner.h"

#include <sqlite3.h>

#include <exception>

#include "store/errors.h"

namespace vt::store {

namespace {

CmdResult<nlohmann::json> exec(sqlite3* conn, const char* sql) {
    char* err = nullptr;
    int rc = sqlite3_exec(conn, sql, nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        std::string text = err ? err : sqlite3_errmsg(conn);
        sqlite3_free(err);
        return std::unexpected(store_error_to_command_error(store_error_from_sqlite(rc, text.c_str())));
    }
    return nullptr;
}

}  // namespace

CmdResult<nlohmann::json> with_db_locked(Db& db, Tx tx, const Job& job) {
    std::lock_guard lk(db.mu);
    if (db.poisoned) return std::unexpected(lock_poisoned_error());
    if (!db.conn) {
        std::string path = db.path ? db.path->string() : std::string();
        return std::unexpected(unavailable_error(db.path ? &path : nullptr, db.reason ? &*db.reason : nullptr));
    }
    sqlite3* conn = db.conn;
    if (tx != Tx::None) {
        auto begun = exec(conn, tx == Tx::Immediate ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED");
        if (!begun) return begun;
    }
    CmdResult<nlohmann::json> out = [&]() -> CmdResult<nlohmann::json> {
        try {
            return job(conn);
        } catch (const std::exception& e) {
            return std::unexpected(app_error_new("db/io", e.what()));
        } catch (...) {
            return std::unexpected(app_error_new("db/io", "errore sconosciuto"));
        }
    }();
    if (out && tx != Tx::None) {
        auto committed = exec(conn, "COMMIT");
        if (!committed) out = std::unexpected(committed.error());
    }
    if (!out && !sqlite3_get_autocommit(conn)) {
        // A failure left a transaction open (ours, or one the job began and
        // could not end, an exception included): roll it back. Only when the
        // connection is still inside one is its state unknown, and the lock
        // is poisoned for good.
        (void)exec(conn, "ROLLBACK");
        if (!sqlite3_get_autocommit(conn)) db.poisoned = true;
    }
    return out;
}

}  // namespace vt::store
