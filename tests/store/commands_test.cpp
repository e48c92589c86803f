// The nine store commands through the command table, over a real database
// file: keys, documents, indexes, batches, order and the store's errors.
#include <gtest/gtest.h>

#include "store/store_test_util.h"
#include "support/store_support.h"
#include "wire/json_repeats.h"

namespace vt::test {
namespace {

using nlohmann::json;

// Runs store commands against a database file in a temporary directory and checks both the answers
// and the rows they leave behind. The fixture holds two connections to that file: app, which the
// commands go through, and raw, which reads columns directly or damages a row on purpose. Tests
// send a command through ok or err, depending on the outcome they expect, and get back the decoded
// value or error to compare. GoogleTest builds a new fixture for each test, so row counts and
// import ids start afresh. The last test calls the command runner directly, because it must pass
// on the repeated members found while parsing.
class StoreCommands : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse: dir must exist before app and raw
    // take a path from it, and both connections go before dir does.
    TempDir dir;
    AppHandle app = app_with_db_at(dir / "studio.db");
    RawDb raw{dir / "studio.db"};

    // A fatal failure here makes GoogleTest skip the test body, so no test runs without a
    // connection; the recorded reason is printed instead.
    void SetUp() override { ASSERT_NE(db_of(app).conn, nullptr) << db_of(app).reason.value_or(""); }

    // Uses EXPECT, since ASSERT needs a void function. After an unexpected failure the test goes
    // on with whatever value_of returns, so a later comparison may fail as well.
    json ok(std::string_view name, const json& args) {
        auto out = call(app, name, args);
        EXPECT_TRUE(out.ok) << name << " " << args.dump() << " -> " << out.dump();
        return value_of(out);
    }
    // The mirror of ok: an unexpected success is recorded with the arguments and the answer, then
    // the result is still decoded as an error.
    CallError err(std::string_view name, const json& args) {
        auto out = call(app, name, args);
        EXPECT_FALSE(out.ok) << name << " " << args.dump() << " -> " << out.dump();
        return error_of(out);
    }
    // The answer is dropped, but a refused put still fails the test through ok.
    void put(const char* store, const json& doc) { ok("db_put", {{"store", store}, {"doc", doc}}); }
};

// Lookup works both ways: integer 5 finds the text key "5" in athletes, and text "5" finds the
// integer id 5 in imports.
TEST_F(StoreCommands, KeysMatchAcrossIntegerAndText) {
    put("athletes", {{"vaultId", "5"}, {"n", 1}});
    EXPECT_EQ(ok("db_get", {{"store", "athletes"}, {"key", 5}}), json({{"n", 1}, {"vaultId", "5"}}));
    EXPECT_EQ(ok("db_add", {{"store", "imports"}, {"doc", {{"vaultId", "v"}}}}), 1);
    // One add above and four here give ids 1 to 5, so the key looked up next is the newest row.
    for (int i = 0; i < 4; ++i) ok("db_add", {{"store", "imports"}, {"doc", {{"vaultId", "v"}}}});
    EXPECT_EQ(ok("db_get", {{"store", "imports"}, {"key", "5"}}), json({{"id", 5}, {"vaultId", "v"}}));
    // Text that is no number cannot match an integer id; it counts as absent, not as an error.
    EXPECT_EQ(ok("db_get", {{"store", "imports"}, {"key", "abc"}}), nullptr);
}

// The number survives in the document and in the answer of db_add, while the key column holds
// text. A key listing reads the column, so it gives "7" and not 7.
TEST_F(StoreCommands, NumericKeyIsStoredAsTextAndTheDocumentKeepsTheNumber) {
    EXPECT_EQ(ok("db_add", {{"store", "entries"}, {"doc", {{"key", 7}, {"vaultId", "v"}}}}), 7);
    EXPECT_EQ(raw.rows("SELECT typeof(key), key, doc FROM entries"),
              (std::vector<std::vector<std::string>>{{"text", "7", R"({"key":7,"vaultId":"v"})"}}));
    EXPECT_EQ(ok("db_get_all_keys_from_index", {{"store", "entries"}, {"index", "byVault"}, {"query", {"v"}}}),
              json::array({"7"}));
    EXPECT_EQ(ok("db_get", {{"store", "entries"}, {"key", "7"}}), json({{"key", 7}, {"vaultId", "v"}}));
}

// Deleting a missing key gives the same null as a delete that removed something, so callers can't
// tell the two apart from the answer.
TEST_F(StoreCommands, AbsentKeysAnswerNull) {
    EXPECT_EQ(ok("db_get", {{"store", "meta"}, {"key", "nope"}}), nullptr);
    EXPECT_EQ(ok("db_delete", {{"store", "meta"}, {"key", "nope"}}), nullptr);
    EXPECT_EQ(ok("db_get_all", {{"store", "meta"}}), json::array());
}

TEST_F(StoreCommands, DocumentsWithoutAUsableKeyAreRefused) {
    // Usable keys are strings and integers that fit a signed 64-bit value. The last entry is 2^64
    // - 1, above the maximum of 2^63 - 1.
    const json bad_keys[] = {1.5, true, nullptr, json::array({1}), json::object(), 18446744073709551615ull};
    for (const auto& k : bad_keys) {
        SCOPED_TRACE(k.dump());
        for (const char* cmd : {"db_put", "db_add"}) {
            auto e = err(cmd, {{"store", "entries"}, {"doc", {{"key", k}}}});
            EXPECT_EQ(e.code, "db/missing-key");
            EXPECT_EQ(e.message, "documento senza la proprieta' chiave \u00ABkey\u00BB");
        }
    }
    // A document that is not an object has no members, so it gets the same error as an object
    // lacking the key. The message names the key property of the store, here vaultId.
    for (const json& doc : {json({{"name", "x"}}), json::array({1, 2}), json("text"), json(nullptr)}) {
        auto e = err("db_put", {{"store", "athletes"}, {"doc", doc}});
        EXPECT_EQ(e.code, "db/missing-key");
        EXPECT_EQ(e.message, "documento senza la proprieta' chiave \u00ABvaultId\u00BB");
    }
    // raw.one returns text, so the two counts are joined and not added: "0" and "0" make "00".
    EXPECT_EQ(raw.one("SELECT count(*) FROM entries") + raw.one("SELECT count(*) FROM athletes"), "00");
}

// The store chooses the id in imports: the 99 in the document is overwritten by 1, both in the row
// and in the stored document.
TEST_F(StoreCommands, ImportsGetAFreshIdWrittenBack) {
    EXPECT_EQ(ok("db_add", {{"store", "imports"}, {"doc", {{"id", 99}, {"vaultId", "v"}, {"file", "a.fit"}}}}), 1);
    EXPECT_EQ(ok("db_get", {{"store", "imports"}, {"key", 1}}), json({{"file", "a.fit"}, {"id", 1}, {"vaultId", "v"}}));
    EXPECT_EQ(raw.one("SELECT count(*) FROM imports WHERE id = 99"), "0");
    // Since imports takes no key from the document, even an array is accepted. It has no member to
    // hold the id, so it comes back unchanged.
    EXPECT_EQ(ok("db_add", {{"store", "imports"}, {"doc", json::array({"not", "an", "object"})}}), 2);
    EXPECT_EQ(ok("db_get", {{"store", "imports"}, {"key", 2}}), json::array({"not", "an", "object"}));
    // Ids are never reused, even after the newest row goes.
    ok("db_delete", {{"store", "imports"}, {"key", 2}});
    // Row 2 was the newest and is gone, yet the next id is 3. Taking the highest remaining id plus
    // one would give 2 again.
    EXPECT_EQ(ok("db_add", {{"store", "imports"}, {"doc", {{"vaultId", "v"}}}}), 3);
    EXPECT_EQ(ok("db_get_all_keys_from_index", {{"store", "imports"}, {"index", "byVault"}, {"query", {"v"}}}),
              json::array({1, 3}));
}

// The refused add must leave v at 1; the put then changes both the document and the indexed
// vaultId from "a" to "b".
TEST_F(StoreCommands, AddNeverOverwritesPutReplaces) {
    ok("db_add", {{"store", "entries"}, {"doc", {{"key", "k"}, {"vaultId", "a"}, {"v", 1}}}});
    auto e = err("db_add", {{"store", "entries"}, {"doc", {{"key", "k"}, {"v", 2}}}});
    EXPECT_EQ(e.code, "db/constraint");
    EXPECT_EQ(e.message, "chiave gia' presente: add non sovrascrive");
    EXPECT_EQ(ok("db_get", {{"store", "entries"}, {"key", "k"}}), json({{"key", "k"}, {"v", 1}, {"vaultId", "a"}}));
    // Put answers null, unlike db_add, which answers the key.
    EXPECT_EQ(ok("db_put", {{"store", "entries"}, {"doc", {{"key", "k"}, {"vaultId", "b"}, {"v", 3}}}}), nullptr);
    EXPECT_EQ(ok("db_get", {{"store", "entries"}, {"key", "k"}}), json({{"key", "k"}, {"v", 3}, {"vaultId", "b"}}));
    // The index columns were replaced with the row.
    EXPECT_EQ(ok("db_get_all_keys_from_index", {{"store", "entries"}, {"index", "byVault"}, {"query", {"a"}}}), json::array());
    EXPECT_EQ(ok("db_get_all_keys_from_index", {{"store", "entries"}, {"index", "byVault"}, {"query", {"b"}}}), json::array({"k"}));
}

// Strings, numbers and booleans are indexed as text; null, arrays and objects become SQL NULL, so
// the document is stored but no index query finds it.
TEST_F(StoreCommands, IndexColumnValues) {
    struct Case {
        json value;           // the document's vaultId
        std::string type;     // typeof(vault_id)
        std::string stored;   // vault_id as text
        json query;           // a query that finds it, or null when none may
    };
    // The values must differ as text, because each query below expects exactly one key. Here 7 is
    // queried as a number and -3 as text, so both forms of a query are covered.
    const Case cases[] = {
        {"v", "text", "v", "v"},
        {7, "text", "7", 7},
        {-3, "text", "-3", "-3"},
        {1.5, "text", "1.5", "1.5"},
        {true, "text", "true", "true"},
        {false, "text", "false", "false"},
        {nullptr, "null", "NULL", nullptr},
        {json::array({"v"}), "null", "NULL", nullptr},
        {json::object({{"v", 1}}), "null", "NULL", nullptr},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.dump());
        const std::string key = "e" + std::to_string(n++);
        put("entries", {{"key", key}, {"vaultId", c.value}});
        EXPECT_EQ(raw.rows("SELECT typeof(vault_id), coalesce(vault_id, 'NULL') FROM entries WHERE key = '" + key + "'"),
                  (std::vector<std::vector<std::string>>{{c.type, c.stored}}));
        // Null is not a valid query value, so rows with a NULL column are checked only through
        // raw.
        if (!c.query.is_null()) {
            // The inner braces make a one-element JSON array, the form a query takes for an index
            // on one column.
            EXPECT_EQ(ok("db_get_all_keys_from_index", {{"store", "entries"}, {"index", "byVault"}, {"query", {c.query}}}),
                      json::array({key}));
        }
    }
    // A missing vaultId ends up the same as an explicit null.
    put("entries", {{"key", "absent"}});
    EXPECT_EQ(raw.one("SELECT coalesce(vault_id, 'NULL') FROM entries WHERE key = 'absent'"), "NULL");
}

TEST_F(StoreCommands, IndexQueriesNeedOneValuePerColumn) {
    // s2 goes in before s1, so the expected order s1, s2 shows sorting by key and not by
    // insertion. s3 differs only in session and s4 only in vault, so each drops out through a
    // different column.
    put("setLogs", {{"key", "s2"}, {"vaultId", "v"}, {"sessionId", "x"}});
    put("setLogs", {{"key", "s1"}, {"vaultId", "v"}, {"sessionId", "x"}});
    put("setLogs", {{"key", "s3"}, {"vaultId", "v"}, {"sessionId", "y"}});
    put("setLogs", {{"key", "s4"}, {"vaultId", "w"}, {"sessionId", "x"}});
    // byVaultSession covers two columns, so one, three or no values are all refused. A single
    // value does not act as a prefix search.
    for (const json& q : {json::array({"v"}), json::array({"v", "x", "z"}), json::array()}) {
        for (const char* cmd : {"db_get_all_from_index", "db_get_all_keys_from_index"}) {
            auto e = err(cmd, {{"store", "setLogs"}, {"index", "byVaultSession"}, {"query", q}});
            EXPECT_EQ(e.code, "db/io") << q.dump();
            // Only the fixed start of the message is compared; the detail after it is left open.
            EXPECT_TRUE(e.message.starts_with("errore di accesso al file: ")) << e.message;
        }
    }
    EXPECT_EQ(ok("db_get_all_keys_from_index", {{"store", "setLogs"}, {"index", "byVaultSession"}, {"query", {"v", "x"}}}),
              json::array({"s1", "s2"}));
    auto docs = ok("db_get_all_from_index", {{"store", "setLogs"}, {"index", "byVaultSession"}, {"query", {"v", "x"}}});
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_EQ(docs[0]["key"], "s1");
    EXPECT_EQ(docs[1]["key"], "s2");
}

// Names must match a known store or index exactly, including case and trailing spaces, and the
// refused name is repeated unchanged in the message.
TEST_F(StoreCommands, UnknownNamesNeverReachSql) {
    // The double quote would end a quoted SQL identifier if the name were pasted into a statement.
    const std::string hostile = "athletes\"; DROP TABLE athletes; --";
    put("athletes", {{"vaultId", "v"}});
    struct Case {
        std::string cmd;
        json args;
        std::string code, message;
    };
    // The store is resolved before the index, so an unknown store with a valid index name reports
    // the store. Index names belong to a store: byVaultSession works on setLogs but is unknown on
    // entries, and byVault is unknown on athletes.
    const Case cases[] = {
        {"db_get", {{"store", "Athletes"}, {"key", "v"}}, "db/unknown-store", "store sconosciuto: Athletes"},
        {"db_get_all", {{"store", hostile}}, "db/unknown-store", "store sconosciuto: " + hostile},
        {"db_put", {{"store", hostile}, {"doc", {{"vaultId", "x"}}}}, "db/unknown-store", "store sconosciuto: " + hostile},
        {"db_add", {{"store", "athletes "}, {"doc", {{"vaultId", "x"}}}}, "db/unknown-store", "store sconosciuto: athletes "},
        {"db_delete", {{"store", hostile}, {"key", "v"}}, "db/unknown-store", "store sconosciuto: " + hostile},
        {"db_tx", {{"store", hostile}, {"ops", json::array({{{"op", "delete"}, {"key", "v"}}})}}, "db/unknown-store",
         "store sconosciuto: " + hostile},
        {"db_get_all_from_index", {{"store", "entries"}, {"index", "byVaultSession"}, {"query", {"v"}}}, "db/unknown-index",
         "indice sconosciuto: byVaultSession"},
        {"db_get_all_keys_from_index", {{"store", "entries"}, {"index", "byVault\" OR 1=1 --"}, {"query", {"v"}}},
         "db/unknown-index", "indice sconosciuto: byVault\" OR 1=1 --"},
        {"db_get_all_from_index", {{"store", hostile}, {"index", "byVault"}, {"query", {"v"}}}, "db/unknown-store",
         "store sconosciuto: " + hostile},
        {"db_get_all_from_index", {{"store", "athletes"}, {"index", "byVault"}, {"query", {"v"}}}, "db/unknown-index",
         "indice sconosciuto: byVault"},
    };
    for (const auto& c : cases) {
        auto e = err(c.cmd, c.args);
        EXPECT_EQ(e.code, c.code) << c.cmd;
        EXPECT_EQ(e.message, c.message) << c.cmd;
    }
    // sqlite_sequence is the table SQLite keeps for AUTOINCREMENT, so it is left out of the ten.
    // Adding a store table means changing this number.
    EXPECT_EQ(raw.one("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name <> 'sqlite_sequence'"), "10");
    EXPECT_EQ(ok("db_get", {{"store", "athletes"}, {"key", "v"}}), json({{"vaultId", "v"}}));
}

TEST_F(StoreCommands, DocumentsAreStoredSortedAndCompact) {
    // 9007199254740993 is 2^53 + 1, which a double would round, and 18446744073709551615 is the
    // largest unsigned 64-bit value. Both must survive digit for digit. The escaped member name
    // must be stored as plain UTF-8.
    const json doc = json::parse(R"({"vaultId":"v","b":{"z":1,"a":[{"y":true,"x":null}]},"a":1.5,"big":9007199254740993,
                                     "neg":-12,"u":18446744073709551615,"\u00e9":"é","Z":"upper"})");
    put("athletes", doc);
    // Members sort by bytes: "Z" (0x5A) comes before "a" (0x61), and "é" (first byte 0xC3) comes
    // last. The nested object is sorted too, while array order is kept.
    EXPECT_EQ(raw.one("SELECT doc FROM athletes"),
              R"({"Z":"upper","a":1.5,"b":{"a":[{"x":null,"y":true}],"z":1},"big":9007199254740993,"neg":-12,)"
              R"("u":18446744073709551615,"vaultId":"v","é":"é"})");
    EXPECT_EQ(ok("db_get", {{"store", "athletes"}, {"key", "v"}}).dump(), raw.one("SELECT doc FROM athletes"));
}

// Text keys sort by bytes, so "10" precedes "9" and "B" precedes "a".
TEST_F(StoreCommands, ResultsComeInKeyOrder) {
    for (const char* k : {"b", "\u00e9", "a", "B", "10", "9"}) put("meta", {{"key", k}});
    json keys = json::array();
    for (const auto& d : ok("db_get_all", {{"store", "meta"}})) keys.push_back(d["key"]);
    EXPECT_EQ(keys, json::array({"10", "9", "B", "a", "b", "\u00e9"}));
    // Eleven rows are needed to tell numeric order from text order, which would put 10 and 11
    // right after 1.
    for (int i = 0; i < 11; ++i) ok("db_add", {{"store", "imports"}, {"doc", {{"vaultId", "v"}}}});
    json ids = json::array();
    for (const auto& d : ok("db_get_all", {{"store", "imports"}})) ids.push_back(d["id"]);
    EXPECT_EQ(ids, json::array({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
}

// A document is parsed only when a command needs its content: one broken row fails every read that
// includes it, while reads of other rows and key listings still work.
TEST_F(StoreCommands, DamagedDocumentsFailReadsButNotKeys) {
    put("athletes", {{"vaultId", "a"}});
    put("entries", {{"key", "e1"}, {"vaultId", "v"}});
    put("entries", {{"key", "e2"}, {"vaultId", "v"}});
    // Cuts the JSON short behind the store's back. raw.exec returns an empty string on success.
    ASSERT_EQ(raw.exec("UPDATE entries SET doc = '{\"key\": \"e2\",' WHERE key = 'e2';"), "");
    for (const auto& [cmd, args] : std::vector<std::pair<std::string, json>>{
             {"db_get", {{"store", "entries"}, {"key", "e2"}}},
             {"db_get_all", {{"store", "entries"}}},
             {"db_get_all_from_index", {{"store", "entries"}, {"index", "byVault"}, {"query", {"v"}}}}}) {
        auto e = err(cmd, args);
        EXPECT_EQ(e.code, "db/corrupt") << cmd;
        EXPECT_TRUE(e.message.starts_with("database illeggibile o corrotto: ")) << e.message;
    }
    EXPECT_EQ(ok("db_get", {{"store", "entries"}, {"key", "e1"}}), json({{"key", "e1"}, {"vaultId", "v"}}));
    // The damaged e2 is still listed, because the answer comes from the key and index columns.
    EXPECT_EQ(ok("db_get_all_keys_from_index", {{"store", "entries"}, {"index", "byVault"}, {"query", {"v"}}}),
              json::array({"e1", "e2"}));
    // The broken row is in entries, which this check does not depend on. Once the athletes
    // document itself is damaged, the same command fails below.
    EXPECT_EQ(ok("db_is_empty", json::object()), false);
    ASSERT_EQ(raw.exec("UPDATE athletes SET doc = 'nope';"), "");
    EXPECT_EQ(err("db_is_empty", json::object()).code, "db/corrupt");
}

// A document in entries alone still counts as empty; only the first athlete changes the answer.
TEST_F(StoreCommands, IsEmptyFollowsTheAthletes) {
    EXPECT_EQ(ok("db_is_empty", json::object()), true);
    put("entries", {{"key", "e"}});
    EXPECT_EQ(ok("db_is_empty", json::object()), true);
    put("athletes", {{"vaultId", "a"}});
    EXPECT_EQ(ok("db_is_empty", json::object()), false);
}

// The first two operations are valid and the third lacks its key, so the delete of K must be
// undone and "new" must not appear.
TEST_F(StoreCommands, BatchIsAllOrNothing) {
    put("setLogs", {{"key", "K"}, {"vaultId", "v"}});
    auto e = err("db_tx", {{"store", "setLogs"},
                           {"ops", json::array({{{"op", "delete"}, {"key", "K"}},
                                                {{"op", "put"}, {"doc", {{"key", "new"}, {"vaultId", "v"}}}},
                                                {{"op", "put"}, {"doc", {{"vaultId", "v"}}}}})}});
    EXPECT_EQ(e.code, "db/missing-key");
    EXPECT_EQ(e.message, "documento senza la proprieta' chiave \u00ABkey\u00BB");
    EXPECT_EQ(raw.rows("SELECT key FROM setLogs"), (std::vector<std::vector<std::string>>{{"K"}}));

    // One bad op among a thousand writes nothing.
    json ops = json::array();
    for (int i = 0; i < 1000; ++i) ops.push_back({{"op", "put"}, {"doc", {{"key", "k" + std::to_string(i)}, {"i", i}}}});
    // Puts an unusable key in the middle, with valid operations on both sides of it.
    ops[637] = {{"op", "put"}, {"doc", {{"key", 0.5}}}};
    EXPECT_EQ(err("db_tx", {{"store", "entries"}, {"ops", ops}}).code, "db/missing-key");
    EXPECT_EQ(raw.one("SELECT count(*) FROM entries"), "0");
    // The delete takes the place of the put of k637, leaving 999 puts. It then removes k1, written
    // earlier in the same batch: 999 - 1 = 998.
    ops[637] = {{"op", "delete"}, {"key", "k1"}};
    EXPECT_EQ(ok("db_tx", {{"store", "entries"}, {"ops", ops}}), nullptr);
    EXPECT_EQ(raw.one("SELECT count(*) FROM entries"), "998");
    EXPECT_EQ(raw.one("SELECT count(*) FROM entries WHERE key = 'k1'"), "0");

    // An empty batch succeeds and changes nothing.
    EXPECT_EQ(ok("db_tx", {{"store", "entries"}, {"ops", json::array()}}), nullptr);
    EXPECT_EQ(raw.one("SELECT count(*) FROM entries"), "998");
}

TEST_F(StoreCommands, BatchKeepsSeveralCollectionsInStep) {
    put("entries", {{"key", "old"}, {"vaultId", "v"}});
    // An operation without its own store uses the one given for the batch, here entries; a store
    // inside the operation takes precedence.
    const json good = json::array({{{"op", "put"}, {"doc", {{"key", "e1"}, {"vaultId", "v"}}}},
                                   {{"op", "put"}, {"store", "athletes"}, {"doc", {{"vaultId", "v"}}}},
                                   {{"op", "delete"}, {"store", "entries"}, {"key", "old"}},
                                   {{"op", "put"}, {"store", "imports"}, {"doc", {{"id", 7}, {"vaultId", "v"}}}}});
    EXPECT_EQ(ok("db_tx", {{"store", "entries"}, {"ops", good}}), nullptr);
    EXPECT_EQ(raw.rows("SELECT key FROM entries"), (std::vector<std::vector<std::string>>{{"e1"}}));
    EXPECT_EQ(raw.one("SELECT count(*) FROM athletes"), "1");
    EXPECT_EQ(raw.one("SELECT count(*) FROM imports"), "1");

    // A failing write in any collection, or an unknown collection, leaves every collection as it was.
    const std::vector<json> bad_last = {
        {{"op", "put"}, {"store", "sections"}, {"doc", {{"nokey", 1}}}},
        {{"op", "put"}, {"store", "nowhere"}, {"doc", {{"key", "x"}}}},
    };
    for (const auto& last : bad_last) {
        // The first two operations would succeed alone, in two different stores, so both must be
        // rolled back when the last one fails.
        json ops = json::array({{{"op", "put"}, {"doc", {{"key", "e2"}, {"vaultId", "v"}}}},
                                {{"op", "delete"}, {"store", "athletes"}, {"key", "v"}}, last});
        auto e = err("db_tx", {{"store", "entries"}, {"ops", ops}});
        // The two cases fail for different reasons, so only the presence of a code is checked; the
        // row checks below carry the test.
        EXPECT_FALSE(e.code.empty()) << last.dump();
        EXPECT_EQ(raw.rows("SELECT key FROM entries"), (std::vector<std::vector<std::string>>{{"e1"}}));
        EXPECT_EQ(raw.one("SELECT count(*) FROM athletes"), "1");
        EXPECT_EQ(raw.one("SELECT count(*) FROM imports"), "1");
    }
}

// A put takes its key from the document and a delete ignores its doc, so neither "ignored" nor "b"
// shows up. Order matters too: with the delete run last, the store would end up empty.
TEST_F(StoreCommands, BatchOpsIgnoreOtherMembersAndCountInOrder) {
    EXPECT_EQ(ok("db_tx", {{"store", "meta"},
                           {"ops", json::array({{{"op", "put"}, {"doc", {{"key", "a"}, {"v", 1}}}, {"key", "ignored"}},
                                                {{"op", "delete"}, {"key", "a"}, {"doc", {{"key", "b"}}}},
                                                {{"op", "put"}, {"doc", {{"key", "a"}, {"v", 2}}}}})}}),
              nullptr);
    EXPECT_EQ(ok("db_get_all", {{"store", "meta"}}), json::array({{{"key", "a"}, {"v", 2}}}));
}

TEST_F(StoreCommands, ArgumentsThatDoNotDecodeNeverRun) {
    struct Case {
        const char* cmd;
        json args;
        std::string contains;
    };
    // Keys must decode as a string or a signed 64-bit integer, so 1.5, null, true and 2^64 - 1
    // fail here, before the store is asked. One bad element in ops, such as the trailing 5,
    // refuses the whole argument.
    const Case cases[] = {
        {"db_get", json::object(), "command db_get missing required key store"},
        {"db_get", {{"store", "meta"}}, "invalid args `key` for command `db_get`: command db_get missing required key key"},
        {"db_get", {{"store", "meta"}, {"key", 1.5}}, "data did not match any variant of untagged enum Key"},
        {"db_get", {{"store", "meta"}, {"key", 18446744073709551615ull}}, "data did not match any variant of untagged enum Key"},
        {"db_delete", {{"store", "meta"}, {"key", nullptr}}, "data did not match any variant of untagged enum Key"},
        {"db_get_all_from_index", {{"store", "entries"}, {"index", "byVault"}, {"query", {true}}}, "untagged enum Key"},
        {"db_tx", {{"store", "meta"}, {"ops", json::array({{{"op", "upsert"}, {"doc", {{"key", "a"}}}}})}}, "invalid args `ops`"},
        {"db_tx", {{"store", "meta"}, {"ops", json::array({{{"doc", {{"key", "a"}}}}})}}, "invalid args `ops`"},
        {"db_tx", {{"store", "meta"}, {"ops", json::array({{{"op", "put"}}})}}, "invalid args `ops`"},
        {"db_tx", {{"store", "meta"}, {"ops", json::array({{{"op", "delete"}, {"key", 2.5}}})}}, "invalid args `ops`"},
        {"db_tx", {{"store", "meta"}, {"ops", json::array({{{"op", "put"}, {"doc", {{"key", "a"}}}}, 5})}}, "invalid args `ops`"},
        {"db_tx", {{"store", "meta"}, {"ops", json::array({{{"op", "put"}, {"store", 3}, {"doc", {{"key", "a"}}}}})}}, "invalid args `ops`"},
        {"db_put", {{"store", 5}, {"doc", {{"key", "a"}}}}, "invalid args `store`"},
    };
    for (const auto& c : cases) {
        auto out = call(app, c.cmd, c.args);
        EXPECT_FALSE(out.ok) << c.cmd << " " << c.args.dump();
        // Decoding failures answer with a plain string, not with a code and message. This must
        // hold before the text is extracted below, since get throws on another type.
        ASSERT_TRUE(out.value.is_string()) << out.dump();
        EXPECT_NE(value_of(out).get<std::string>().find(c.contains), std::string::npos) << value_of(out).get<std::string>();
    }
    EXPECT_EQ(raw.one("SELECT count(*) FROM meta"), "0");
}

// The batch as the page writes it: an operation that gives a member twice
// refuses the whole argument, and nothing of the batch is written.
TEST_F(StoreCommands, BatchWithAMemberGivenTwiceWritesNothing) {
    put("entries", {{"key", "old"}, {"vaultId", "v"}});
    // The batches are written as text because a parsed JSON object keeps one value per member
    // name, which would lose the repetition. In the first text the repeated doc follows a valid
    // delete; in the second, op itself is repeated.
    const char* texts[] = {
        R"({"store":"entries","ops":[{"op":"delete","key":"old"},{"op":"put","doc":{"key":"n1"}},)"
        R"({"op":"put","doc":{"key":"n2"},"doc":{"key":"n3"}}]})",
        R"({"store":"entries","ops":[{"op":"put","op":"delete","key":"old","doc":{"key":"n1"}}]})",
    };
    for (const char* text : texts) {
        ParsedJson parsed = parse_noting_repeats(text);
        // Passes the repetitions noted by the parser along with the value, since the value alone
        // no longer shows them.
        auto out = commands::run(*commands::find("db_tx"), app, {parsed.value, false, parsed.repeated});
        ASSERT_FALSE(out.ok) << text;
        ASSERT_TRUE(out.value.is_string()) << out.dump();
        // The prefix stops before the field name, which differs between the two texts.
        EXPECT_TRUE(out.value.get<std::string>().starts_with("invalid args `ops` for command `db_tx`: duplicate field `"))
            << out.dump();
        EXPECT_EQ(raw.rows("SELECT key FROM entries"), (std::vector<std::vector<std::string>>{{"old"}}));
    }
    // The same batch without the repetition goes through.
    ParsedJson clean = parse_noting_repeats(
        R"({"store":"entries","ops":[{"op":"delete","key":"old"},{"op":"put","doc":{"key":"n1","v":1,"v":2}}]})");
    auto out = commands::run(*commands::find("db_tx"), app, {clean.value, false, clean.repeated});
    ASSERT_TRUE(out.ok) << out.dump();
    // Here v is repeated inside the document and not among the operation's own members, so the
    // batch is accepted and the last value, 2, is stored.
    EXPECT_EQ(raw.rows("SELECT key, doc FROM entries"),
              (std::vector<std::vector<std::string>>{{"n1", R"({"key":"n1","v":2})"}}));
}

}  // namespace
}  // namespace vt::test
