/*
 * Checks the command table without running a command: which names it finds, which rows are async,
 * and what decode_args answers for good and bad arguments. The two argument tests walk an array of
 * cases, look the row up with find, decode, and compare either plain success or the whole error
 * text, so a changed word in a refusal fails here. The last test starts from raw text and goes
 * through parse_noting_repeats first, because the list of repeated members has to reach
 * decode_args beside the parsed value.
 */
#include <gtest/gtest.h>

#include "commands/commands.h"
#include "wire/json_repeats.h"

using namespace vt::commands;

TEST(CommandTable, TwentyOneRowsFoundByExactName) {
    const char* names[] = {"crm", "db_get", "db_put", "db_add", "db_delete", "db_get_all", "db_get_all_from_index",
                           "db_get_all_keys_from_index", "db_tx", "db_is_empty", "aggiornamento_controlla",
                           "aggiornamento_installa", "ingressi_stato", "ingressi_imposta", "ingressi_collega",
                           "ingressi_chiudi_collegamento", "ingressi_dispositivi", "ingressi_scollega",
                           "ingressi_rigenera_certificato", "ingressi_rigenera_radice", "ingressi_certificato"};
    // Catches a row added to the table but not listed above; the lookups alone would never notice
    // it. A new command therefore needs its name in this array.
    ASSERT_EQ(table().size(), std::size(names));
    for (const char* n : names) EXPECT_NE(find(n), nullptr) << n;
    // The match is on the whole name, byte for byte. Trimming would let "db_get " through, folding
    // case "Db_Get", and matching by prefix "db", with which several real names begin.
    for (const char* n : {"CRM", "db_get ", " db_get", "Db_Get", "db_get\n", "", "db"}) EXPECT_EQ(find(n), nullptr) << n;
    for (const auto& c : table()) {
        // The async flag has to follow the name's prefix: update and check-in commands are async,
        // while crm and the db_ rows are not. A new row under either prefix must set the flag.
        bool expect_async = std::string_view(c.name).starts_with("aggiornamento_") ||
                            std::string_view(c.name).starts_with("ingressi_");
        EXPECT_EQ(c.async, expect_async) << c.name;
    }
}

// Every row has its body.
TEST(CommandTable, NoRowUnbuilt) { EXPECT_EQ(unbuilt(), std::vector<std::string>{}); }

// Arguments are checked in the row's order and the first failure is the one reported. With an
// empty object db_get lacks both store and key, yet only store is named.
TEST(CommandTable, ArgumentsDecodeInTableOrderWithTheShellsTexts) {
    struct Case {
        const char* cmd;
        nlohmann::json args;
        bool bytes;
        std::string want;  // empty: decodes
    };
    // Keys and ids stop at the signed 64-bit range: 18446744073709551615 is refused, while the
    // lowest value, -9223372036854775808, decodes. That one is written as a subtraction because
    // its positive half does not fit a long long literal. The id 1.0 is refused although it is
    // whole, since it is stored as floating point. Unknown members such as "extra" and "more" are
    // ignored. A bytes payload fails only when an argument must be read from it, so db_is_empty
    // still decodes.
    const Case cases[] = {
        {"db_get", nlohmann::json::object(), false,
         "invalid args `store` for command `db_get`: command db_get missing required key store"},
        {"db_get", {{"store", "athletes"}}, false,
         "invalid args `key` for command `db_get`: command db_get missing required key key"},
        {"db_get", {{"store", 1}, {"key", "a"}}, false,
         "invalid args `store` for command `db_get`: invalid type: integer `1`, expected a string"},
        {"db_get", {{"store", "athletes"}, {"key", 1.5}}, false,
         "invalid args `key` for command `db_get`: data did not match any variant of untagged enum Key"},
        {"db_get", {{"store", "athletes"}, {"key", true}}, false,
         "invalid args `key` for command `db_get`: data did not match any variant of untagged enum Key"},
        {"db_get", {{"store", "athletes"}, {"key", 18446744073709551615ull}}, false,
         "invalid args `key` for command `db_get`: data did not match any variant of untagged enum Key"},
        {"db_get", {{"store", "athletes"}, {"key", -9223372036854775807ll - 1}}, false, ""},
        {"db_tx", {{"store", "entries"}, {"ops", {{{"op", "put"}}}}}, false,
         "invalid args `ops` for command `db_tx`: missing field `doc`"},
        {"db_tx", {{"store", "entries"}, {"ops", {{{"op", "upsert"}, {"doc", 1}}}}}, false,
         "invalid args `ops` for command `db_tx`: unknown variant `upsert`, expected `put` or `delete`"},
        {"db_tx", {{"store", "entries"}, {"ops", {{{"op", "delete"}, {"key", nullptr}}}}}, false,
         "invalid args `ops` for command `db_tx`: data did not match any variant of untagged enum Key"},
        {"db_tx", {{"store", "entries"}, {"ops", {{{"op", "delete"}, {"key", 3}, {"extra", 1}}}}}, false, ""},
        {"crm", {{"cmd", "crm_settings_get"}, {"args", nlohmann::json::object()}, {"more", 1}}, false, ""},
        {"ingressi_imposta", {{"attivo", "true"}}, false,
         "invalid args `attivo` for command `ingressi_imposta`: invalid type: string \"true\", expected a boolean"},
        {"ingressi_scollega", {{"id", 1.0}}, false,
         "invalid args `id` for command `ingressi_scollega`: invalid type: floating point `1.0`, expected i64"},
        {"ingressi_scollega", {{"id", 18446744073709551615ull}}, false,
         "invalid args `id` for command `ingressi_scollega`: invalid value: integer `18446744073709551615`, expected i64"},
        {"db_get_all_from_index", {{"store", "entries"}, {"index", "byVault"}, {"query", "v"}}, false,
         "invalid args `query` for command `db_get_all_from_index`: invalid type: string \"v\", expected a sequence"},
        {"db_get_all_from_index", {{"store", "entries"}, {"index", "byVault"}, {"query", {"v", nullptr}}}, false,
         "invalid args `query` for command `db_get_all_from_index`: data did not match any variant of untagged enum Key"},
        {"db_tx", {{"store", "entries"}, {"ops", {{{"op", 3}}}}}, false,
         "invalid args `ops` for command `db_tx`: unknown variant integer `3`, expected `put` or `delete`"},
        {"db_tx", {{"store", "entries"}, {"ops", {7}}}, false,
         "invalid args `ops` for command `db_tx`: invalid type: integer `7`, expected internally tagged enum TxOp"},
        {"crm", {{"cmd", "crm_settings_get"}, {"args", nullptr}}, false, ""},
        {"crm", {{"args", nullptr}}, false, "invalid args `cmd` for command `crm`: command crm missing required key cmd"},
        {"db_put", nlohmann::json::array({"athletes", {{"vaultId", "a"}}}), false,
         "invalid args `store` for command `db_put`: command db_put missing required key store"},
        {"ingressi_imposta", nlohmann::json::object(), true,
         "invalid args `attivo` for command `ingressi_imposta`: command ingressi_imposta expected a value for key "
         "attivo but the IPC call used a bytes payload"},
        {"db_is_empty", nlohmann::json::object(), true, ""},
    };
    for (const auto& c : cases) {
        // find gives null for an unknown name and the result is dereferenced at once, so the cmd
        // of a case must be a real row.
        auto r = decode_args(*find(c.cmd), {c.args, c.bytes});
        if (c.want.empty()) {
            EXPECT_TRUE(r.has_value()) << c.cmd << " " << c.args.dump() << ": " << (r ? "" : r.error());
        } else {
            // Must end the test on failure: error() may not be read from a result that holds a
            // value.
            ASSERT_FALSE(r.has_value()) << c.cmd << " " << c.args.dump();
            EXPECT_EQ(r.error(), c.want);
        }
    }
}

// The message is read once; a member given twice is refused only inside an
// operation object of db_tx's batch. Everywhere else the later one stands.
TEST(CommandTable, MembersGivenTwiceRefuseOnlyABatchOperation) {
    // The arguments are kept as text because a json value built in code could not hold the same
    // member twice.
    struct Case {
        const char* cmd;
        const char* args;  // as the page wrote it
        std::string want;  // empty: decodes
    };
    // In the "upsert" then "delete" case the repeat itself is reported, not the unknown variant.
    // Even a member the operation does not use, like "note", may not come twice. When "ops" is
    // repeated, the first array is replaced whole, so the doubled "doc" inside it no longer counts
    // and the call decodes from the second array.
    const Case cases[] = {
        {"db_tx", R"({"store":"e","ops":[{"op":"put","doc":{"key":"a"}},{"op":"put","doc":1,"doc":{"key":"b"}}]})",
         "invalid args `ops` for command `db_tx`: duplicate field `doc`"},
        {"db_tx", R"({"store":"e","ops":[{"op":"upsert","op":"delete","key":"a"}]})",
         "invalid args `ops` for command `db_tx`: duplicate field `op`"},
        {"db_tx", R"({"store":"e","ops":[{"op":"delete","key":"a","key":"b"}]})",
         "invalid args `ops` for command `db_tx`: duplicate field `key`"},
        {"db_tx", R"({"store":"e","ops":[{"op":"put","doc":{"key":"a"},"note":1,"note":2}]})",
         "invalid args `ops` for command `db_tx`: duplicate field `note`"},
        // A bad operation before the repeated one is what the text names.
        {"db_tx", R"({"store":"e","ops":[{"op":"put"},{"op":"put","doc":1,"doc":2}]})",
         "invalid args `ops` for command `db_tx`: missing field `doc`"},
        // Inside a document, and outside the batch, the later member stands.
        {"db_tx", R"({"store":"e","ops":[{"op":"put","doc":{"key":"a","v":1,"v":2}}]})", ""},
        {"db_tx", R"({"store":"e","store":"entries","ops":[{"op":"delete","key":"a"}]})", ""},
        {"db_tx", R"({"store":"e","ops":[{"op":"delete","key":"a"}],"ops":[{"op":"delete","key":"b"}]})", ""},
        {"db_tx", R"({"store":"e","ops":[{"op":"put","doc":1,"doc":2}],"ops":[{"op":"delete","key":"a"}]})", ""},
        {"db_put", R"({"store":"e","doc":{"key":"a"},"doc":{"key":"b","key":"c"}})", ""},
        {"crm", R"({"cmd":"crm_settings_get","args":{"x":1,"x":2},"args":{}})", ""},
    };
    for (const auto& c : cases) {
        vt::ParsedJson parsed = vt::parse_noting_repeats(c.args);
        // A discarded value is how the JSON library marks text it could not parse; such a case
        // would test the parser, not the decoding.
        ASSERT_FALSE(parsed.value.is_discarded()) << c.args;
        // Guards the cases that are meant to decode: with no repeat noted they would pass simply
        // because there was nothing to refuse.
        ASSERT_FALSE(parsed.repeated.empty()) << c.args;
        // The value keeps one member per name, so the list of repeats is the only trace of the
        // other one that decode_args can see.
        auto r = decode_args(*find(c.cmd), {parsed.value, false, parsed.repeated});
        if (c.want.empty()) {
            EXPECT_TRUE(r.has_value()) << c.args << ": " << (r ? "" : r.error());
        } else {
            ASSERT_FALSE(r.has_value()) << c.args;
            EXPECT_EQ(r.error(), c.want);
        }
    }
}
