#include "store/stored_text.h"

#include <sqlite3.h>

#include <array>
#include <bit>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <memory>
#include <mutex>

#include <nlohmann/detail/conversions/to_chars.hpp>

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
[[gnu::always_inline]] inline const char* skip_string(const char* p, const char* end, bool& escaped) {
    while (p < end) {
        // Eight plain bytes at a time: none is a quote, a backslash, a
        // control character or part of a multi-byte sequence.
        while (end - p >= 8) {
            std::uint64_t w;
            std::memcpy(&w, p, 8);
            constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
            const std::uint64_t quote = w ^ (ones * '"'), slash = w ^ (ones * '\\');
            const std::uint64_t special = (w - ones * 0x20) | ((quote - ones) & ~quote) | ((slash - ones) & ~slash) | w;
            if (const std::uint64_t found = special & highs) {
                // The lowest flagged byte is a real one (a borrow only runs
                // upwards from one).
                if constexpr (std::endian::native == std::endian::little) p += std::countr_zero(found) / 8;
                break;
            }
            p += 8;
        }
        if (p == end) return nullptr;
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

// The double a number's text stands for, as the parser reads it (correctly
// rounded), or nothing when it is out of range.
std::optional<double> read_double(const char* p, const char* end) {
#if defined(__cpp_lib_to_chars)
    double x = 0;
    const auto [stop, ec] = std::from_chars(p, end, x);
    if (ec != std::errc() || stop != end) return std::nullopt;
#else
    static const locale_t c_locale = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    char buf[48];
    const auto n = static_cast<std::size_t>(end - p);
    if (!c_locale || n >= sizeof buf) return std::nullopt;
    std::memcpy(buf, p, n);
    buf[n] = '\0';
    char* stop = nullptr;
    const double x = strtod_l(buf, &stop, c_locale);
    if (stop != buf + n) return std::nullopt;
#endif
    if (!std::isfinite(x)) return std::nullopt;
    return x;
}

// True when a number written "I.F" (no exponent) is surely what the writer
// writes for the double it reads as, without reading it. The writer spells
// a double by the fewest digits found within a slightly narrowed interval
// of the numbers that read back to it, laid out "ddd.ddd", "ddd000.0" or
// "0.000ddd" when the point falls within 15 digits to the left and 3 zeros
// to the right. Two different numbers of at most 15 significant digits
// never read as the same double, so such a number is the one the writer
// finds, unless it lies so close to half-way between two doubles that the
// narrowing leaves it out (25.90808 is written 25.908080000000002). It does
// not when the double holds it exactly (5^s divides its digits, s the
// digits after the point), nor with two digits after the point at most (it
// then stays at least 1/200 of the double's last unit from any half-way
// point, far beyond the narrowing). False means "read it and compare".
bool plainly_shortest(std::string_view i, std::string_view f) {
    if (f == "0") return i.size() <= 15;
    if (f.back() == '0') return false;
    std::size_t lead = 0, k = 0;
    if (i == "0") {
        while (f[lead] == '0') ++lead;
        if (lead > 3) return false;
        k = f.size() - lead;
    } else {
        k = i.size() + f.size();
    }
    if (k > 15) return false;
    if (f.size() <= 2) return true;
    std::uint64_t digits = 0, pow5 = 1;
    for (char c : i) digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
    for (char c : f) digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
    for (std::size_t n = 0; n < f.size(); ++n) pow5 *= 5;  // at most 5^18
    return digits % pow5 == 0;
}

// True when `number` is, to the byte, what the writer writes for the double
// it reads as: read, written out and compared. The numbers found so are
// remembered by their text, at most kNumbers of them a thread (a data set
// repeats the same few: paces, heights, weights).
constexpr std::size_t kNumbers = 1024;  // 40 KiB a thread

struct KnownNumber {
    std::uint8_t size = 0;  // 0: empty
    char text[39];
};

bool writers_double(std::string_view number) {
    thread_local std::array<KnownNumber, kNumbers> known{};
    std::uint64_t h = 1469598103934665603ull;
    for (char c : number) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    KnownNumber& slot = known[(h >> 20) % kNumbers];
    if (slot.size == number.size() && std::memcmp(slot.text, number.data(), number.size()) == 0) return true;
    const auto x = read_double(number.data(), number.data() + number.size());
    if (!x) return false;
    char buf[64];
    const char* written = nlohmann::detail::to_chars(buf, buf + sizeof buf, *x);
    if (static_cast<std::size_t>(written - buf) != number.size() || std::memcmp(buf, number.data(), number.size()) != 0)
        return false;
    if (number.size() <= sizeof slot.text) {
        slot.size = static_cast<std::uint8_t>(number.size());
        std::memcpy(slot.text, number.data(), number.size());
    }
    return true;
}

// Past a number as the writer spells it, or null. An integer is the
// writer's when it has no leading zero and fits the 64 bits of its sign
// (and is not "-0"); any other number when it is, to the byte, what the
// writer writes for the double it stands for (the shortest digits that
// read back to it, in the writer's layout: "4.25", "100000.0", "1e+20",
// "1.5e-07", "-0.0").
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
    bool integer = true, exponent = false;
    const char* point = p;
    if (p < end && *p == '.') {
        integer = false;
        ++p;
        const char* frac = p;
        while (p < end && is_digit(*p)) ++p;
        if (p == frac) return nullptr;
    }
    if (p < end && *p == 'e') {
        integer = false;
        exponent = true;
        ++p;
        if (p == end || (*p != '+' && *p != '-')) return nullptr;
        ++p;
        const char* exp = p;
        while (p < end && is_digit(*p)) ++p;
        if (p == exp) return nullptr;
    }
    if (p < end && (*p == 'E' || *p == '.' || *p == '+' || *p == '-' || is_digit(*p))) return nullptr;
    if (p - start > 40) return nullptr;
    if (integer) {
        const bool negative = *start == '-';
        const std::string_view n(digits, static_cast<std::size_t>(p - digits));
        const std::string_view limit = negative ? "9223372036854775808" : "18446744073709551615";
        if (negative && n == "0") return nullptr;
        if (n.size() > limit.size() || (n.size() == limit.size() && n > limit)) return nullptr;
        return p;
    }
    if (!exponent && plainly_shortest(std::string_view(digits, static_cast<std::size_t>(point - digits)),
                                      std::string_view(point + 1, static_cast<std::size_t>(p - point - 1))))
        return p;
    const std::string_view number(start, static_cast<std::size_t>(p - start));
    return writers_double(number) ? p : nullptr;
}

const char* skip_word(const char* p, const char* end, std::string_view word) {
    if (static_cast<std::size_t>(end - p) < word.size() || std::memcmp(p, word.data(), word.size()) != 0) return nullptr;
    return p + word.size();
}

struct Level {
    bool object;
    const char* key;  // the latest member name (without quotes), or null
    std::size_t key_size;
};

constexpr std::size_t kMaxDepth = 256;

}  // namespace

bool is_compact_document(std::string_view text) {
    const char* p = text.data();
    const char* const end = p + text.size();
    Level stack[kMaxDepth];  // left uninitialized: each level is set when entered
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
                // Strictly after the previous name in byte order (names are
                // short: compared in place).
                const std::size_t common = std::min(top.key_size, size);
                std::size_t i = 0;
                while (i < common && top.key[i] == name[i]) ++i;
                if (i < common ? static_cast<unsigned char>(top.key[i]) > static_cast<unsigned char>(name[i])
                               : top.key_size >= size)
                    return false;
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
                stack[depth++] = Level{object, nullptr, 0};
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

namespace {

// The table of one process: 2^17 hashes (2 MiB) hold the texts of a large
// studio's pages; behind a mutex, as the connections of several threads
// share it.
constexpr std::size_t kKnownTexts = std::size_t{1} << 17;

struct SharedKnownTexts {
    std::mutex mu;
    KnownTexts texts{kKnownTexts};
};

SharedKnownTexts& known_texts() {
    static SharedKnownTexts* k = new SharedKnownTexts;  // lives as long as the process, even past exit
    return *k;
}

}  // namespace

KnownTexts::KnownTexts(std::size_t capacity) {
    std::size_t sets = 1;
    while (sets * kWays < capacity) sets <<= 1;
    constexpr std::size_t line = 64;
    static_assert(sizeof(TextHash) * kWays == line);
    storage_.assign(sets * kWays + kWays, TextHash{});
    const auto at = reinterpret_cast<std::uintptr_t>(storage_.data());
    slots_ = storage_.data() + ((line - at % line) % line) / sizeof(TextHash);
    set_mask_ = sets - 1;
}

bool KnownTexts::contains(const TextHash& h) const {
    const TextHash* set = set_of(h);
    for (std::size_t i = 0; i < kWays; ++i)
        if (set[i] == h) return true;
    return false;
}

void KnownTexts::add(const TextHash& h) {
    if (contains(h)) return;
    TextHash* set = set_of(h);
    if (set[kWays - 1] == TextHash{}) ++size_;
    for (std::size_t i = kWays - 1; i > 0; --i) set[i] = set[i - 1];
    set[0] = h;
}

namespace {

// Appends the answer form of a text the check does not vouch for: parsed
// and written out again; corrupt when it does not parse.
Result<void, StoreError> append_parsed(std::string& out, std::string_view text) {
    auto doc = parse_document(text);
    if (!doc) return std::unexpected(std::move(doc.error()));
    out += doc->dump(-1, ' ', false, json::error_handler_t::replace);
    return {};
}

}  // namespace

Result<void, StoreError> append_document(std::string& out, std::string_view text) {
    const auto hash = text_hash(text);
    if (hash) {
        SharedKnownTexts& known = known_texts();
        std::lock_guard lock(known.mu);
        if (known.texts.contains(*hash)) {
            out.append(text);
            return {};
        }
    }
    if (is_compact_document(text)) {
        if (hash) {
            SharedKnownTexts& known = known_texts();
            std::lock_guard lock(known.mu);
            known.texts.add(*hash);
        }
        out.append(text);
        return {};
    }
    return append_parsed(out, text);
}

namespace {

Result<const StoreDef*, StoreError> find_store(std::string_view name) {
    if (const StoreDef* def = store_definition_by_name(name)) return def;
    return std::unexpected(StoreError::unknown_store(std::string(name)));
}

// The texts of a run of rows, already copied into the answer, waiting to
// be looked up in the table of known texts all at once.
struct Spliced {
    std::size_t at, size;
    std::optional<TextHash> hash;
    bool known = false;
};
constexpr std::size_t kRun = 32;

// Looks the run up under one lock; the texts not known are checked where
// they lie in `out`, and those the check does not vouch for are written
// out again in their place. The run is left empty, also on a fault.
Result<void, StoreError> settle(std::string& out, std::vector<Spliced>& run) {
    struct Clear {
        std::vector<Spliced>& run;
        ~Clear() { run.clear(); }
    } clear{run};
    SharedKnownTexts& known = known_texts();
    {
        std::lock_guard lock(known.mu);
        for (auto& r : run) r.known = r.hash && known.texts.contains(*r.hash);
    }
    bool vouched = false;
    std::ptrdiff_t shift = 0;  // how much the texts before have grown
    for (auto& r : run) {
        r.at = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(r.at) + shift);
        if (r.known) continue;
        if (is_compact_document(std::string_view(out).substr(r.at, r.size))) {
            vouched = vouched || r.hash.has_value();
            continue;
        }
        r.hash.reset();
        std::string rest = out.substr(r.at + r.size), written;
        if (auto w = append_parsed(written, std::string_view(out).substr(r.at, r.size)); !w) return w;
        out.resize(r.at);
        out += written;
        out += rest;
        shift += static_cast<std::ptrdiff_t>(written.size()) - static_cast<std::ptrdiff_t>(r.size);
    }
    if (vouched) {
        std::lock_guard lock(known.mu);
        for (const auto& r : run)
            if (!r.known && r.hash) known.texts.add(*r.hash);
    }
    return {};
}

// Every row of a statement whose column 0 is a document, as a JSON array.
// Each text is copied in as it is and hashed; the run's lookups follow.
Result<std::string, StoreError> join_documents(Stmt& st) {
    std::string out = "[";
    std::vector<Spliced> run;
    run.reserve(kRun);
    const KnownTexts& table = known_texts().texts;
    auto done = st.each([&](const SqlRow& row) -> Result<void, StoreError> {
        auto text = row.column_required_text(0);
        if (!text) return std::unexpected(std::move(text.error()));
        if (out.size() > 1) out.push_back(',');
        Spliced s{out.size(), text->size(), text_hash(*text)};
        if (s.hash) table.prefetch(*s.hash);
        out.append(*text);
        run.push_back(s);
        return run.size() == kRun ? settle(out, run) : Result<void, StoreError>{};
    });
    // A text of the run that does not parse is the first fault, as it
    // came before the row that failed.
    if (auto r = settle(out, run); !r) return std::unexpected(std::move(r.error()));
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
