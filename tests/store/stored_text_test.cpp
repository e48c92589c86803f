// Store answers made of the stored texts: the check that vouches for a
// stored text, the long way for the texts it does not vouch for, the table
// of texts known to be checked, and the answers of db_get, db_get_all and
// db_get_all_from_index on a real file, byte for byte what parsing every
// stored document and writing the answer out gives, on the first read and
// on later ones, also after the file was changed by another connection.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <optional>
#include <random>

#include "store/stored_text.h"
#include "store/store_test_util.h"
#include "support/store_support.h"

namespace vt::test {
namespace {

using nlohmann::json;
using store::is_compact_document;

// The answer as it was written before: every stored text parsed, the value
// written out once.
std::string parsed_answer(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

TEST(StoredText, TheCheckVouchesOnlyForTheWritersOwnForm) {
    struct Case {
        const char* text;
        bool vouched;
    };
    const Case cases[] = {
        {R"({"a":1,"b":[true,false,null],"c":{"x":"y"}})", true},
        {R"([])", true},
        {R"({})", true},
        {R"("plain")", true},
        {R"(-12)", true},
        {R"({"big":18446744073709551615,"neg":-9223372036854775808})", true},
        {R"({"d":1.5,"e":1e+20,"f":-0.0,"g":4.359999999999999,"h":1.5e-07})", true},
        {"{\"s\":\"\\\"\\\\\\b\\f\\n\\r\\t\\u0001\\u001f\"}", true},
        {"{\"\xC3\xA9\":\"\xE2\x82\xAC\xF0\x9F\x98\x80\x7f\"}", true},
        {R"({"A":1,"B":2,"a":3})", true},
        {R"({"a":1,"ab":2,"b":3})", true},
        // doubles as the writer spells them: the shortest digits, its layout
        {R"([1.0,0.0,-0.0,100000.0,100000000000000.0,0.1,4.26,212.5,45.464211,0.0001,0.05])", true},
        {R"([1e+15,1e-05,2.5e+20,1e+300,-1.5e-300,0.30000000000000004,4.359999999999999])", true},
        {R"([0.125,3.14159,1.7976931348623157e+308,5e-324,123456789012345.6])", true},
        // not the writer's form: the parser decides
        {R"({"b":1,"a":2})", false},         // members out of order
        {R"({"a":1,"a":2})", false},         // a member twice
        {R"({"ab":1,"a":2})", false},        // a longer name first
        {R"({ "a":1})", false},              // white space
        {"[1,\n2]", false},
        {R"("\/")", false},                  // an escape the writer never writes
        {R"("\u00e9")", false},
        {R"("\u0009")", false},
        {R"("\u001F")", false},
        {R"("\ud83d\ude00")", false},
        {R"({"k\"":1})", false},             // an escaped member name
        {R"(-0)", false},
        {R"(012)", false},
        {R"(1.)", false},
        {R"(1e400)", false},
        {R"(1E+20)", false},
        {R"(1e20)", false},
        {R"(1e+5)", false},
        {R"(1.50)", false},                  // a trailing zero
        {R"(1.00)", false},
        {R"(1e+05)", false},                 // written 100000.0
        {R"(1000000000000000.0)", false},    // written 1e+15
        {R"(0.00001)", false},               // written 1e-05
        {R"(1e-5)", false},
        {R"(0.1e+01)", false},
        {R"(1.5e+2)", false},
        {R"(0.3000000000000000444)", false}, // more digits than it needs
        {R"(4.3599999999999990)", false},
        {R"(25.90808)", false},              // written 25.908080000000002
        {R"(66090.383511)", false},          // written 66090.38351100001
        {R"(2.50e+20)", false},
        {R"(9007199254740993.0)", false},
        {R"(1.7976931348623159e+308)", false},  // beyond the largest double
        {R"(+1)", false},
        {R"(.5)", false},
        {R"(123456789012345678901)", false},
        {R"(18446744073709551616)", false},
        {R"(-9223372036854775809)", false},
        {R"({"key": "e2",)", false},         // damaged
        {R"({"a":1}x)", false},
        {R"({"a":1)", false},
        {R"([1,])", false},
        {R"(tru)", false},
        {"", false},
        {"\"\xC3\x28\"", false},             // invalid UTF-8
        {"\"\xC0\xAF\"", false},             // over-long
        {"\"\xED\xA0\x80\"", false},         // a surrogate
        {"\"\xF4\x90\x80\x80\"", false},     // beyond U+10FFFF
        {"\"a\x01\"", false},                // a raw control character
        {"\xEF\xBB\xBF{}", false},           // a byte order mark
    };
    for (const auto& k : cases) {
        EXPECT_EQ(is_compact_document(k.text), k.vouched) << k.text;
        // What the check vouches for is exactly what the writer writes.
        if (is_compact_document(k.text)) {
            EXPECT_EQ(parsed_answer(json::parse(k.text)), k.text);
        }
    }
    // Nesting up to the check's depth is vouched for; deeper goes the long way.
    for (const auto& [depth, vouched] : {std::pair{256, true}, std::pair{257, false}}) {
        const auto n = static_cast<std::size_t>(depth);
        EXPECT_EQ(is_compact_document(std::string(n, '[') + std::string(n, ']')), vouched) << depth;
        std::string objects;
        for (int i = 0; i < depth; ++i) objects += R"({"k":)";
        objects += "1" + std::string(n, '}');
        EXPECT_EQ(is_compact_document(objects), vouched) << depth;
    }
}

// A random document: members in any order, numbers of every kind, texts
// with escapes and other scripts, nesting.
json random_document(std::mt19937_64& rng, int depth = 0) {
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<std::uint64_t>(n)); };
    switch (depth > 4 ? pick(6) : pick(8)) {
        case 0: return nullptr;
        case 1: return pick(2) == 0;
        case 2: {
            const int which = pick(3);
            if (which == 0) return static_cast<std::int64_t>(rng());
            if (which == 1) return rng();
            return pick(2001) - 1000;
        }
        case 3: {
            const int which = pick(5);
            if (which == 0) {
                double d = std::bit_cast<double>(rng());
                return std::isfinite(d) ? d : 0.5;
            }
            if (which == 1) return (pick(2000001) - 1000000) / 100.0;
            if (which == 2) return (pick(2000001) - 1000000) / 1e6;
            if (which == 3) return std::ldexp(static_cast<double>(pick(1 << 20)), pick(200) - 100);
            return static_cast<double>(pick(100000));
        }
        case 4:
        case 5: {
            static const std::vector<std::string> pieces = {"a", "Z", " ", "\"", "\\", "/", "\n", "\t", "\x01", "\x1f",
                                                            "\x7f", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "10", "9"};
            std::string t;
            for (int i = pick(6); i > 0; --i) t += pieces[static_cast<std::size_t>(pick(static_cast<int>(pieces.size())))];
            return t;
        }
        case 6: {
            json a = json::array();
            for (int i = pick(4); i > 0; --i) a.push_back(random_document(rng, depth + 1));
            return a;
        }
        default: {
            json o = json::object();
            static const char* const names[] = {"", "a", "ab", "b", "Z", "10", "9", "key", "\xc3\xa9", "\xf0\x9f\x98\x80"};
            for (int i = pick(5); i > 0; --i) o[names[pick(10)]] = random_document(rng, depth + 1);
            return o;
        }
    }
}

TEST(StoredText, WhatTheWriterWritesIsVouchedForAndNothingElse) {
    // Seeded: every document the writer writes is vouched for; of the texts
    // one byte away from them, those vouched for are exactly what the writer
    // writes for what they parse to.
    std::mt19937_64 rng(20240517);
    const std::string bytes = R"(0123456789.e+-E"\/{}[],: atfnu)";
    int mutated_vouched = 0;
    for (int n = 0; n < 3000; ++n) {
        const std::string text = random_document(rng).dump();
        ASSERT_TRUE(is_compact_document(text)) << text;
        for (int m = 0; m < 4; ++m) {
            std::string changed = text;
            const std::size_t at = rng() % changed.size();
            const char b = bytes[rng() % bytes.size()];
            switch (rng() % 3) {
                case 0: changed[at] = b; break;
                case 1: changed.insert(at, 1, b); break;
                default: changed.erase(at, 1); break;
            }
            if (!is_compact_document(changed)) continue;
            ++mutated_vouched;
            json parsed;
            ASSERT_NO_THROW(parsed = json::parse(changed)) << changed;
            ASSERT_EQ(parsed_answer(parsed), changed) << text;
        }
    }
    EXPECT_GT(mutated_vouched, 100);
}

TEST(StoredText, TheTableOfKnownTextsHoldsAtMostItsCapacity) {
    store::KnownTexts known(64);
    EXPECT_EQ(known.capacity(), 64u);
    std::mt19937_64 rng(7);
    std::vector<store::TextHash> added;
    for (int i = 0; i < 10000; ++i) {
        const store::TextHash h{rng() | 1, rng()};
        known.add(h);
        added.push_back(h);
        ASSERT_TRUE(known.contains(h));
        ASSERT_LE(known.size(), known.capacity());
    }
    EXPECT_EQ(known.size(), known.capacity());
    int still = 0;
    for (std::size_t i = 0; i < 1000; ++i) still += known.contains(added[i]);
    EXPECT_EQ(still, 0);  // the oldest were pushed out
    // The same text, the same hash; any other text, another.
    EXPECT_EQ(store::text_hash(R"({"a":1})"), store::text_hash(R"({"a":1})"));
    EXPECT_NE(store::text_hash(R"({"a":1})"), store::text_hash(R"({"a":2})"));
    EXPECT_NE(store::text_hash(""), store::text_hash(std::string(1, '\0')));
}

TEST(StoredText, TextsNotVouchedForTakeTheLongWay) {
    for (const char* text : {R"({"b":1,"a":[1, 2]})", R"("\u00e9\/")", R"({"a":1,"a":2})", R"({"x":-0})", "1E5", "-9999999999999999999"}) {
        std::string out;
        ASSERT_TRUE(store::append_document(out, text)) << text;
        EXPECT_EQ(out, parsed_answer(json::parse(text))) << text;
    }
    std::string out = "[";
    auto bad = store::append_document(out, R"({"key": "e2",)");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().kind, store::StoreErrorKind::Corrupt);
    EXPECT_EQ(out, "[");
}

class StoredTextAnswers : public ::testing::Test {
protected:
    TempDir dir;
    AppHandle app = app_with_db_at(dir / "studio.db");
    RawDb raw{dir / "studio.db"};

    void SetUp() override { ASSERT_NE(db_of(app).conn, nullptr) << db_of(app).reason.value_or(""); }

    std::string text(std::string_view name, const json& args) {
        auto out = call(app, name, args);
        EXPECT_TRUE(out.ok) << name << " -> " << out.dump();
        return out.dump();
    }
    // Every stored text that `sql` selects, parsed.
    json stored(const std::string& sql) {
        json out = json::array();
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(raw.get(), sql.c_str(), -1, &st, nullptr), SQLITE_OK);
        while (sqlite3_step(st) == SQLITE_ROW) out.push_back(json::parse(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))));
        sqlite3_finalize(st);
        return out;
    }
};

TEST_F(StoredTextAnswers, AnswersAreWhatParsingTheStoredDocumentsGives) {
    // Documents as the page writes them: members in its own order, numbers of
    // every kind, texts that need escapes, other scripts, nesting.
    const char* docs[] = {
        R"({"vaultId":"v","key":"e1","z":1,"a":{"y":[1,2.5,-3,1e+300,-0.0,0.1],"b":null},"kind":"cardio"})",
        R"({"key":"e2","vaultId":"v","t":"tab\tquote\"back\\slash/ctl\u0001\u007f","u":"é€😀","n":18446744073709551615})",
        R"({"key":"e3","vaultId":"v","samples":[{"t":0,"hr":120,"pace":4.25,"alt":212.5},{"t":1,"hr":121,"pace":4.359999999999999,"alt":211.5}]})",
        R"({"key":"e4","vaultId":"w","empty":{},"list":[],"deep":[[[{"k":[{}]}]]],"big":-9223372036854775808,"f":1.5e-07})",
        R"({"key":"e5","vaultId":"v","Z":"upper","é":1,"a":2,"10":3,"9":4})",
    };
    for (const char* d : docs) ASSERT_TRUE(call(app, "db_put", {{"store", "entries"}, {"doc", json::parse(d)}}).ok) << d;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(call(app, "db_add", {{"store", "imports"}, {"doc", {{"vaultId", "v"}, {"n", i * 0.5}}}}).ok);

    for (const char* k : {"e1", "e2", "e3", "e4", "e5"})
        EXPECT_EQ(text("db_get", {{"store", "entries"}, {"key", k}}),
                  parsed_answer(stored(std::string("SELECT doc FROM entries WHERE key = '") + k + "'")[0]))
            << k;
    EXPECT_EQ(text("db_get", {{"store", "entries"}, {"key", "nope"}}), "null");
    EXPECT_EQ(text("db_get_all", {{"store", "entries"}}), parsed_answer(stored("SELECT doc FROM entries ORDER BY key")));
    EXPECT_EQ(text("db_get_all", {{"store", "imports"}}), parsed_answer(stored("SELECT doc FROM imports ORDER BY id")));
    EXPECT_EQ(text("db_get_all", {{"store", "athletes"}}), "[]");
    EXPECT_EQ(text("db_get_all_from_index", {{"store", "entries"}, {"index", "byVault"}, {"query", {"v"}}}),
              parsed_answer(stored("SELECT doc FROM entries WHERE vault_id = 'v' ORDER BY vault_id, key")));
    EXPECT_EQ(text("db_get_all_from_index", {{"store", "entries"}, {"index", "byVault"}, {"query", {"none"}}}), "[]");
}

TEST_F(StoredTextAnswers, StoredTextsInAnotherFormAnswerAsBefore) {
    ASSERT_TRUE(call(app, "db_put", {{"store", "entries"}, {"doc", {{"key", "e1"}, {"vaultId", "v"}}}}).ok);
    ASSERT_TRUE(call(app, "db_put", {{"store", "entries"}, {"doc", {{"key", "e2"}, {"vaultId", "v"}}}}).ok);
    // written by something other than the store: white space, order, escapes
    ASSERT_EQ(raw.exec(R"(UPDATE entries SET doc = '{ "vaultId": "v", "key": "e2", "s": "\u00e9\/", "n": 1E2 }' WHERE key = 'e2';)"), "");
    const json expected = stored("SELECT doc FROM entries ORDER BY key");
    EXPECT_EQ(text("db_get_all", {{"store", "entries"}}), parsed_answer(expected));
    EXPECT_EQ(text("db_get", {{"store", "entries"}, {"key", "e2"}}), parsed_answer(expected[1]));
    EXPECT_EQ(text("db_get", {{"store", "entries"}, {"key", "e2"}}), R"({"key":"e2","n":100.0,"s":"é/","vaultId":"v"})");
}

TEST_F(StoredTextAnswers, EveryKindOfStoredTextAnswersAlikeOnTheFirstReadAndLater) {
    // Stored texts as they may be found in the file: the writer's own, other
    // forms of the same documents, odd number forms, deep nesting, damage.
    struct Case {
        const char* name;
        std::string text;
    };
    const auto nested = [](std::size_t depth) {
        return R"({"key":"k","v":)" + std::string(depth, '[') + std::string(depth, ']') + R"(,"vaultId":"v"})";
    };
    const Case cases[] = {
        {"compact", R"({"a":[1,2.5,-3,1e+300,-0.0,0.1],"key":"k","vaultId":"v"})"},
        {"escapes", "{\"key\":\"k\",\"t\":\"tab\\tq\\\"\\u0001\x7f\xc3\xa9\",\"vaultId\":\"v\"}"},
        {"white space", R"({ "key": "k", "vaultId": "v" })"},
        {"members out of order", R"({"vaultId":"v","key":"k"})"},
        {"a member twice", R"({"key":"k","n":1,"n":2,"vaultId":"v"})"},
        {"trailing zeros", R"({"key":"k","n":[1.50,2.00,0.10],"vaultId":"v"})"},
        {"exponents", R"({"key":"k","n":[1e+05,1E2,1e5,2.5e+2,1e-7,1e400],"vaultId":"v"})"},
        {"long digits", R"({"key":"k","n":[0.3000000000000000444,4.3599999999999990,123456789012345678901],"vaultId":"v"})"},
        {"digits the writer spells longer", R"({"key":"k","n":[25.90808,445.8260109],"vaultId":"v"})"},
        {"negative zero integer", R"({"key":"k","n":-0,"vaultId":"v"})"},
        {"integer limits",
         R"({"key":"k","n":[18446744073709551615,18446744073709551616,-9223372036854775808,-9223372036854775809],"vaultId":"v"})"},
        {"other escapes", R"({"key":"k","s":"\u00e9\/\ud83d\ude00\u001F","vaultId":"v"})"},
        {"nested to the check's depth", nested(255)},
        {"nested beyond it", nested(2000)},
        {"damaged", R"({"key": "k",)"},
        {"not JSON", "nope"},
        {"invalid UTF-8", "{\"key\":\"k\",\"s\":\"\xc3\x28\",\"vaultId\":\"v\"}"},
    };
    ASSERT_TRUE(call(app, "db_put", {{"store", "entries"}, {"doc", {{"key", "k"}, {"vaultId", "v"}}}}).ok);
    sqlite3_stmt* update = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw.get(), "UPDATE entries SET doc = ?1 WHERE key = 'k'", -1, &update, nullptr), SQLITE_OK);
    for (const auto& k : cases) {
        sqlite3_bind_text(update, 1, k.text.data(), static_cast<int>(k.text.size()), SQLITE_STATIC);
        ASSERT_EQ(sqlite3_step(update), SQLITE_DONE) << k.name;
        sqlite3_reset(update);
        std::optional<std::string> expected;  // nothing: corrupt
        try {
            expected = parsed_answer(json::parse(k.text));
        } catch (const json::exception&) {
        }
        for (int read = 0; read < 2; ++read) {
            const auto one = call(app, "db_get", {{"store", "entries"}, {"key", "k"}});
            const auto all = call(app, "db_get_all", {{"store", "entries"}});
            const auto index = call(app, "db_get_all_from_index", {{"store", "entries"}, {"index", "byVault"}, {"query", {"v"}}});
            if (!expected) {
                for (const auto* o : {&one, &all, &index}) EXPECT_EQ(error_of(*o).code, "db/corrupt") << k.name;
                continue;
            }
            ASSERT_TRUE(one.ok && all.ok && index.ok) << k.name;
            EXPECT_EQ(one.dump(), *expected) << k.name << ", read " << read;
            EXPECT_EQ(all.dump(), "[" + *expected + "]") << k.name << ", read " << read;
            EXPECT_EQ(index.dump(), "[" + *expected + "]") << k.name << ", read " << read;
        }
    }
    sqlite3_finalize(update);
}

TEST_F(StoredTextAnswers, TextsChangedInTheFileAfterTheyWereReadAreCheckedAgain) {
    const json e1 = {{"key", "e1"}, {"n", 1.5}, {"vaultId", "v"}}, e2 = {{"key", "e2"}, {"n", 2.5}, {"vaultId", "v"}};
    for (const json& d : {e1, e2}) ASSERT_TRUE(call(app, "db_put", {{"store", "entries"}, {"doc", d}}).ok);
    const std::string both = "[" + e1.dump() + "," + e2.dump() + "]";
    EXPECT_EQ(text("db_get_all", {{"store", "entries"}}), both);  // both texts are now known as checked
    EXPECT_EQ(text("db_get_all", {{"store", "entries"}}), both);

    // Another connection writes e2 anew: each new text is checked when read.
    struct Change {
        const char* text;
        const char* answer;  // null: corrupt
    };
    const Change changes[] = {
        {R"({"key":"e2","n":2.50,"vaultId":"v"})", R"({"key":"e2","n":2.5,"vaultId":"v"})"},
        {R"({"key":"e2","n":2.5,"vaultId":"v"} )", R"({"key":"e2","n":2.5,"vaultId":"v"})"},
        {R"({"key":"e2","n":2.5,"vaultId":"v")", nullptr},
        {R"({"key":"e2","n":3.5,"vaultId":"v"})", R"({"key":"e2","n":3.5,"vaultId":"v"})"},
        {R"({"vaultId":"v","n":3.5,"key":"e2"})", R"({"key":"e2","n":3.5,"vaultId":"v"})"},
    };
    for (const auto& c : changes) {
        RawDb other{dir / "studio.db"};
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(other.get(), "UPDATE entries SET doc = ?1 WHERE key = 'e2'", -1, &st, nullptr), SQLITE_OK);
        sqlite3_bind_text(st, 1, c.text, -1, SQLITE_STATIC);
        ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
        sqlite3_finalize(st);
        for (int read = 0; read < 2; ++read) {
            const auto one = call(app, "db_get", {{"store", "entries"}, {"key", "e2"}});
            const auto index = call(app, "db_get_all_from_index", {{"store", "entries"}, {"index", "byVault"}, {"query", {"v"}}});
            if (!c.answer) {
                EXPECT_EQ(error_of(one).code, "db/corrupt") << c.text;
                EXPECT_EQ(error_of(index).code, "db/corrupt") << c.text;
                continue;
            }
            EXPECT_EQ(one.dump(), c.answer) << c.text;
            EXPECT_EQ(index.dump(), "[" + e1.dump() + "," + c.answer + "]") << c.text;
        }
    }
    // Written back as it was, it answers as it did.
    ASSERT_TRUE(call(app, "db_put", {{"store", "entries"}, {"doc", e2}}).ok);
    EXPECT_EQ(text("db_get_all", {{"store", "entries"}}), both);
}

TEST_F(StoredTextAnswers, LongAnswersMixingFormsAnswerAsParsingEveryText) {
    // More rows than are looked up at once, some stored in another form (one
    // longer, one shorter than the writer's), then one damaged.
    sqlite3_stmt* put = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw.get(), "INSERT INTO entries (key, vault_id, doc) VALUES (?1, 'v', ?2)", -1, &put, nullptr),
              SQLITE_OK);
    for (int i = 0; i < 150; ++i) {
        char key[8];
        std::snprintf(key, sizeof key, "e%03d", i);
        const json doc = {{"key", key}, {"n", i * 0.25}, {"s", std::string(static_cast<std::size_t>(i % 40), 'x')}, {"vaultId", "v"}};
        std::string text = doc.dump();
        if (i % 7 == 3) text = doc.dump(2);                                              // longer
        if (i % 11 == 5) text = R"({"key":")" + std::string(key) + R"(","vaultId":"v","n":1E0})";  // shorter
        sqlite3_bind_text(put, 1, key, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(put, 2, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(put), SQLITE_DONE);
        sqlite3_reset(put);
    }
    sqlite3_finalize(put);
    const std::string expected = parsed_answer(stored("SELECT doc FROM entries ORDER BY key"));
    for (int read = 0; read < 2; ++read) {
        EXPECT_EQ(text("db_get_all", {{"store", "entries"}}), expected) << read;
        EXPECT_EQ(text("db_get_all_from_index", {{"store", "entries"}, {"index", "byVault"}, {"query", {"v"}}}), expected) << read;
    }
    ASSERT_EQ(raw.exec(R"(UPDATE entries SET doc = '{"key":"e100",' WHERE key = 'e100';)"), "");
    EXPECT_EQ(error_of(call(app, "db_get_all", {{"store", "entries"}})).code, "db/corrupt");
    EXPECT_EQ(error_of(call(app, "db_get_all_from_index", {{"store", "entries"}, {"index", "byVault"}, {"query", {"v"}}})).code,
              "db/corrupt");
}

}  // namespace
}  // namespace vt::test
