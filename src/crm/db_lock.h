// Jobs on the open CRM connection under the Db lock, for the callers that
// run their own statements (the check-in server's jobs): the same two lock
// answers as a sub-command, no transaction of the runner.
#pragma once

#include <functional>
#include <string>

#include "common/app_error.h"
#include "common/app_handle.h"
#include "common/result.h"
#include "store/db.h"

struct sqlite3;

namespace vt::crm {

// Runs `job` once on the open connection under the Db lock: "db/locked" for
// a poisoned lock, "db/unavailable" with the path and the reason when no
// connection is open. The job keeps its own result in what it captured.
using ConnJob = std::function<void(sqlite3* conn)>;
CmdResult<void> with_db_locked(store::Db& db, const ConnJob& job);

// with_db_locked through the application's managed Db; a failure is the
// text "database non registrato" or the AppError's code alone.
Result<void, std::string> run_with_app_db(const AppHandle& app, const ConnJob& job);

}  // namespace vt::crm
