// Thin helpers over the SQLite C interface for the store: a prepared
// statement that finalises itself, binding of keys and texts, single
// statements and batches, every failure converted into a StoreError.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "store/document.h"
#include "store/errors.h"

namespace vt::store {

// The connection's current failure as a StoreError.
StoreError last_error(sqlite3* conn, int rc);

// Runs one or more statements without results.
Result<void, StoreError> exec_sql(sqlite3* conn, const char* sql);

// Reads one signed 64-bit integer from a statement such as a pragma.
Result<std::int64_t, StoreError> query_i64(sqlite3* conn, const char* sql);

class Stmt {
public:
    static Result<Stmt, StoreError> prepare(sqlite3* conn, std::string_view sql);
    Stmt(Stmt&& o) noexcept : conn_(o.conn_), st_(o.st_) { o.st_ = nullptr; }
    Stmt& operator=(Stmt&&) = delete;
    Stmt(const Stmt&) = delete;
    ~Stmt() { sqlite3_finalize(st_); }

    sqlite3_stmt* get() const { return st_; }
    int parameter_count() const { return sqlite3_bind_parameter_count(st_); }

    // The text must stay alive until the statement is stepped or reset.
    Result<void, StoreError> bind_text(int pos, std::string_view text);
    Result<void, StoreError> bind_i64(int pos, std::int64_t v);
    Result<void, StoreError> bind_null(int pos);
    Result<void, StoreError> bind_key(int pos, const Key& k);
    Result<void, StoreError> bind_opt_text(int pos, const std::optional<std::string>& v);

    // True when a row is ready, false when done.
    Result<bool, StoreError> step();
    // Steps to completion (statements without rows).
    Result<void, StoreError> run();
    void reset();

    // Column 0 as text; an access-layer error for NULL.
    Result<std::string_view, StoreError> column_text(int col);

private:
    Stmt(sqlite3* conn, sqlite3_stmt* st) : conn_(conn), st_(st) {}
    sqlite3* conn_;
    sqlite3_stmt* st_;
};

// A transaction begun with BEGIN DEFERRED that rolls back (ignoring the
// rollback's own failure) unless it was committed.
class Transaction {
public:
    static Result<Transaction, StoreError> begin(sqlite3* conn);
    Transaction(Transaction&& o) noexcept : conn_(o.conn_), open_(o.open_) { o.open_ = false; }
    Transaction& operator=(Transaction&&) = delete;
    Transaction(const Transaction&) = delete;
    ~Transaction() { rollback(); }

    // COMMIT; on failure the transaction is rolled back and the COMMIT error
    // returned.
    Result<void, StoreError> commit();
    void rollback();

private:
    explicit Transaction(sqlite3* conn) : conn_(conn), open_(true) {}
    sqlite3* conn_;
    bool open_;
};

// The database's text for a path: invalid UTF-8 sequences become U+FFFD.
std::string lossy_utf8(std::string_view s);

}  // namespace vt::store
