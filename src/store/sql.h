// The one layer over the SQLite C interface, for the store and the CRM
// alike: a prepared statement that finalises itself, with values bound to
// ?1..?n and its rows read one by one, as the first row (one), the first
// row that gives a value (first) or every row (each, all); a text of
// statements run at once (exec_sql); and the transaction guard. Every
// failure is a StoreError made by store_error_from_sqlite, handed over in
// the error type E that the caller works with: StoreError itself, or the
// AppError of commands.
//
//   auto member = Statement<AppError>(conn, kSelectMember, id).one(read_record<Member>, member_not_found);
//   auto days = Statement<StoreError>(conn, kDays).all([](const SqlRow& r) { return r.column_int(0); });
//
// Preparing and binding never fail on the spot: their first failure is kept
// and answered by the statement's first step (prepare() answers at once for
// callers that want to know before binding).
//
// A connection can keep its prepared statements (enable_statement_cache):
// a statement then takes its prepared form from the connection's cache,
// keyed by its SQL text, and gives it back, reset and with its values
// cleared, when it ends; the same text in use twice at once gets a second
// prepared statement. close_connection finalises the cache with the
// connection.
#pragma once

#include <sqlite3.h>

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "common/app_error.h"
#include "common/result.h"
#include "store/errors.h"

namespace vt::store {

// The connection's current failure as a StoreError: SQLite's message for the
// connection, or the description of `rc` when the connection has none.
StoreError last_error(sqlite3* conn, int rc);

// A StoreError in the caller's error type.
template <class E>
E sql_error(StoreError e);
template <>
inline StoreError sql_error<StoreError>(StoreError e) {
    return e;
}
template <>
inline AppError sql_error<AppError>(StoreError e) {
    return store_error_to_command_error(e);
}

// Turns the statement cache on for `conn` (a connection used by one thread
// at a time, as the Db lock makes it); until then its statements are
// prepared afresh and finalised.
void enable_statement_cache(sqlite3* conn);
// Finalises the connection's cached statements and closes it.
void close_connection(sqlite3* conn);
// How many prepared statements the connection's cache keeps idle now.
std::size_t cached_statement_count(sqlite3* conn);

namespace detail {
// The statement of `sql`, or none with the failure kept in `failed`.
sqlite3_stmt* prepare(sqlite3* conn, std::string_view sql, std::optional<StoreError>& failed);

// Where a statement taken from a cache goes back to.
struct Lease {
    void* slot = nullptr;       // the cache's entry for the statement's text
    std::uint64_t cache = 0;    // the cache it belongs to
};
// The statement of `sql` from the connection's cache (or freshly prepared
// when the cache has none idle, or the connection keeps no cache).
sqlite3_stmt* take(sqlite3* conn, std::string_view sql, std::optional<StoreError>& failed, Lease& lease);
// Gives a taken statement back (reset, values cleared) or finalises it.
void give_back(sqlite3* conn, sqlite3_stmt* st, const Lease& lease);
// Runs every statement of the text; the failure, if any.
std::optional<StoreError> exec(sqlite3* conn, const char* sql);

template <class T>
struct is_result : std::false_type {};
template <class T, class E>
struct is_result<std::expected<T, E>> : std::true_type {};

// What a row reader gives back: its value, or the value of its Result.
template <class T>
struct read_value {
    using type = T;
};
template <class T, class E>
struct read_value<std::expected<T, E>> {
    using type = T;
};
}  // namespace detail

// Runs one or more statements without results or parameters.
template <class E = StoreError>
Result<void, E> exec_sql(sqlite3* conn, const char* sql) {
    if (auto err = detail::exec(conn, sql)) return std::unexpected(sql_error<E>(std::move(*err)));
    return {};
}

// Number of rows that the latest statement changed.
inline std::int64_t changes(sqlite3* conn) { return sqlite3_changes64(conn); }

// The current row of a statement, as row readers see it. Texts are copied
// out, except column_view's, which stays valid until the next step.
class SqlRow {
public:
    bool column_is_null(int col) const { return sqlite3_column_type(st_, col) == SQLITE_NULL; }
    // The stored class of the value: SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT,
    // SQLITE_BLOB or SQLITE_NULL.
    int column_type(int col) const { return sqlite3_column_type(st_, col); }
    std::int64_t column_int(int col) const { return sqlite3_column_int64(st_, col); }
    double column_double(int col) const { return sqlite3_column_double(st_, col); }
    std::string_view column_view(int col) const {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, col));
        return p ? std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(st_, col))) : std::string_view();
    }
    // "" for NULL.
    std::string column_text(int col) const { return std::string(column_view(col)); }
    std::optional<std::int64_t> column_opt_int(int col) const {
        if (column_is_null(col)) return std::nullopt;
        return column_int(col);
    }
    std::optional<std::string> column_opt_text(int col) const {
        if (column_is_null(col)) return std::nullopt;
        return column_text(col);
    }
    // A text that must be there: NULL is "tipo di colonna inatteso: NULL alla
    // colonna <col>", a text SQLite cannot hand over the connection's failure.
    Result<std::string_view, StoreError> column_required_text(int col) const;

    sqlite3_stmt* raw() const { return st_; }

protected:
    SqlRow() = default;
    sqlite3* conn_ = nullptr;
    sqlite3_stmt* st_ = nullptr;
};

template <class E>
class Statement : public SqlRow {
public:
    // Prepares `sql` and binds `values` to ?1, ?2, ... in order.
    template <class... Ts>
    explicit Statement(sqlite3* conn, std::string_view sql, const Ts&... values) {
        conn_ = conn;
        st_ = detail::take(conn, sql, failed_, lease_);
        bind_all(values...);
    }

    // The statement, or the failure to prepare it at once.
    static Result<Statement, E> prepare(sqlite3* conn, std::string_view sql) {
        Statement st(conn, sql);
        if (st.failed_) return std::unexpected(sql_error<E>(*st.failed_));
        return st;
    }

    Statement(Statement&& o) noexcept : failed_(std::move(o.failed_)), lease_(o.lease_) {
        conn_ = o.conn_;
        st_ = std::exchange(o.st_, nullptr);
    }
    Statement& operator=(Statement&& o) noexcept {
        if (this != &o) {
            if (st_) detail::give_back(conn_, st_, lease_);
            conn_ = o.conn_;
            st_ = std::exchange(o.st_, nullptr);
            failed_ = std::move(o.failed_);
            lease_ = o.lease_;
        }
        return *this;
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() {
        if (st_) detail::give_back(conn_, st_, lease_);
    }

    int parameter_count() const { return st_ ? sqlite3_bind_parameter_count(st_) : 0; }

    // ---- values (a text is copied; bool is 0 or 1; none is NULL) ----------
    template <std::integral T>
    Statement& bind(int pos, T v) {
        const std::int64_t n = std::is_same_v<T, bool> ? (v ? 1 : 0) : static_cast<std::int64_t>(v);
        return keep([&] { return sqlite3_bind_int64(st_, pos, n); });
    }
    Statement& bind(int pos, std::string_view text) {
        return keep([&] { return sqlite3_bind_text64(st_, pos, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8); });
    }
    Statement& bind(int pos, const char* text) { return bind(pos, std::string_view(text)); }
    Statement& bind(int pos, const std::string& text) { return bind(pos, std::string_view(text)); }
    Statement& bind(int pos, std::nullopt_t) {
        return keep([&] { return sqlite3_bind_null(st_, pos); });
    }
    template <class T>
    Statement& bind(int pos, const std::optional<T>& v) {
        return v ? bind(pos, *v) : bind(pos, std::nullopt);
    }
    template <class... Ts>
    Statement& bind(int pos, const std::variant<Ts...>& v) {
        return std::visit([&](const auto& x) -> Statement& { return bind(pos, x); }, v);
    }
    // A text that is not copied: it must stay alive until the statement is
    // reset or finalised.
    Statement& bind_static(int pos, std::string_view text) {
        return keep([&] { return sqlite3_bind_text64(st_, pos, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8); });
    }

    // Binds the values to ?1, ?2, ... in order.
    template <class... Ts>
    Statement& bind_all(const Ts&... values) {
        int pos = 0;
        (bind(++pos, values), ...);
        return *this;
    }

    // ---- running -------------------------------------------------------------
    // One step: true with a row to read, false when done.
    Result<bool, E> step() {
        if (failed_) return std::unexpected(sql_error<E>(*failed_));
        const int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        return std::unexpected(sql_error<E>(last_error(conn_, rc)));
    }

    // Steps to the end (statements without rows).
    Result<void, E> run() {
        for (;;) {
            auto row = step();
            if (!row) return std::unexpected(std::move(row.error()));
            if (!*row) return {};
        }
    }

    // `on_row(row)` for every row; it may answer void or Result<void, E>, and
    // its failure ends the walk.
    template <class OnRow>
    Result<void, E> each(OnRow&& on_row) {
        using R = std::invoke_result_t<OnRow&, const SqlRow&>;
        for (;;) {
            auto row = step();
            if (!row) return std::unexpected(std::move(row.error()));
            if (!*row) return {};
            if constexpr (detail::is_result<R>::value) {
                if (auto r = on_row(static_cast<const SqlRow&>(*this)); !r) return std::unexpected(std::move(r.error()));
            } else {
                on_row(static_cast<const SqlRow&>(*this));
            }
        }
    }

    // The first row through `read(row)` (a value or a Result of one); none
    // without rows.
    template <class Read>
    auto one(Read&& read) -> Result<std::optional<typename detail::read_value<std::invoke_result_t<Read&, const SqlRow&>>::type>, E> {
        using T = typename detail::read_value<std::invoke_result_t<Read&, const SqlRow&>>::type;
        auto row = step();
        if (!row) return std::unexpected(std::move(row.error()));
        if (!*row) return std::optional<T>();
        if constexpr (detail::is_result<std::invoke_result_t<Read&, const SqlRow&>>::value) {
            auto v = read(static_cast<const SqlRow&>(*this));
            if (!v) return std::unexpected(std::move(v.error()));
            return std::optional<T>(std::move(*v));
        } else {
            return std::optional<T>(read(static_cast<const SqlRow&>(*this)));
        }
    }

    // The first row, or `missing()` (the error) without rows.
    template <class Read, class Missing>
    auto one(Read&& read, Missing&& missing) -> Result<typename detail::read_value<std::invoke_result_t<Read&, const SqlRow&>>::type, E> {
        auto v = one(read);
        if (!v) return std::unexpected(std::move(v.error()));
        if (!*v) return std::unexpected(missing());
        return std::move(**v);
    }

    // The first value that `read(row)` gives (a std::optional), walking the
    // rows in order and stopping there; none when no row gives one.
    template <class Read>
    auto first(Read&& read) -> Result<std::invoke_result_t<Read&, const SqlRow&>, E> {
        for (;;) {
            auto row = step();
            if (!row) return std::unexpected(std::move(row.error()));
            if (!*row) return std::invoke_result_t<Read&, const SqlRow&>();
            if (auto v = read(static_cast<const SqlRow&>(*this))) return v;
        }
    }

    // Every row through `read(row)`, in order.
    template <class Read>
    auto all(Read&& read) -> Result<std::vector<typename detail::read_value<std::invoke_result_t<Read&, const SqlRow&>>::type>, E> {
        using R = std::invoke_result_t<Read&, const SqlRow&>;
        std::vector<typename detail::read_value<R>::type> out;
        auto done = each([&](const SqlRow& row) -> Result<void, E> {
            if constexpr (detail::is_result<R>::value) {
                auto v = read(row);
                if (!v) return std::unexpected(std::move(v.error()));
                out.push_back(std::move(*v));
            } else {
                out.push_back(read(row));
            }
            return {};
        });
        if (!done) return std::unexpected(std::move(done.error()));
        return out;
    }

    // Back to the start, bindings kept.
    void reset() { sqlite3_reset(st_); }
    // Every value back to NULL.
    void clear_bindings() { sqlite3_clear_bindings(st_); }

private:
    // Binds unless a failure is already kept; keeps the first failure.
    template <class Bind>
    Statement& keep(Bind&& bind_one) {
        if (failed_) return *this;
        if (const int rc = bind_one(); rc != SQLITE_OK) failed_ = last_error(conn_, rc);
        return *this;
    }
    std::optional<StoreError> failed_;  // the first failure of preparing or binding
    detail::Lease lease_;
};

// The store's statement.
using Stmt = Statement<StoreError>;

// Reads one signed 64-bit integer from a statement such as a pragma.
Result<std::int64_t, StoreError> query_i64(sqlite3* conn, const char* sql);

// How a transaction begins: not at all, BEGIN DEFERRED, BEGIN IMMEDIATE.
enum class Tx { None, Deferred, Immediate };

namespace detail {
std::optional<StoreError> begin(sqlite3* conn, Tx mode);
std::optional<StoreError> commit(sqlite3* conn);
// Rolls back whatever transaction the connection is inside (the ROLLBACK's
// own failure ignored); true when it is still inside one afterwards.
bool roll_back_open(sqlite3* conn);
}  // namespace detail

// The transaction guard: begins, and ends the work with COMMIT or, after any
// failure (the COMMIT's included), with a rollback of whatever transaction
// the connection is still inside, be it the guard's own or one the work
// began itself. A guard left without an end rolls back.
template <class E>
class Transaction {
public:
    // Tx::None begins nothing: the guard then only cleans up after a failure.
    static Result<Transaction, E> begin(sqlite3* conn, Tx mode = Tx::Deferred) {
        if (auto err = detail::begin(conn, mode)) return std::unexpected(sql_error<E>(std::move(*err)));
        return Transaction(conn, mode != Tx::None);
    }
    Transaction(Transaction&& o) noexcept
        : conn_(o.conn_), began_(o.began_), ended_(std::exchange(o.ended_, true)), stuck_(o.stuck_) {}
    Transaction& operator=(Transaction&&) = delete;
    Transaction(const Transaction&) = delete;
    ~Transaction() {
        if (!ended_) rollback();
    }

    // COMMIT of what the guard began; a failed COMMIT is rolled back and its
    // error answered.
    Result<void, E> commit() {
        if (ended_) return {};
        if (began_)
            if (auto err = detail::commit(conn_)) {
                rollback();
                return std::unexpected(sql_error<E>(std::move(*err)));
            }
        ended_ = true;
        return {};
    }

    void rollback() {
        ended_ = true;
        stuck_ = detail::roll_back_open(conn_);
    }

    // Commits after a success, rolls back after a failure; the work's result,
    // or the COMMIT's failure.
    template <class T>
    Result<T, E> finish(Result<T, E> out) {
        if (!out) {
            rollback();
        } else if (auto c = commit(); !c) {
            out = std::unexpected(std::move(c.error()));
        }
        return out;
    }

    // True when the rollback left the connection inside a transaction: its
    // state is unknown.
    bool stuck() const { return stuck_; }

private:
    Transaction(sqlite3* conn, bool began) : conn_(conn), began_(began) {}
    sqlite3* conn_;
    bool began_;
    bool ended_ = false;
    bool stuck_ = false;
};

// The database's text for a path: invalid UTF-8 sequences become U+FFFD.
std::string lossy_utf8(std::string_view s);

}  // namespace vt::store
