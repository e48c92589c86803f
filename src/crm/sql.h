// A thin layer over the SQLite C interface for CRM code: prepared
// statements with positional parameters ?1..?n, and every failure turned
// into the command error through crm_error_from_sql.
//
//   auto st = Stmt::prepare(conn, kSelectSetting);
//   if (!st) return std::unexpected(st.error());
//   st->bind(1, key);
//   auto row = st->step();           // CmdResult<bool>: true while a row is there
//   if (row && *row) text = st->column_text(0);
//
// Binding failures are kept and answered by the next step().
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "commands/app_error.h"

struct sqlite3;
struct sqlite3_stmt;

namespace vt::crm {

class Stmt {
public:
    static CmdResult<Stmt> prepare(sqlite3* conn, std::string_view sql);

    Stmt(Stmt&& other) noexcept;
    Stmt& operator=(Stmt&& other) noexcept;
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    ~Stmt();

    Stmt& bind(int index, std::int64_t value);
    Stmt& bind(int index, std::string_view text);
    Stmt& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
    Stmt& bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
    Stmt& bind(int index, std::nullopt_t);
    template <class T>
    Stmt& bind(int index, const std::optional<T>& v) {
        return v ? bind(index, *v) : bind(index, std::nullopt);
    }

    // Binds the values to ?1, ?2, ... in order.
    template <class... Ts>
    Stmt& bind_all(const Ts&... values) {
        int i = 0;
        (bind(++i, values), ...);
        return *this;
    }

    // One step: true with a row to read, false when done.
    CmdResult<bool> step();
    // Steps to the end (for statements that return no rows).
    CmdResult<void> run();
    // Back to the start, bindings kept.
    void reset();

    bool column_is_null(int col) const;
    std::int64_t column_int(int col) const;
    std::string column_text(int col) const;
    std::optional<std::int64_t> column_opt_int(int col) const;
    std::optional<std::string> column_opt_text(int col) const;

    sqlite3_stmt* raw() const { return stmt_; }

private:
    Stmt(sqlite3* conn, sqlite3_stmt* stmt) : conn_(conn), stmt_(stmt) {}
    void keep(int rc);
    sqlite3* conn_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
    int bind_rc_ = 0;  // first failing bind, 0 when none
};

// Executes a text of one or more statements without parameters.
CmdResult<void> exec_sql(sqlite3* conn, const char* sql);

// Number of rows the latest statement changed.
std::int64_t changes(sqlite3* conn);

}  // namespace vt::crm
