/*
 * Runs the statements of a SavepointSql through exec_sql, with open_ deciding whether the
 * destructor still has to unwind. The guard keeps only a pointer to the SavepointSql, so that
 * struct must outlive it.
 */
#include "store/savepoint.h"

#include <utility>

#include "store/sql.h"

namespace vt::store {

CmdResult<Savepoint> Savepoint::open(sqlite3* conn, const SavepointSql& sql) {
    if (auto ok = exec_sql<AppError>(conn, sql.open); !ok) return std::unexpected(std::move(ok.error()));
    return Savepoint(conn, sql);
}

Savepoint::Savepoint(Savepoint&& o) noexcept : conn_(o.conn_), sql_(o.sql_), open_(std::exchange(o.open_, false)) {}

Savepoint::~Savepoint() {
    if (open_) (void)unwind();
}

CmdResult<void> Savepoint::release() {
    if (!open_) return {};
    // A RELEASE that fails leaves the savepoint open: the guard still
    // unwinds it.
    auto released = exec_sql<AppError>(conn_, sql_->release);
    if (released) open_ = false;
    return released;
}

CmdResult<void> Savepoint::unwind() {
    // The flag drops before the statements run, so the destructor does not repeat an unwind that
    // failed.
    if (!std::exchange(open_, false)) return {};
    return exec_sql<AppError>(conn_, sql_->unwind);
}

CmdResult<void> Savepoint::rewind() {
    if (!open_) return {};
    return exec_sql<AppError>(conn_, sql_->rewind);
}

}  // namespace vt::store
