#include "store/sql.h"

#include "common/text.h"

namespace vt::store {

StoreError last_error(sqlite3* conn, int rc) {
    // SQLite's message for the connection describes the latest failure; when
    // the connection is missing or has nothing to say, the code's description.
    const char* msg = conn ? sqlite3_errmsg(conn) : nullptr;
    if (conn && sqlite3_errcode(conn) == SQLITE_OK) msg = nullptr;
    return store_error_from_sqlite(rc, msg);
}

Result<void, StoreError> exec_sql(sqlite3* conn, const char* sql) {
    char* err = nullptr;
    int rc = sqlite3_exec(conn, sql, nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        std::string text = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        return std::unexpected(store_error_from_sqlite(rc, text.c_str()));
    }
    return {};
}

Result<std::int64_t, StoreError> query_i64(sqlite3* conn, const char* sql) {
    auto st = Stmt::prepare(conn, sql);
    if (!st) return std::unexpected(st.error());
    auto row = st->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return std::unexpected(StoreError::io(std::string("nessun risultato da: ") + sql));
    if (sqlite3_column_type(st->get(), 0) != SQLITE_INTEGER)
        return std::unexpected(StoreError::io(std::string("valore non intero da: ") + sql));
    return sqlite3_column_int64(st->get(), 0);
}

Result<Stmt, StoreError> Stmt::prepare(sqlite3* conn, std::string_view sql) {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(conn, sql.data(), static_cast<int>(sql.size()), &st, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(st);
        return std::unexpected(last_error(conn, rc));
    }
    if (!st) return std::unexpected(StoreError::io("istruzione SQL vuota"));
    return Stmt(conn, st);
}

namespace {
Result<void, StoreError> bound(sqlite3* conn, int rc) {
    if (rc == SQLITE_OK) return {};
    return std::unexpected(last_error(conn, rc));
}
}  // namespace

Result<void, StoreError> Stmt::bind_text(int pos, std::string_view text) {
    return bound(conn_, sqlite3_bind_text64(st_, pos, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8));
}

Result<void, StoreError> Stmt::bind_i64(int pos, std::int64_t v) { return bound(conn_, sqlite3_bind_int64(st_, pos, v)); }

Result<void, StoreError> Stmt::bind_null(int pos) { return bound(conn_, sqlite3_bind_null(st_, pos)); }

Result<void, StoreError> Stmt::bind_key(int pos, const Key& k) {
    if (const auto* i = std::get_if<std::int64_t>(&k)) return bind_i64(pos, *i);
    return bind_text(pos, std::get<std::string>(k));
}

Result<void, StoreError> Stmt::bind_opt_text(int pos, const std::optional<std::string>& v) {
    return v ? bind_text(pos, *v) : bind_null(pos);
}

Result<bool, StoreError> Stmt::step() {
    int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    return std::unexpected(last_error(conn_, rc));
}

Result<void, StoreError> Stmt::run() {
    for (;;) {
        auto r = step();
        if (!r) return std::unexpected(r.error());
        if (!*r) return {};
    }
}

void Stmt::reset() {
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
}

Result<std::string_view, StoreError> Stmt::column_text(int col) {
    const int type = sqlite3_column_type(st_, col);
    if (type == SQLITE_NULL) return std::unexpected(StoreError::io(fill("tipo di colonna inatteso: NULL alla colonna {}", {std::to_string(col)})));
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, col));
    if (!p) return std::unexpected(last_error(conn_, sqlite3_errcode(conn_)));
    return std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(st_, col)));
}

Result<Transaction, StoreError> Transaction::begin(sqlite3* conn) {
    auto r = exec_sql(conn, "BEGIN DEFERRED");
    if (!r) return std::unexpected(r.error());
    return Transaction(conn);
}

Result<void, StoreError> Transaction::commit() {
    if (!open_) return {};
    auto r = exec_sql(conn_, "COMMIT");
    if (!r) {
        rollback();
        return r;
    }
    open_ = false;
    return {};
}

void Transaction::rollback() {
    if (!open_) return;
    open_ = false;
    (void)exec_sql(conn_, "ROLLBACK");
}

std::string lossy_utf8(std::string_view s) {
    // Each maximal prefix of a sequence that could still have been valid
    // becomes one U+FFFD.
    static constexpr const char* kReplacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        std::size_t len = 0;
        unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
        if (c >= 0xC2 && c <= 0xDF) len = 2;
        else if (c >= 0xE0 && c <= 0xEF) { len = 3; if (c == 0xE0) lo = 0xA0; if (c == 0xED) hi = 0x9F; }
        else if (c >= 0xF0 && c <= 0xF4) { len = 4; if (c == 0xF0) lo = 0x90; if (c == 0xF4) hi = 0x8F; }
        std::size_t k = 1;
        while (len && k < len && i + k < s.size()) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            const bool ok = k == 1 ? (cc >= lo && cc <= hi) : (cc >= 0x80 && cc <= 0xBF);
            if (!ok) break;
            ++k;
        }
        if (len && k == len) {
            out.append(s.substr(i, len));
        } else {
            out.append(kReplacement);
        }
        i += k;
    }
    return out;
}

}  // namespace vt::store
