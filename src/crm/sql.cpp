/*
 * Owns a SQLite prepared statement and turns SQLite's result codes into command errors. The bind
 * calls can be chained because they return the statement and store a failure instead of reporting
 * it; step reports that failure before it runs anything, and run goes through step. Column reads
 * make sense only while the latest step answered true.
 */
#include "crm/sql.h"

#include <sqlite3.h>

#include <limits>

#include "crm/errors.h"

namespace vt::crm {

CmdResult<Stmt> Stmt::prepare(sqlite3* conn, std::string_view sql) {
    // SQLite takes the length as an int, and a negative one would make it read up to a NUL
    // instead.
    if (sql.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return std::unexpected(crm_error_from_sql(SQLITE_TOOBIG, nullptr));
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(conn, sql.data(), static_cast<int>(sql.size()), &st, nullptr);
    if (rc != SQLITE_OK) {
        // The error is built before the finalize, a further SQLite call that could replace the
        // connection's message.
        auto err = crm_error_from_sql(conn, rc);
        sqlite3_finalize(st);
        return std::unexpected(std::move(err));
    }
    return Stmt(conn, st);
}

// Clearing the source's pointer leaves one owner, so the statement is not finalized twice.
Stmt::Stmt(Stmt&& o) noexcept : conn_(o.conn_), stmt_(o.stmt_), bind_rc_(o.bind_rc_) { o.stmt_ = nullptr; }

Stmt& Stmt::operator=(Stmt&& o) noexcept {
    if (this != &o) {
        if (stmt_) sqlite3_finalize(stmt_);
        conn_ = o.conn_;
        stmt_ = o.stmt_;
        bind_rc_ = o.bind_rc_;
        o.stmt_ = nullptr;
    }
    return *this;
}

Stmt::~Stmt() {
    if (stmt_) sqlite3_finalize(stmt_);
}

// The first failure wins; later binds do not overwrite it.
void Stmt::keep(int rc) {
    if (rc != SQLITE_OK && bind_rc_ == 0) bind_rc_ = rc;
}

Stmt& Stmt::bind(int index, std::int64_t value) {
    keep(sqlite3_bind_int64(stmt_, index, value));
    return *this;
}

Stmt& Stmt::bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the view may end before the step.
    keep(sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
    return *this;
}

Stmt& Stmt::bind(int index, std::nullopt_t) {
    keep(sqlite3_bind_null(stmt_, index));
    return *this;
}

CmdResult<bool> Stmt::step() {
    if (bind_rc_ != 0) return std::unexpected(crm_error_from_sql(conn_, bind_rc_));
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    return std::unexpected(crm_error_from_sql(conn_, rc));
}

// Steps to the end, discarding rows, because a statement that returns rows is finished only at
// SQLITE_DONE.
CmdResult<void> Stmt::run() {
    for (;;) {
        auto r = step();
        if (!r) return std::unexpected(r.error());
        if (!*r) return {};
    }
}

// SQLite keeps the bound values across a reset, and bind_rc_ stays too.
void Stmt::reset() { sqlite3_reset(stmt_); }

bool Stmt::column_is_null(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }

std::int64_t Stmt::column_int(int col) const { return sqlite3_column_int64(stmt_, col); }

std::string Stmt::column_text(int col) const {
    // The text must be fetched before its length: the fetch may convert the value to UTF-8, and
    // the byte count then matches it.
    const unsigned char* p = sqlite3_column_text(stmt_, col);
    int n = sqlite3_column_bytes(stmt_, col);
    return p ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n)) : std::string();
}

std::optional<std::int64_t> Stmt::column_opt_int(int col) const {
    if (column_is_null(col)) return std::nullopt;
    return column_int(col);
}

std::optional<std::string> Stmt::column_opt_text(int col) const {
    if (column_is_null(col)) return std::nullopt;
    return column_text(col);
}

CmdResult<void> exec_sql(sqlite3* conn, const char* sql) {
    char* err = nullptr;
    int rc = sqlite3_exec(conn, sql, nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        std::string text = err ? err : sqlite3_errmsg(conn);
        sqlite3_free(err);
        return std::unexpected(crm_error_from_sql(rc, text.c_str()));
    }
    return {};
}

std::int64_t changes(sqlite3* conn) { return sqlite3_changes64(conn); }

}  // namespace vt::crm

