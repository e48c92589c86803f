// The three ways the agenda and the class catalogue run their SQL: a
// statement without rows, every row of a query, the first row of a query.
// Values are bound to ?1..?n in order; every failure is the command error
// of crm_error_from_sql. The statement texts themselves stay beside their
// handlers as named constants.
#pragma once

#include <optional>
#include <type_traits>
#include <utility>

#include "commands/app_error.h"
#include "crm/sql.h"

struct sqlite3;

namespace vt::crm::statements {

// A statement that returns no rows.
template <class... Ts>
CmdResult<void> run(sqlite3* conn, const char* sql, const Ts&... values) {
    auto st = Stmt::prepare(conn, sql);
    if (!st) return std::unexpected(std::move(st.error()));
    st->bind_all(values...);
    return st->run();
}

// Every row of a query, in order, through `on_row(const Stmt&)`, which
// answers nothing or a CmdResult<void> (a failure ends the walk).
template <class F, class... Ts>
CmdResult<void> each(sqlite3* conn, const char* sql, F&& on_row, const Ts&... values) {
    auto st = Stmt::prepare(conn, sql);
    if (!st) return std::unexpected(std::move(st.error()));
    st->bind_all(values...);
    for (;;) {
        auto row = st->step();
        if (!row) return std::unexpected(std::move(row.error()));
        if (!*row) return {};
        if constexpr (std::is_void_v<std::invoke_result_t<F&, const Stmt&>>) {
            on_row(std::as_const(*st));
        } else {
            if (auto ok = on_row(std::as_const(*st)); !ok) return ok;
        }
    }
}

// The first row of a query through `read(const Stmt&)`, which answers the
// value or a CmdResult of it; none when the query has no row.
template <class F, class... Ts>
auto one(sqlite3* conn, const char* sql, F&& read, const Ts&... values) {
    using R = std::invoke_result_t<F&, const Stmt&>;
    if constexpr (requires(R r) { r.has_value(); r.error(); }) {
        using T = typename R::value_type;
        using Out = CmdResult<std::optional<T>>;
        auto st = Stmt::prepare(conn, sql);
        if (!st) return Out(std::unexpected(std::move(st.error())));
        st->bind_all(values...);
        auto row = st->step();
        if (!row) return Out(std::unexpected(std::move(row.error())));
        if (!*row) return Out(std::optional<T>{});
        auto v = read(std::as_const(*st));
        if (!v) return Out(std::unexpected(std::move(v.error())));
        return Out(std::optional<T>{std::move(*v)});
    } else {
        using Out = CmdResult<std::optional<R>>;
        auto st = Stmt::prepare(conn, sql);
        if (!st) return Out(std::unexpected(std::move(st.error())));
        st->bind_all(values...);
        auto row = st->step();
        if (!row) return Out(std::unexpected(std::move(row.error())));
        if (!*row) return Out(std::optional<R>{});
        return Out(std::optional<R>{read(std::as_const(*st))});
    }
}

}  // namespace vt::crm::statements
