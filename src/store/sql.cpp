/*
 * Turns SQL text into prepared statements, runs plain statements and transactions, and turns
 * SQLite result codes into StoreError values. A statement starts in take, which looks in the
 * connection's cache and falls back to prepare, and ends in give_back, which uses the Lease to
 * find its slot again or finalises it. The caches sit in one process-wide list under one mutex,
 * which is not held while SQL is prepared or run. A connection enters the list through
 * enable_statement_cache and leaves it in close_connection.
 */
#include "store/sql.h"

#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/text.h"
#include "store/checkpoints.h"

namespace vt::store {

namespace {

// The prepared statements a connection keeps, by SQL text.
struct StatementCache {
    // The idle statements of one text; more than kIdlePerText are finalised.
    struct Slot {
        // Used as a stack: a statement in use is not in here, so two users of one text cannot
        // share it.
        std::vector<sqlite3_stmt*> idle;
    };
    // With is_transparent, take can look up a string_view without building a std::string; a string
    // is made only for a new text.
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    static constexpr std::size_t kIdlePerText = 4;
    // Texts beyond this many (statements built on the fly) are not kept.
    static constexpr std::size_t kMaxTexts = 1024;

    sqlite3* conn = nullptr;
    // Compared with Lease::cache in give_back, so a lease matches only the cache it was taken
    // from.
    std::uint64_t id = 0;
    // A Lease holds a raw pointer to a Slot. That works because a rehash does not move the
    // elements of an unordered_map and no slot is erased while the cache lives.
    std::unordered_map<std::string, Slot, TextHash, std::equal_to<>> slots;

    ~StatementCache() {
        for (auto& [text, slot] : slots)
            for (sqlite3_stmt* st : slot.idle) sqlite3_finalize(st);
    }
};

// The caches of the connections that keep one. A handful at most, each
// used by one thread at a time; the mutex guards the list and the slots.
struct Caches {
    std::mutex mu;
    std::vector<std::unique_ptr<StatementCache>> list;
    // Starts at 1, so the 0 of an empty Lease names no cache.
    std::uint64_t next_id = 1;

    StatementCache* find(sqlite3* conn) {
        for (auto& c : list)
            if (c->conn == conn) return c.get();
        return nullptr;
    }
};

Caches& caches() {
    static Caches* all = new Caches();  // never destroyed: used until exit
    return *all;
}

}  // namespace

void enable_statement_cache(sqlite3* conn) {
    if (!conn) return;
    Caches& all = caches();
    std::lock_guard lock(all.mu);
    if (all.find(conn)) return;
    auto cache = std::make_unique<StatementCache>();
    cache->conn = conn;
    cache->id = all.next_id++;
    all.list.push_back(std::move(cache));
}

void close_connection(sqlite3* conn) {
    if (!conn) return;
    stop_background_checkpoints(conn);
    // Receives the cache under the mutex but is destroyed after it is released, so finalising does
    // not hold up other connections.
    std::unique_ptr<StatementCache> gone;
    {
        Caches& all = caches();
        std::lock_guard lock(all.mu);
        for (auto it = all.list.begin(); it != all.list.end(); ++it)
            if ((*it)->conn == conn) {
                gone = std::move(*it);
                all.list.erase(it);
                break;
            }
    }
    gone.reset();  // finalises the idle statements
    // If a statement is still in use, close_v2 defers the real close until that statement is
    // finalised.
    sqlite3_close_v2(conn);
}

std::size_t cached_statement_count(sqlite3* conn) {
    Caches& all = caches();
    std::lock_guard lock(all.mu);
    std::size_t n = 0;
    if (StatementCache* cache = all.find(conn))
        for (const auto& [text, slot] : cache->slots) n += slot.idle.size();
    return n;
}

StoreError last_error(sqlite3* conn, int rc) {
    // SQLite's message for the connection describes the latest failure; when
    // the connection is missing or has nothing to say, the code's description.
    const char* msg = conn ? sqlite3_errmsg(conn) : nullptr;
    // Without a recorded failure sqlite3_errmsg says "not an error", which would hide rc.
    if (conn && sqlite3_errcode(conn) == SQLITE_OK) msg = nullptr;
    return store_error_from_sqlite(rc, msg);
}

namespace detail {

sqlite3_stmt* prepare(sqlite3* conn, std::string_view sql, std::optional<StoreError>& failed) {
    // SQLite takes the length as an int: 2147483648 bytes would turn negative, which means "read
    // up to the first NUL".
    if (sql.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        failed = store_error_from_sqlite(SQLITE_TOOBIG, nullptr);
        return nullptr;
    }
    sqlite3_stmt* st = nullptr;
    const int rc = sqlite3_prepare_v2(conn, sql.data(), static_cast<int>(sql.size()), &st, nullptr);
    if (rc != SQLITE_OK) {
        failed = last_error(conn, rc);
        sqlite3_finalize(st);
        return nullptr;
    }
    // Blank or comment-only text prepares to SQLITE_OK with a null statement; as a kept failure it
    // stops step() before the null is used.
    if (!st) failed = StoreError::io("istruzione SQL vuota");
    return st;
}

sqlite3_stmt* take(sqlite3* conn, std::string_view sql, std::optional<StoreError>& failed, Lease& lease) {
    {
        Caches& all = caches();
        std::lock_guard lock(all.mu);
        if (StatementCache* cache = all.find(conn)) {
            auto it = cache->slots.find(sql);
            if (it == cache->slots.end() && cache->slots.size() < StatementCache::kMaxTexts)
                it = cache->slots.emplace(std::string(sql), StatementCache::Slot{}).first;
            if (it != cache->slots.end()) {
                // Filled even when nothing is idle, so a statement prepared below joins this slot
                // when it ends. A new text arriving when 1024 are kept gets no lease, and
                // give_back finalises its statement.
                lease = Lease{&it->second, cache->id};
                if (!it->second.idle.empty()) {
                    sqlite3_stmt* st = it->second.idle.back();
                    it->second.idle.pop_back();
                    return st;
                }
            }
        }
    }
    sqlite3_stmt* st = prepare(conn, sql, failed);
    if (!st) lease = Lease{};
    return st;
}

void give_back(sqlite3* conn, sqlite3_stmt* st, const Lease& lease) {
    if (lease.slot) {
        // The reset ends the statement's run, so an idle one holds no read open; clearing drops
        // pointers to bind_static texts that may soon die.
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        Caches& all = caches();
        std::lock_guard lock(all.mu);
        // The slot is still there while its cache is: the connection has not
        // been closed since the statement was taken.
        if (StatementCache* cache = all.find(conn); cache && cache->id == lease.cache) {
            auto* slot = static_cast<StatementCache::Slot*>(lease.slot);
            // With four already idle, a fifth falls through to the finalise below.
            if (slot->idle.size() < StatementCache::kIdlePerText) {
                slot->idle.push_back(st);
                return;
            }
        }
    }
    sqlite3_finalize(st);
}

std::optional<StoreError> exec(sqlite3* conn, const char* sql) {
    char* err = nullptr;
    const int rc = sqlite3_exec(conn, sql, nullptr, nullptr, &err);
    if (rc == SQLITE_OK) return std::nullopt;
    // sqlite3_exec hands over the connection's message; without one (no
    // memory for it), the connection's failure.
    StoreError out = err ? store_error_from_sqlite(rc, err) : last_error(conn, rc);
    sqlite3_free(err);
    return out;
}

std::optional<StoreError> begin(sqlite3* conn, Tx mode) {
    switch (mode) {
        case Tx::None: return std::nullopt;
        // DEFERRED takes no lock until the first read or write; IMMEDIATE takes the write lock
        // now, so a busy database fails here.
        case Tx::Deferred: return exec(conn, "BEGIN DEFERRED");
        case Tx::Immediate: return exec(conn, "BEGIN IMMEDIATE");
    }
    return std::nullopt;
}

std::optional<StoreError> commit(sqlite3* conn) { return exec(conn, "COMMIT"); }

bool roll_back_open(sqlite3* conn) {
    // Autocommit is on outside a transaction. SQLite ends the transaction itself on some errors,
    // and then there is nothing left to roll back.
    if (sqlite3_get_autocommit(conn)) return false;
    (void)exec(conn, "ROLLBACK");
    return !sqlite3_get_autocommit(conn);
}

}  // namespace detail

Result<std::string_view, StoreError> SqlRow::column_required_text(int col) const {
    if (column_is_null(col))
        return std::unexpected(StoreError::io(fill("tipo di colonna inatteso: NULL alla colonna {}", {std::to_string(col)})));
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, col));
    if (!p) return std::unexpected(last_error(conn_, sqlite3_errcode(conn_)));
    // The length is asked for after the text, since fetching the text may convert the value and
    // change its size.
    return std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(st_, col)));
}

Result<std::int64_t, StoreError> query_i64(sqlite3* conn, const char* sql) {
    Stmt st(conn, sql);
    auto row = st.step();
    if (!row) return std::unexpected(std::move(row.error()));
    if (!*row) return std::unexpected(StoreError::io(std::string("nessun risultato da: ") + sql));
    // Checked because sqlite3_column_int64 would quietly turn a text such as "abc" into 0.
    if (sqlite3_column_type(st.raw(), 0) != SQLITE_INTEGER)
        return std::unexpected(StoreError::io(std::string("valore non intero da: ") + sql));
    return st.column_int(0);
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
        // The narrowed ranges below reject overlong forms (E0, F0), surrogates (ED) and code
        // points above U+10FFFF (F4).
        unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
        // Stray continuation bytes, C0, C1 and F5 to FF match no case: len stays 0 and that single
        // byte is replaced.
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
        // k is at least 1, so the loop always advances. For E2 82 41, k stops at 2: one U+FFFD
        // stands for E2 82, and 41 is read next as "A".
        i += k;
    }
    return out;
}

}  // namespace vt::store
