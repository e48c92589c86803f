#include "store/runner.h"

#include <exception>

#include "store/errors.h"
#include "store/sql.h"

namespace vt::store {

namespace {

// The job's answer; an exception it throws is answered as "db/io".
CmdResult<nlohmann::json> run_job(const Job& job, sqlite3* conn) {
    try {
        return job(conn);
    } catch (const std::exception& e) {
        return std::unexpected(app_error_new("db/io", e.what()));
    } catch (...) {
        return std::unexpected(app_error_new("db/io", "errore sconosciuto"));
    }
}

}  // namespace

CmdResult<nlohmann::json> with_db_locked(Db& db, Tx tx, const Job& job) {
    std::lock_guard lk(db.mu);
    if (db.poisoned) return std::unexpected(lock_poisoned_error());
    if (!db.conn) {
        std::string path = db.path ? db.path->string() : std::string();
        return std::unexpected(unavailable_error(db.path ? &path : nullptr, db.reason ? &*db.reason : nullptr));
    }
    auto guard = Transaction<AppError>::begin(db.conn, tx);
    if (!guard) return std::unexpected(std::move(guard.error()));
    // A failure rolls back whatever transaction is open (ours, or one the job
    // began and could not end, an exception included). Only when the
    // connection is still inside one is its state unknown, and the lock is
    // poisoned for good.
    CmdResult<nlohmann::json> out = guard->finish(run_job(job, db.conn));
    if (guard->stuck()) db.poisoned = true;
    return out;
}

}  // namespace vt::store
