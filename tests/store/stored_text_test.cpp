// Store answers made of the stored texts: the check that vouches for a
// stored text, the long way for the texts it does not vouch for, and the
// answers of db_get, db_get_all and db_get_all_from_index on a real file,
// byte for byte what parsing every stored document and writing the answer
// out gives.
#include <gtest/gtest.h>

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
    for (const auto& k : cases) EXPECT_EQ(is_compact_document(k.text), k.vouched) << k.text;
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

}  // namespace
}  // namespace vt::test
