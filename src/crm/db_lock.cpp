/*
 * Lends the open database connection to a job under the Db lock. run_with_app_db finds the managed
 * Db and goes through with_db_locked, which adapts the runner's JSON-returning callback to a job
 * that returns nothing.
 */
#include "crm/db_lock.h"

#include <nlohmann/json.hpp>

#include "store/runner.h"

namespace vt::crm {

CmdResult<void> with_db_locked(store::Db& db, const ConnJob& job) {
    auto r = store::with_db_locked(db, store::Tx::None, [&](sqlite3* conn) -> CmdResult<nlohmann::json> {
        job(conn);
        // The null only satisfies the runner's JSON return type; the value is dropped below.
        return nullptr;
    });
    if (!r) return std::unexpected(std::move(r.error()));
    return {};
}

Result<void, std::string> run_with_app_db(const AppHandle& app, const ConnJob& job) {
    store::Db* db = app.states ? app.states->try_get<store::Db>() : nullptr;
    if (!db) return std::unexpected(std::string("database non registrato"));
    auto r = with_db_locked(*db, job);
    if (!r) return std::unexpected(r.error().code);
    return {};
}

}  // namespace vt::crm
