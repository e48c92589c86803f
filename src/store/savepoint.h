// A named savepoint on the connection, the one guard for work that must
// stand or fall as a whole inside the open transaction.
#pragma once

#include <utility>

#include "common/app_error.h"

struct sqlite3;

namespace vt::store {

// The statements of one named savepoint.
struct SavepointSql {
    const char* open;     // "SAVEPOINT x"
    const char* release;  // "RELEASE x"
    const char* unwind;   // "ROLLBACK TO x; RELEASE x", one batch
    const char* rewind = nullptr;  // "ROLLBACK TO x": undone, still open
};

// A named savepoint opened on the connection. `release` keeps the work,
// `unwind` undoes and closes it; a guard dropped without either unwinds (an
// exception on the way out).
class Savepoint {
public:
    static CmdResult<Savepoint> open(sqlite3* conn, const SavepointSql& sql);

    Savepoint(Savepoint&& o) noexcept;
    Savepoint& operator=(Savepoint&&) = delete;
    Savepoint(const Savepoint&) = delete;
    ~Savepoint();

    // Each ends the guard once; a guard already ended (or moved from) does
    // nothing. A failed release leaves it open, to be unwound.
    CmdResult<void> release();
    CmdResult<void> unwind();
    // Undoes the work so far and stays open (the statements' `rewind`).
    CmdResult<void> rewind();
    // The work's result when the release succeeds; after a failure the
    // unwinding, whose own failure is answered instead.
    template <class T>
    CmdResult<T> finish(CmdResult<T> out) {
        if (!out) {
            if (auto u = unwind(); !u) return std::unexpected(std::move(u.error()));
            return out;
        }
        if (auto r = release(); !r) {
            (void)unwind();
            return std::unexpected(std::move(r.error()));
        }
        return out;
    }

private:
    Savepoint(sqlite3* conn, const SavepointSql& sql) : conn_(conn), sql_(&sql) {}
    sqlite3* conn_;
    const SavepointSql* sql_;
    bool open_ = true;
};

}  // namespace vt::store
