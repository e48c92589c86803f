// Runs one database job under the Db lock: the answers for a poisoned lock
// and a missing connection, an optional transaction that a failure rolls
// back, and the rule for when a failure poisons the lock.
#pragma once

#include <functional>

#include <nlohmann/json.hpp>

#include "common/app_error.h"
#include "store/db.h"
#include "store/sql.h"

namespace vt::store {

using Job = std::function<CmdResult<nlohmann::json>(sqlite3* conn)>;

// Takes the lock for the whole job. A poisoned lock answers
// {"db/locked", "accesso al database non disponibile"}; no connection answers
// "db/unavailable" with the path and the reason. With a transaction, the job
// runs between BEGIN and COMMIT and any failure rolls back. An exception
// thrown by the job is answered as "db/io" with its text. After a failure,
// the lock is poisoned only when the connection is still inside a
// transaction (the rollback failed); otherwise it stays usable.
CmdResult<nlohmann::json> with_db_locked(Db& db, Tx tx, const Job& job);

}  // namespace vt::store
