// Jobs that share one transaction with the jobs waiting beside them (group
// commit). The check-in server's connection threads each hand their signed
// request as one such job; the thread that leads takes the database lock
// and runs every job queued by then, each inside its own savepoint of one
// transaction, commits once, and only then are the jobs' callers answered.
// A leader that finds more jobs queued behind its group runs the next group
// too (a bounded number), then hands the lead to the first waiting caller,
// whom it wakes alone.
// A job whose work failed is rolled back to its own savepoint alone; a
// failed COMMIT loses every job of the group, and each is told.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "common/app_error.h"
#include "common/app_handle.h"
#include "common/result.h"
#include "store/db.h"

struct sqlite3;

namespace vt::crm {

struct SharedJob {
    // The work, inside the job's own savepoint; false rolls its writes back
    // to that savepoint.
    std::function<bool(sqlite3* conn)> run;
    // The writes `run` kept did not reach the database (the transaction's
    // COMMIT failed, or the transaction ended under it): the job's outcome
    // must be answered as that store failure.
    std::function<void(const AppError& error)> lost;
};

// Runs `job` under the Db lock with whatever other jobs wait for it; returns
// once the group's COMMIT has ended. The lock answers are those of
// with_db_locked (a poisoned lock, no connection), and then the job did not
// run.
CmdResult<void> run_shared_locked(store::Db& db, const SharedJob& job);

// How many jobs wait for the next group of `db` (for tests and gauges).
std::size_t shared_jobs_waiting(store::Db& db);

// The same through the application's managed Db; a failure is the text
// "database non registrato" or the AppError's code alone.
Result<void, std::string> run_shared_with_app_db(const AppHandle& app, const SharedJob& job);

// On an open connection outside any transaction: the job alone in its own
// transaction (BEGIN, the work, COMMIT; a false or failed work rolls back);
// a BEGIN that fails leaves it unrun.
void run_shared_alone(sqlite3* conn, const SharedJob& job);

}  // namespace vt::crm
