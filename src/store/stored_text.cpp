#include "store/stored_text.h"

#include <sqlite3.h>

#include <array>
#include <cstring>

#include "common/text.h"
#include "store/collections.h"
#include "store/sql.h"

namespace vt::store {

namespace {

// Bytes a string holds as they are: printable ASCII but the quote and the
// backslash (0x7f included: the writer leaves it unescaped).
constexpr std::array<bool, 256> kPlain = [] {
    std::array<bool, 256> t{};
    for (int c = 0x20; c < 0x80; ++c) t[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
    return t;
}();

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool in(unsigned char c, unsigned char lo, unsigned char hi) { return c >= lo && c <= hi; }

// Past one well-formed UTF-8 sequence of two to four bytes at `p`, or null.
const char* skip_utf8(const char* p, const char* end) {
    const auto b = [&](std::ptrdiff_t i) { return static_cast<unsigned char>(p[i]); };
    const std::ptrdiff_t left = end - p;
    const unsigned char c = b(0);
    if (in(c, 0xC2, 0xDF)) return left >= 2 && in(b(1), 0x80, 0xBF) ? p + 2 : nullptr;
    if (in(c, 0xE0, 0xEF)) {
        const unsigned char lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
        return left >= 3 && in(b(1), lo, hi) && in(b(2), 0x80, 0xBF) ? p + 3 : nullptr;
    }
    if (in(c, 0xF0, 0xF4)) {
        const unsigned char lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
        return left >= 4 && in(b(1), lo, hi) && in(b(2), 0x80, 0xBF) && in(b(3), 0x80, 0xBF) ? p + 4 : nullptr;
    }
    return nullptr;
}

// Past the closing quote of a string whose opening quote is before `p`, or
// null. `escaped` is set when the string holds an escape.
const char* skip_string(const char* p, const char* end, bool& escaped) {
    while (p < end) {
        const auto c = static_cast<unsigned char>(*p);
        if (kPlain[c]) {
            ++p;
            continue;
        }
        if (c == '"') return p + 1;
        if (c == '\\') {
            escaped = true;
            if (end - p < 2) return nullptr;
            switch (p[1]) {
                case '"': case '\\': case 'b': case 'f': case 'n': case 'r': case 't':
                    p += 2;
                    continue;
                case 'u': {
                    // The writer spells only the other control characters
                    // this way, in lower-case hexadecimal.
                    if (end - p < 6 || p[2] != '0' || p[3] != '0' || (p[4] != '0' && p[4] != '1')) return nullptr;
                    int v = p[4] == '1' ? 16 : 0;
                    if (is_digit(p[5])) v += p[5] - '0';
                    else if (p[5] >= 'a' && p[5] <= 'f') v += p[5] - 'a' + 10;
                    else return nullptr;
                    if (v == 0x08 || v == 0x09 || v == 0x0A || v == 0x0C || v == 0x0D) return nullptr;
                    p += 6;
                    continue;
                }
                default: return nullptr;
            }
        }
        if (c < 0x20) return nullptr;
        p = skip_utf8(p, end);
        if (!p) return nullptr;
    }
    return nullptr;
}

// Past a number as the writer spells it, or null. Integers beyond 64 bits,
// "-0", long numbers and exponents of three digits (which may not fit a
// double) are left to the parser.
const char* skip_number(const char* p, const char* end) {
    const char* start = p;
    if (*p == '-') ++p;
    if (p == end) return nullptr;
    const char* digits = p;
    if (*p == '0') {
        ++p;
    } else if (*p >= '1' && *p <= '9') {
        while (p < end && is_digit(*p)) ++p;
    } else {
        return nullptr;
    }
    bool integer = true;
    if (p < end && *p == '.') {
        integer = false;
        ++p;
        const char* frac = p;
        while (p < end && is_digit(*p)) ++p;
        if (p == frac) return nullptr;
    }
    if (p < end && *p == 'e') {
        // The writer's exponent: a sign and two digits ("1e+20", "1.5e-07").
        integer = false;
        ++p;
        if (p == end || (*p != '+' && *p != '-')) return nullptr;
        ++p;
        const char* exp = p;
        while (p < end && is_digit(*p)) ++p;
        if (p - exp != 2) return nullptr;
    }
    if (p < end && *p == 'E') return nullptr;
    if (p < end && is_digit(*p)) return nullptr;  // a leading zero
    if (integer) {
        // An integer the parser keeps as one: within the 64-bit range of its
        // sign, and no "-0".
        const bool negative = *start == '-';
        const std::string_view n(digits, static_cast<std::size_t>(p - digits));
        const std::string_view limit = negative ? "9223372036854775808" : "18446744073709551615";
        if (negative && n == "0") return nullptr;
        if (n.size() > limit.size() || (n.size() == limit.size() && n > limit)) return nullptr;
    }
    if (p - start > 40) return nullptr;
    return p;
}

const char* skip_word(const char* p, const char* end, std::string_view word) {
    if (static_cast<std::size_t>(end - p) < word.size() || std::memcmp(p, word.data(), word.size()) != 0) return nullptr;
    return p + word.size();
}

struct Level {
    bool object;
    const char* key = nullptr;  // the latest member name (without quotes)
    std::size_t key_size = 0;
};

constexpr std::size_t kMaxDepth = 256;

}  // namespace

bool is_compact_document(std::string_view text) {
    const char* p = text.data();
    const char* const end = p + text.size();
    std::array<Level, kMaxDepth> stack;
    std::size_t depth = 0;

    enum { Value, Key, After } next = Value;
    for (;;) {
        if (next == After) {
            if (depth == 0) return p == end;
            if (p == end) return false;
            Level& top = stack[depth - 1];
            if (*p == ',') {
                ++p;
                next = top.object ? Key : Value;
            } else if (*p == (top.object ? '}' : ']')) {
                ++p;
                --depth;
            } else {
                return false;
            }
            continue;
        }
        if (p == end) return false;
        if (next == Key) {
            if (*p != '"') return false;
            bool escaped = false;
            const char* name = p + 1;
            const char* q = skip_string(name, end, escaped);
            if (!q || escaped) return false;
            const std::size_t size = static_cast<std::size_t>(q - 1 - name);
            Level& top = stack[depth - 1];
            if (top.key) {
                // Strictly after the previous name in byte order.
                const int c = std::memcmp(top.key, name, std::min(top.key_size, size));
                if (c > 0 || (c == 0 && top.key_size >= size)) return false;
            }
            top.key = name;
            top.key_size = size;
            if (q == end || *q != ':') return false;
            p = q + 1;
            next = Value;
            continue;
        }
        switch (*p) {
            case '{':
            case '[': {
                if (depth == kMaxDepth) return false;
                const bool object = *p == '{';
                stack[depth++] = Level{object};
                ++p;
                if (p < end && *p == (object ? '}' : ']')) {
                    ++p;
                    --depth;
                    next = After;
                } else {
                    next = object ? Key : Value;
                }
                continue;
            }
            case '"': {
                bool escaped = false;
                p = skip_string(p + 1, end, escaped);
                break;
            }
            case 't': p = skip_word(p, end, "true"); break;
            case 'f': p = skip_word(p, end, "false"); break;
            case 'n': p = skip_word(p, end, "null"); break;
            default: p = skip_number(p, end); break;
        }
        if (!p) return false;
        next = After;
    }
}

Result<void, StoreError> append_document(std::string& out, std::string_view text) {
    if (is_compact_document(text)) {
        out.append(text);
        return {};
    }
    auto doc = parse_document(text);
    if (!doc) return std::unexpected(std::move(doc.error()));
    out += doc->dump(-1, ' ', false, json::error_handler_t::replace);
    return {};
}

namespace {

Result<const StoreDef*, StoreError> find_store(std::string_view name) {
    if (const StoreDef* def = store_definition_by_name(name)) return def;
    return std::unexpected(StoreError::unknown_store(std::string(name)));
}

// Every row of a statement whose column 0 is a document, as a JSON array.
Result<std::string, StoreError> join_documents(Stmt& st) {
    std::string out = "[";
    auto done = st.each([&](const SqlRow& row) -> Result<void, StoreError> {
        auto text = row.column_required_text(0);
        if (!text) return std::unexpected(std::move(text.error()));
        if (out.size() > 1) out.push_back(',');
        return append_document(out, *text);
    });
    if (!done) return std::unexpected(std::move(done.error()));
    out.push_back(']');
    return out;
}

}  // namespace

Result<std::string, StoreError> store_get_text(sqlite3* conn, std::string_view store, const Key& key) {
    auto def = find_store(store);
    if (!def) return std::unexpected(def.error());
    Stmt st(conn, store_sql(**def).get, key);
    auto row = st.step();
    if (!row) return std::unexpected(std::move(row.error()));
    if (!*row) return std::string("null");
    auto text = st.column_required_text(0);
    if (!text) return std::unexpected(std::move(text.error()));
    std::string out;
    if (auto r = append_document(out, *text); !r) return std::unexpected(std::move(r.error()));
    return out;
}

Result<std::string, StoreError> store_get_all_text(sqlite3* conn, std::string_view store) {
    auto def = find_store(store);
    if (!def) return std::unexpected(def.error());
    Stmt st(conn, store_sql(**def).get_all);
    return join_documents(st);
}

Result<std::string, StoreError> store_query_index_text(sqlite3* conn, std::string_view store, std::string_view index,
                                                       const std::vector<Key>& values) {
    auto def = find_store(store);
    if (!def) return std::unexpected(def.error());
    const IndexDef* idx = (*def)->index(index);
    if (!idx) return std::unexpected(StoreError::unknown_index(std::string(index)));
    auto st = Stmt::prepare(conn, index_sql(**def, *idx).docs);
    if (!st) return std::unexpected(st.error());
    // SQLite would bind missing values as NULL without a word: check the count.
    if (static_cast<std::size_t>(st->parameter_count()) != values.size())
        return std::unexpected(StoreError::io(fill("numero di valori errato per l'indice {}: {} dati, {} attesi",
                                                   {index, std::to_string(values.size()),
                                                    std::to_string(st->parameter_count())})));
    for (std::size_t i = 0; i < values.size(); ++i) st->bind(static_cast<int>(i) + 1, values[i]);
    return join_documents(*st);
}

}  // namespace vt::store
