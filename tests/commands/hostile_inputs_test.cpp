// Hostile and careless input through the program's own front door: each
// message goes through the shell's IPC engine to the command table on a
// real studio file, gets its answer, and leaves every table as it was
// (a dump of the whole file before and after). Beside it the readers of
// outside JSON at the nesting limit, and the check-in server's bodies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crm/backup/backup.h"
#include "crm/crm_test_util.h"
#include "checkin_server/bodies.h"
#include "main/app.h"
#include "shell/ipc.h"
#include "shell/services.h"
#include "support/raw_db.h"
#include "support/store_support.h"
#include "updates/manifest.h"
#include "wire/json_depth.h"

namespace vt {
namespace {

using nlohmann::json;

std::string nested(std::size_t levels, std::string_view inner = "") {
    return std::string(levels, '[') + std::string(inner) + std::string(levels, ']');
}

class HostileInputs : public ::testing::Test {
protected:
    test::crm::CrmInstalled installed;  // a studio file opened as start-up opens it
    test::TempDir dir;
    AppHandle app = test::app_with_db_at(dir / "studio.db");
    shell::ShellServices services{shell::AppInfo{"ventora Studio", "1.0.1", "it.example", 1, 0, 1},
                                  {"plugin:app|version"}, shell::ServicePlatform{}};
    shell::IpcEngine engine{"vt://app", false, services, app::command_handler(app), &app::takes_text_argument};

    void SetUp() override {
        ASSERT_NE(test::db_of(app).conn, nullptr);
        crm_ok("crm_member_create", {{"input", {{"firstName", "Anna"}, {"lastName", "Bruni"}}}});
        crm_ok("crm_member_checkin_codes", {{"memberId", 1}});
        ASSERT_TRUE(test::call(app, "db_put", {{"store", "athletes"}, {"doc", {{"vaultId", "a1"}, {"n", 1}}}}).ok);
    }

    json crm_ok(const char* cmd, const json& args) {
        auto out = test::call(app, "crm", {{"cmd", cmd}, {"args", args}});
        EXPECT_TRUE(out.ok) << cmd << " " << out.dump();
        return test::value_of(out);
    }

    // The reply text of one message from the main frame of our page.
    std::string send(const std::string& text) {
        std::string out;
        engine.receive(text, shell::IpcSender{"vt://app/index.html", true}, [&out](std::string t) { out = std::move(t); });
        return out;
    }

    // Every row of every table of the file, the schema included.
    std::string dump() {
        test::RawDb raw(dir / "studio.db");
        std::string out;
        for (const auto& t : raw.rows("SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY name")) {
            out += "# " + t[0] + "\n";
            for (const auto& row : raw.rows("SELECT * FROM \"" + t[0] + "\" ORDER BY rowid")) {
                for (const auto& v : row) out += v + "|";
                out += "\n";
            }
        }
        return out + raw.one("SELECT group_concat(sql, ';') FROM sqlite_schema");
    }

    // The studio's export with one more member made of the first one.
    json with_member(const json& changes) {
        json doc = crm_ok("crm_export", nullptr);
        json member = doc["tables"]["members"].at(0);
        member["id"] = 7;
        member["checkin_pin"] = "654321";
        member["checkin_code"] = "ABCDEFGHJKLMNPQRSTUV";
        for (auto it = changes.begin(); it != changes.end(); ++it) member[it.key()] = it.value();
        doc["tables"]["members"].push_back(member);
        return doc;
    }

    static std::string crm_message(const char* cmd, const std::string& args) {
        return std::string("{\"cmd\":\"crm\",\"args\":{\"cmd\":\"") + cmd + "\",\"args\":" + args + "}}";
    }
};

TEST_F(HostileInputs, EachGetsItsAnswerAndNothingIsWritten) {
    const std::string deep = nested(100'000);
    auto too_deep = [](const char* key, const char* cmd) {
        return std::string("{\"ok\":false,\"value\":\"invalid args `") + key + "` for command `" + cmd +
               "`: more than 512 levels of nesting\"}";
    };
    auto crm_refusal = [](const char* code, const char* message) {
        return json{{"ok", false}, {"value", {{"code", code}, {"message", message}}}}.dump();
    };
    struct Case {
        const char* what;
        std::string message;
        std::string answer;
    };
    const Case cases[] = {
        // The same depth for every family of commands: the store's, the
        // crm entry's, the shell's own, and a name no one knows.
        {"db_tx ops", "{\"cmd\":\"db_tx\",\"args\":{\"ops\":" + deep + "}}", too_deep("ops", "db_tx")},
        {"db_tx document",
         "{\"cmd\":\"db_tx\",\"args\":{\"ops\":[{\"op\":\"put\",\"store\":\"athletes\",\"doc\":{\"vaultId\":\"b\",\"x\":" +
             deep + "}}]}}",
         too_deep("ops", "db_tx")},
        {"db_put", "{\"cmd\":\"db_put\",\"args\":{\"store\":\"athletes\",\"doc\":" + deep + "}}", too_deep("doc", "db_put")},
        {"db_get", "{\"cmd\":\"db_get\",\"args\":" + deep + "}", too_deep("args", "db_get")},
        {"crm_import", crm_message("crm_import", "{\"data\":" + deep + "}"), too_deep("args", "crm")},
        {"crm_member_create", crm_message("crm_member_create", "{\"input\":" + deep + "}"), too_deep("args", "crm")},
        {"shell service", "{\"cmd\":\"plugin:app|version\",\"args\":{\"x\":" + deep + "}}",
         too_deep("x", "plugin:app|version")},
        {"unknown command", "{\"cmd\":\"nope\",\"args\":{\"x\":" + deep + "}}", too_deep("x", "nope")},
        // Credentials the program never issues.
        {"empty PIN", crm_message("crm_import", json{{"data", with_member({{"checkin_pin", ""}})}}.dump()),
         crm_refusal("crm/invalid-input", "valore non valido in members.checkin_pin (riga 7): \"\"")},
        {"short code", crm_message("crm_import", json{{"data", with_member({{"checkin_code", "x"}})}}.dump()),
         crm_refusal("crm/invalid-input", "valore non valido in members.checkin_code (riga 7): \"x\"")},
        {"PIN as number", crm_message("crm_import", json{{"data", with_member({{"checkin_pin", 123456}})}}.dump()),
         crm_refusal("crm/invalid-input", "valore non valido in members.checkin_pin (riga 7): 123456")},
        {"code in small letters",
         crm_message("crm_import", json{{"data", with_member({{"checkin_code", "abcdefghjklmnpqrstuv"}})}}.dump()),
         crm_refusal("crm/invalid-input", "valore non valido in members.checkin_code (riga 7): \"abcdefghjklmnpqrstuv\"")},
        // A row without a required column.
        {"first_name null", crm_message("crm_import", json{{"data", with_member({{"first_name", nullptr}})}}.dump()),
         crm_refusal("db/constraint", "valore mancante in members.first_name, riga con id 7")},
        // An occurrence past the last day a date can name.
        {"all-day past 9999",
         crm_message("crm_series_create", R"({"input":{"kind":"generic","title":"Anno","startDate":"9999-12-31",
                     "allDay":true,"days":366,"freq":"none"}})"),
         crm_refusal("crm/invalid-input", "la serie finirebbe dopo il 9999-12-31")},
        {"weekly two days to the end of 9999",
         crm_message("crm_series_create", R"({"input":{"kind":"generic","title":"Fine","startDate":"9999-12-01",
                     "allDay":true,"days":2,"freq":"weekly","byWeekday":["FR"],"untilDate":"9999-12-31"}})"),
         crm_refusal("crm/invalid-input", "la serie finirebbe dopo il 9999-12-31")},
        // Without an end: refused when the very first occurrence would pass.
        {"endless two days from the last day",
         crm_message("crm_series_create", R"({"input":{"kind":"generic","title":"Sempre","startDate":"9999-12-31",
                     "allDay":true,"days":2,"freq":"daily"}})"),
         crm_refusal("crm/invalid-input", "la serie finirebbe dopo il 9999-12-31")},
        {"endless weekly whose first Thursday would pass",
         crm_message("crm_series_create", R"({"input":{"kind":"appointment","category":"pt","memberId":1,
                     "title":"Sempre","startDate":"9999-12-29","allDay":true,"days":3,"freq":"weekly",
                     "byWeekday":["TH"]}})"),
         crm_refusal("crm/invalid-input", "la serie finirebbe dopo il 9999-12-31")},
    };
    for (const auto& c : cases) {
        const std::string before = dump();
        EXPECT_EQ(send(c.message), c.answer) << c.what;
        EXPECT_EQ(dump(), before) << c.what << ": something was written";
    }
    // The program still answers, and the studio's own values still import.
    EXPECT_EQ(send(R"({"cmd":"plugin:app|version"})"), R"({"ok":true,"value":"1.0.1"})");
    EXPECT_EQ(send(crm_message("crm_import", json{{"data", with_member({})}}.dump())), R"({"ok":true,"value":null})");
    EXPECT_EQ(test::RawDb(dir / "studio.db").one("SELECT checkin_pin FROM members WHERE id = 7"), "654321");
    // The last days that may still be reached are.
    for (const char* start : {"9999-12-31", "9999-12-30"})
        EXPECT_TRUE(test::call(app, "crm", json::parse(std::string(R"({"cmd":"crm_series_create","args":{"input":{
            "kind":"generic","title":"Ultimo","allDay":true,"freq":"none","days":)") +
                                                         (start[9] == '1' ? "1" : "2") + ",\"startDate\":\"" + start +
                                                         "\"}}}"))
                        .ok)
            << start;
    // Endless series whose later occurrences would pass the last day: kept,
    // and no answer names a day after it.
    crm_ok("crm_series_create", {{"input", {{"kind", "generic"}, {"title", "Sempre"}, {"startDate", "9999-12-30"},
                                            {"allDay", true}, {"days", 2}, {"freq", "daily"}}}});
    crm_ok("crm_series_create",
           {{"input", {{"kind", "appointment"}, {"category", "pt"}, {"memberId", 1}, {"title", "Ogni lunedi'"},
                       {"startDate", "9999-12-20"}, {"allDay", true}, {"days", 6}, {"freq", "weekly"},
                       {"byWeekday", {"MO"}}}}});
    const json agenda = crm_ok("crm_agenda_range", {{"from", "9999-12-01"}, {"to", "9999-12-31"}, {"today", "9999-12-01"}});
    const json appointments = crm_ok("crm_member_appointments", {{"memberId", 1}, {"today", "9999-12-01"}});
    std::vector<std::string> ends;
    for (const json* items : {&agenda, &appointments})
        for (const auto& item : *items) {
            EXPECT_LE(item["date"].get<std::string>(), "9999-12-31") << item.dump();
            EXPECT_LE(item["endDate"].get<std::string>(), "9999-12-31") << item.dump();
            ends.push_back(item["date"].get<std::string>() + ".." + item["endDate"].get<std::string>());
        }
    // The agenda, then the appointments. 9999-12-27 is a Monday whose six
    // days would end in the year 10000, as would the endless two-day
    // series' second occurrence; the two last events made above stay.
    EXPECT_EQ(ends, (std::vector<std::string>{"9999-12-20..9999-12-25", "9999-12-30..9999-12-31", "9999-12-30..9999-12-31",
                                              "9999-12-31..9999-12-31", "9999-12-20..9999-12-25"}));
}

TEST_F(HostileInputs, TheImportTakesItsDocumentAsTextTheWayItTakesAValue) {
    // The same document through the page (text slice) and as a parsed value:
    // the same answers, the same studio.
    json doc = with_member({{"first_name", "Carla"}});
    const std::string before = dump();
    EXPECT_EQ(send(crm_message("crm_import", json{{"data", doc}}.dump())), R"({"ok":true,"value":null})");
    const std::string through_text = dump();
    EXPECT_NE(through_text, before);
    ASSERT_TRUE(test::call(app, "crm", {{"cmd", "crm_import"}, {"args", {{"data", crm_ok("crm_export", nullptr)}}}}).ok);
    EXPECT_EQ(dump(), through_text);
    // Shapes the text road does not take go the parsed way, with its answers.
    auto refusal = [](const char* message) {
        json v = {{"ok", false}, {"value", {{"code", "crm/invalid-input"}, {"message", message}}}};
        return v.dump();
    };
    EXPECT_EQ(send(crm_message("crm_import", "{}")), refusal("argomenti non validi: missing field `data`"));
    EXPECT_EQ(send(crm_message("crm_import", "{\"data\":null}")), refusal("versione del backup CRM sconosciuta"));
    EXPECT_EQ(send(R"({"cmd":"crm","args":{"cmd":"crm_import","args":{"data":{"version":4},}}})"),
              R"({"ok":false,"value":"invalid IPC message"})");
    EXPECT_EQ(dump(), through_text);
}

TEST_F(HostileInputs, EveryReaderOfOutsideJsonStopsAtTheSameLimit) {
    const std::string before = dump();
    for (std::size_t levels : {511u, 512u, 513u, 100'000u}) {
        const bool deep = levels > kJsonNestingLimit;
        // The update manifest: one level is the manifest itself.
        auto m = aggiornamenti::parse_manifest(
            "{\"version\":\"2.0.0\",\"url\":\"https://d.test/p\",\"signature\":\"cw==\",\"x\":" + nested(levels - 1) + "}",
            "linux-x86_64");
        if (deep) {
            ASSERT_FALSE(m) << levels;
            EXPECT_EQ(m.error().message, "manifesto degli aggiornamenti non valido: annidamento oltre 512 livelli");
        } else {
            EXPECT_TRUE(m) << levels;
        }
        // The check-in server's bodies refuse it like any other bad body.
        const std::string inner = nested(levels - 1);
        EXPECT_FALSE(ingressi::decode_corpo_visita("{\"pin\":" + inner + "}")) << levels;
        EXPECT_FALSE(ingressi::decode_corpo_lotto("{\"deviceNow\":\"x\",\"items\":" + inner + "}")) << levels;
        EXPECT_FALSE(ingressi::decode_corpo_abbina("[" + inner + ",\"n\"]")) << levels;
        // The CRM import from text.
        auto judged = crm::import_crm_text(test::db_of(app).conn, "{\"version\":4,\"x\":" + nested(levels - 1) + "}");
        ASSERT_FALSE(judged) << levels;
        EXPECT_EQ(judged.error().message, deep ? "backup CRM non leggibile: annidamento oltre 512 livelli"
                                               : "backup CRM senza tabelle")
            << levels;
        // And from a parsed value.
        auto parsed = crm::check_crm_backup(json::parse("{\"version\":4,\"x\":" + nested(levels - 1) + "}"));
        ASSERT_FALSE(parsed) << levels;
        EXPECT_EQ(parsed.error().message, deep ? "backup CRM non leggibile: annidamento oltre 512 livelli"
                                               : "backup CRM senza tabelle")
            << levels;
    }
    EXPECT_EQ(dump(), before);
}

TEST(OutsideJson, ACheckInBodyAllowsOnlyJsonWhiteSpaceAroundItsValue) {
    EXPECT_TRUE(ingressi::decode_corpo_visita(" \t\r\n{\"pin\":\"123456\"} \r\n"));
    for (const char* body : {"\xEF\xBB\xBF{\"pin\":\"123456\"}", " \xEF\xBB\xBF{\"pin\":\"123456\"}",
                             "\xEF\xBB\xBF[\"123456\"]", "\f{\"pin\":\"123456\"}", "\xC2\xA0{\"pin\":\"123456\"}"})
        EXPECT_FALSE(ingressi::decode_corpo_visita(body)) << body;
    EXPECT_FALSE(ingressi::decode_corpo_abbina("\xEF\xBB\xBF{\"codice\":\"1\",\"nome\":\"n\"}"));
    EXPECT_FALSE(ingressi::decode_corpo_lotto("\xEF\xBB\xBF{\"deviceNow\":\"x\",\"items\":[]}"));
}

}  // namespace
}  // namespace vt
