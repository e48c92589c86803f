#include <gtest/gtest.h>

#include "commands/commands.h"

using namespace vt::commands;

TEST(CommandTable, TwentyOneRowsFoundByExactName) {
    const char* names[] = {"crm", "db_get", "db_put", "db_add", "db_delete", "db_get_all", "db_get_all_from_index",
                           "db_get_all_keys_from_index", "db_tx", "db_is_empty", "aggiornamento_controlla",
                           "aggiornamento_installa", "ingressi_stato", "ingressi_imposta", "ingressi_collega",
                           "ingressi_chiudi_collegamento", "ingressi_dispositivi", "ingressi_scollega",
                           "ingressi_rigenera_certificato", "ingressi_rigenera_radice", "ingressi_certificato"};
    ASSERT_EQ(table().size(), std::size(names));
    for (const char* n : names) EXPECT_NE(find(n), nullptr) << n;
    for (const char* n : {"CRM", "db_get ", " db_get", "Db_Get", "db_get\n", "", "db"}) EXPECT_EQ(find(n), nullptr) << n;
    for (const auto& c : table()) {
        bool expect_async = std::string_view(c.name).starts_with("aggiornamento_") ||
                            std::string_view(c.name).starts_with("ingressi_");
        EXPECT_EQ(c.async, expect_async) << c.name;
    }
}

// The rows whose bodies have not landed yet; each area's arrival shortens it.
TEST(CommandTable, RowsStillUnbuilt) {
    const std::vector<std::string> want = {"ingressi_stato",       "ingressi_imposta",
                                           "ingressi_collega",     "ingressi_chiudi_collegamento",
                                           "ingressi_dispositivi", "ingressi_scollega",
                                           "ingressi_rigenera_certificato", "ingressi_rigenera_radice",
                                           "ingressi_certificato"};
    EXPECT_EQ(unbuilt(), want);
}

TEST(CommandTable, ArgumentsDecodeInTableOrderWithTheShellsTexts) {
    struct Case {
        const char* cmd;
        nlohmann::json args;
        bool bytes;
        std::string want;  // empty: decodes
    };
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
        {"ingressi_imposta", nlohmann::json::object(), true,
         "invalid args `attivo` for command `ingressi_imposta`: command ingressi_imposta expected a value for key "
         "attivo but the IPC call used a bytes payload"},
        {"db_is_empty", nlohmann::json::object(), true, ""},
    };
    for (const auto& c : cases) {
        auto r = decode_args(*find(c.cmd), c.args, c.bytes);
        if (c.want.empty()) {
            EXPECT_TRUE(r.has_value()) << c.cmd << " " << c.args.dump() << ": " << (r ? "" : r.error());
        } else {
            ASSERT_FALSE(r.has_value()) << c.cmd << " " << c.args.dump();
            EXPECT_EQ(r.error(), c.want);
        }
    }
}
