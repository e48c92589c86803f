// The CRM export and import through the crm command: the empty document,
// an export and import that gives back every row of every table, and a
// table of documents that are refused with nothing written or accepted as
// the format says (ignored members and tables, device secrets, this
// computer's tablet switch, the values older exports carry).
#include <sqlite3.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "crm/backup/backup.h"
#include "crm/backup/tables.h"
#include "import_property.h"
#include "insights_fixture.h"

namespace vt::test::crm {
namespace {

using Table = std::vector<std::vector<std::string>>;
using Snapshot = std::map<std::string, Table>;

// Runs export and import through the commands but reads the tables directly with SQLite, so a
// mistake shared by both commands cannot hide a lost or altered row.
class Backup : public Insights {
protected:
    // Every row of a table, each value tagged with its stored type.
    Table table(const std::string& name) {
        Table out;
        sqlite3_stmt* st = nullptr;
        // The fixed order makes two reads of a table comparable row by row. The settings are
        // ordered by their key, the other tables by id.
        const std::string q = "SELECT * FROM " + name + (name == "crm_settings" ? " ORDER BY key" : " ORDER BY id");
        // If the statement cannot be prepared, st is null: the step below then returns no row and
        // finalizing null does nothing, so the failure is reported here and an empty table comes
        // back.
        EXPECT_EQ(sqlite3_prepare_v2(conn(), q.c_str(), -1, &st, nullptr), SQLITE_OK) << q;
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
                switch (sqlite3_column_type(st, i)) {
                    case SQLITE_NULL: row.emplace_back("null"); break;
                    case SQLITE_INTEGER: row.push_back("i:" + std::string(t)); break;
                    case SQLITE_FLOAT: row.push_back("f:" + std::string(t)); break;
                    case SQLITE_TEXT: row.push_back("t:" + std::string(t)); break;
                    default: row.emplace_back("blob"); break;
                }
            }
            out.push_back(std::move(row));
        }
        sqlite3_finalize(st);
        return out;
    }
    // Takes the tables from backup_tables(), the list the backup itself offers, so a table added
    // there is compared without a change here.
    Snapshot snapshot() {
        Snapshot s;
        s["crm_settings"] = table("crm_settings");
        for (const auto& t : vt::crm::backup::backup_tables()) s[std::string(t.name)] = table(std::string(t.name));
        return s;
    }
    json export_doc() { return ok("crm_export", nullptr); }
    // Returns the result unopened, because many cases expect a refusal and look at its code and
    // message.
    CmdResult<json> import_doc(const json& doc) { return run("crm_import", {{"data", doc}}); }

    // One or more rows in every table, with the odd values older exports carry.
    void seed_everything() { sql(import_property::kSeedSql); }
};

TEST_F(Backup, AnEmptyStudioExportsEveryTableEmpty) {
    json doc = export_doc();
    EXPECT_EQ(doc["version"], 4);
    std::vector<std::string> keys;
    // The json object iterates its keys in byte order, which is why the expected list is
    // alphabetical.
    for (auto it = doc["tables"].begin(); it != doc["tables"].end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"agenda_exceptions", "agenda_series", "crm_bookings", "crm_courses",
                                              "crm_devices", "crm_instructors", "crm_rooms", "crm_settings", "crm_visits",
                                              "medical_certificates", "members", "plans", "subscription_suspensions",
                                              "subscriptions"}));
    // The settings are left out because a new studio already has rows there; every other table
    // must be present as an empty list, not missing.
    for (const auto& k : keys)
        if (k != "crm_settings") {
            EXPECT_EQ(doc["tables"][k], json::array()) << k;
        }
    // The six settings with their starting values. The schema version is stored in the same table
    // but does not travel in the document.
    EXPECT_EQ(doc["tables"]["crm_settings"], (json::array({{{"key", "checkin_attendance_enabled"}, {"value", "0"}},
                                                           {{"key", "checkin_attendance_since"}, {"value", ""}},
                                                           {{"key", "checkin_pin_enabled"}, {"value", "1"}},
                                                           {{"key", "checkin_port"}, {"value", "8787"}},
                                                           {{"key", "checkin_tablet_enabled"}, {"value", "0"}},
                                                           {{"key", "enrollment_fee_cents"}, {"value", "0"}}})));
    // Thirty characters reach exactly to the end of the first table name: 11 for the opening up to
    // the second brace and 19 for the quoted name. This pins the byte order in the written text,
    // with tables ahead of version.
    EXPECT_EQ(doc.dump().substr(0, 30), R"({"tables":{"agenda_exceptions")");
}

TEST_F(Backup, ExportThenImportGivesBackEveryRowOfEveryTable) {
    seed_everything();
    // The document must carry the switch as on, so that the later import can show it does not turn
    // the tablet on here.
    sql("UPDATE crm_settings SET value = '1' WHERE key = 'checkin_tablet_enabled'");
    const Snapshot before = snapshot();
    const json doc = export_doc();

    // The devices travel without their secret and sequence; rows list their
    // columns in byte order.
    EXPECT_EQ(doc["tables"]["crm_devices"][0],
              (json{{"id", 1}, {"name", "Tablet"}, {"token_hash", "hash-1"}, {"paired_at", "2024-01-01T00:00:00Z"},
                    {"last_seen_at", "2024-03-01T00:00:00Z"}, {"revoked_at", nullptr}, {"clock_skew_seconds", -4},
                    {"rejected_count", 2}}));
    // Compared as text, because equality of json objects would not notice a change in column
    // order. The rules are no valid JSON and must still travel as a plain string.
    EXPECT_EQ(doc["tables"]["plans"][1].dump(),
              R"({"active":0,"duration_n":7,"duration_unit":"day","id":4,"name":"Vecchio","price_cents":0,"rules":"not json"})");
    EXPECT_EQ(doc["tables"]["members"][0]["first_name"], "Nicol\u00F2");

    // Change everything, then restore.
    sql("DELETE FROM crm_visits; DELETE FROM crm_bookings; DELETE FROM agenda_exceptions; DELETE FROM subscription_suspensions;"
        "DELETE FROM subscriptions; UPDATE members SET notes = 'changed'; UPDATE crm_settings SET value = '0' "
        "WHERE key = 'checkin_tablet_enabled'; UPDATE crm_settings SET value = '99' WHERE key = 'enrollment_fee_cents'");
    // This member is not in the document and must be gone afterwards: an import replaces the
    // contents, it does not merge into them.
    add_member("Extra", "Member");
    // The streamed part runs only when the check fails; it then imports once more to get the
    // message.
    ASSERT_TRUE(import_doc(doc)) << import_doc(doc).error().message;

    Snapshot after = snapshot();
    // What is expected is the first snapshot with three changes: the secret and the sequence of
    // each device, and the tablet switch.
    Snapshot expected = before;
    for (auto& row : expected["crm_devices"]) {
        // Columns are addressed by their place in SELECT *, so a column added ahead of these in
        // crm_devices would shift both numbers.
        row[8] = "null";  // sign_secret
        row[9] = "i:0";   // seq
    }
    // This computer's tablet switch stays as it was just before the import.
    for (auto& row : expected["crm_settings"])
        if (row[0] == "t:checkin_tablet_enabled") row[1] = "t:0";
    for (const auto& [name, rows] : expected) EXPECT_EQ(after[name], rows) << name;
    // The document does not carry this key, so the import has to leave the stored version in
    // place.
    EXPECT_EQ(one("SELECT value FROM crm_settings WHERE key = 'schema_version'"), "5");

    // And the same document comes out again.
    json again = export_doc();
    // The switch was off when the import ran, so the second export differs from the first in that
    // one value and in nothing else.
    json doc_tablet_off = doc;
    for (auto& s : doc_tablet_off["tables"]["crm_settings"])
        if (s["key"] == "checkin_tablet_enabled") s["value"] = "0";
    EXPECT_EQ(again, doc_tablet_off);
}

TEST_F(Backup, TextsThatAreNotUtf8ExportWithReplacementCharacters) {
    // The byte FF cannot occur in UTF-8. The cast stores it as text all the same, and the export
    // must turn that one byte into one replacement character and keep the letters around it, since
    // JSON text has to be valid Unicode.
    sql("INSERT INTO members (first_name, last_name, created_at) VALUES (CAST(X'416EFF6E61' AS TEXT), 'Rossi', 'x')");
    // A capacity with a fraction stays a real number in the document and is not rounded.
    sql("INSERT INTO crm_rooms (name, capacity, created_at) VALUES ('Sala', 2.5, 'x')");
    // A blob has no form in the document and is exported as null.
    sql("INSERT INTO crm_instructors (name, color, created_at) VALUES ('Marco', X'00FF', 'x')");
    json doc = export_doc();
    EXPECT_EQ(doc["tables"]["members"][0]["first_name"], "An\uFFFDna");
    EXPECT_EQ(doc["tables"]["crm_rooms"][0]["capacity"], 2.5);
    EXPECT_TRUE(doc["tables"]["crm_instructors"][0]["color"].is_null());
}

// A small valid document of version 4 to vary.
json base_doc() {
    // The rows refer to each other: subscription 7 to member 1 and plan 1, booking 5 to series 3
    // and member 1. The ids 7, 3 and 5 differ so that the row number in a message shows which row
    // was meant. Tables not listed here count as empty on import. The booking is on 4 March 2024,
    // a Monday, which the weekly MO,WE series does produce.
    return json{{"version", 4},
                {"tables",
                 {{"members", json::array({{{"id", 1}, {"first_name", "Anna"}, {"last_name", "Rossi"}, {"notes", ""},
                                             {"created_at", "2024-01-01T00:00:00Z"}}})},
                  {"plans", json::array({{{"id", 1}, {"name", "Mensile"}, {"price_cents", 5000}, {"duration_n", 1},
                                          {"duration_unit", "month"}, {"rules", "{}"}, {"active", 1}}})},
                  {"subscriptions",
                   json::array({{{"id", 7}, {"member_id", 1}, {"plan_id", 1}, {"plan_name", "Mensile"},
                                 {"price_cents", 5000}, {"duration_n", 1}, {"duration_unit", "month"},
                                 {"start_date", "2024-03-01"}, {"end_date", "2024-03-31"}, {"enrollment_fee_cents", 0},
                                 {"created_at", "2024-03-01T10:00:00Z"}}})},
                  {"agenda_series",
                   json::array({{{"id", 3}, {"kind", "lesson"}, {"title", "Pilates"}, {"notes", ""},
                                 {"start_date", "2024-01-01"}, {"all_day", 0}, {"start_time", "18:00"},
                                 {"duration_min", 60}, {"freq", "weekly"}, {"interval", 1}, {"by_weekday", "MO,WE"},
                                 {"created_at", "2024-01-01T00:00:00Z"}, {"capacity", 10}}})},
                  {"crm_bookings", json::array({{{"id", 5}, {"series_id", 3}, {"occurrence_date", "2024-03-04"},
                                                 {"member_id", 1}, {"status", "booked"},
                                                 {"created_at", "2024-03-01T00:00:00Z"}}})}}}};
}

// Each case edits a fresh copy of the base document and imports it over a fully seeded studio. A
// refusal must leave every row as it was; an acceptance must replace the seeded rows, and the
// case's own checks look at the result.
TEST_F(Backup, ImportDocuments) {
    using Edit = std::function<void(json&)>;
    // An empty message in refused means that only the code is compared.
    struct Case {
        const char* name;
        Edit edit;
        std::optional<AppError> refused;            // none: accepted
        std::function<void()> then = nullptr;     // checks of an accepted one
        const char* tablet = "1";                 // this computer's switch before the import
    };
    // One answer covers a version out of range, of another type or absent, and a document that is
    // not an object.
    const AppError unknown{"crm/invalid-input", "versione del backup CRM sconosciuta"};
    const AppError no_tables{"crm/invalid-input", "backup CRM senza tabelle"};
    // Indexing creates a table that the base document lacks, so an edit can also add one. The
    // edits hold this helper by reference, which works because they run in this same scope.
    auto tables = [](json& d) -> json& { return d["tables"]; };
    // The version must be an integer from 1 to 4: 4.0 and the text 4 are refused although they
    // look equal to 4, and so is the largest unsigned 64-bit number, which does not fit a signed
    // one. In the messages, riga is followed by the row's id, or by the key for a setting.
    const Case cases[] = {
        {"version 0", [](json& d) { d["version"] = 0; }, unknown},
        {"version 5", [](json& d) { d["version"] = 5; }, unknown},
        {"version 4.0", [](json& d) { d["version"] = 4.0; }, unknown},
        {"version text", [](json& d) { d["version"] = "4"; }, unknown},
        {"version missing", [](json& d) { d.erase("version"); }, unknown},
        {"version huge", [](json& d) { d["version"] = std::uint64_t{18446744073709551615u}; }, unknown},
        {"not an object", [](json& d) { d = json::array({4}); }, unknown},
        {"tables missing", [](json& d) { d.erase("tables"); }, no_tables},
        {"tables an array", [](json& d) { d["tables"] = json::array(); }, no_tables},
        {"a table that is not a list", [&](json& d) { tables(d)["members"] = json::object(); },
         AppError{"crm/invalid-input", "la tabella members non e' un elenco"}},
        {"a subscription start of 01/03/2024",
         [&](json& d) { tables(d)["subscriptions"][0]["start_date"] = "01/03/2024"; },
         AppError{"crm/invalid-input", "valore non valido in subscriptions.start_date (riga 7): \"01/03/2024\""}},
        {"a cancellation that is a number", [&](json& d) { tables(d)["subscriptions"][0]["cancelled_on"] = 20240310; },
         AppError{"crm/invalid-input", "valore non valido in subscriptions.cancelled_on (riga 7): 20240310"}},
        {"a suspension ending on 31 February",
         [&](json& d) {
             // February 2024 has 29 days, so the 31st has the form of a date but is none. The row
             // has its own id, 2, and that is the number in the message.
             tables(d)["subscription_suspensions"] = json::array(
                 {{{"id", 2}, {"subscription_id", 7}, {"from_date", "2024-02-01"}, {"to_date", "2024-02-31"}, {"reason", ""}}});
         },
         AppError{"crm/invalid-input", "valore non valido in subscription_suspensions.to_date (riga 2): \"2024-02-31\""}},
        {"a weekly series with interval 0", [&](json& d) { tables(d)["agenda_series"][0]["interval"] = 0; },
         AppError{"crm/invalid-input", "valore non valido in agenda_series.interval (riga 3): 0"}},
        {"a weekly series without a weekday", [&](json& d) { tables(d)["agenda_series"][0]["by_weekday"] = "XX,"; },
         AppError{"crm/invalid-input", "valore non valido in agenda_series.by_weekday (riga 3): \"XX,\""}},
        {"a series with an unknown frequency", [&](json& d) { tables(d)["agenda_series"][0]["freq"] = "hourly"; },
         AppError{"crm/invalid-input", "valore non valido in agenda_series.freq (riga 3): \"hourly\""}},
        {"a series until a bad date", [&](json& d) { tables(d)["agenda_series"][0]["until_date"] = "2024-1-1"; },
         AppError{"crm/invalid-input", "valore non valido in agenda_series.until_date (riga 3): \"2024-1-1\""}},
        {"an exception moved to a bad date",
         [&](json& d) {
             // The original date is a good one; the target date of the move is what gets the
             // document refused.
             tables(d)["agenda_exceptions"] = json::array(
                 {{{"id", 9}, {"series_id", 3}, {"original_date", "2024-03-04"}, {"action", "move"}, {"date", "tomorrow"}}});
         },
         AppError{"crm/invalid-input", "valore non valido in agenda_exceptions.date (riga 9): \"tomorrow\""}},
        {"a booking on a bad date", [&](json& d) { tables(d)["crm_bookings"][0]["occurrence_date"] = "2024-03-4"; },
         AppError{"crm/invalid-input", "valore non valido in crm_bookings.occurrence_date (riga 5): \"2024-03-4\""}},
        {"a price with a fraction", [&](json& d) { tables(d)["plans"][0]["price_cents"] = 12.5; },
         AppError{"crm/invalid-input", "valore non ammesso in plans.price_cents: 12.5"}},
        {"a sex that is a boolean", [&](json& d) { tables(d)["members"][0]["sex"] = true; },
         AppError{"crm/invalid-input", "valore non ammesso in members.sex: true"}},
        {"a note that is a list", [&](json& d) { tables(d)["members"][0]["notes"] = json::array({1}); },
         AppError{"crm/invalid-input", "valore non ammesso in members.notes: [1]"}},
        {"an id beyond 64 bits", [&](json& d) { tables(d)["members"][0]["id"] = std::uint64_t{9223372036854775808u}; },
         AppError{"crm/invalid-input", "valore non ammesso in members.id: 9223372036854775808"}},
        {"a booking of nobody", [&](json& d) { tables(d)["crm_bookings"][0]["member_id"] = 2; },
         AppError{"crm/invalid-input", "backup CRM incoerente: 1 riferimenti senza destinazione"}},
        {"a negative joining fee",
         [&](json& d) { tables(d)["crm_settings"] = json::array({{{"key", "enrollment_fee_cents"}, {"value", "-500"}}}); },
         AppError{"crm/invalid-input", "la quota d'iscrizione non puo' essere negativa"}},
        {"a joining fee that is no number",
         [&](json& d) { tables(d)["crm_settings"] = json::array({{{"key", "enrollment_fee_cents"}, {"value", 500}}}); },
         AppError{"crm/invalid-input", "valore non valido in crm_settings.value (riga enrollment_fee_cents): 500"}},
        {"a port out of range",
         [&](json& d) { tables(d)["crm_settings"] = json::array({{{"key", "checkin_port"}, {"value", "80"}}}); },
         AppError{"crm/invalid-input", "la porta del tablet va da 1024 a 65535"}},
        {"a switch that is no switch",
         [&](json& d) { tables(d)["crm_settings"] = json::array({{{"key", "checkin_pin_enabled"}, {"value", "yes"}}}); },
         AppError{"crm/invalid-input", "valore non valido in crm_settings.value (riga checkin_pin_enabled): \"yes\""}},
        {"a since day that is no date",
         [&](json& d) {
             // A word is refused here, while an empty text is accepted further down as no since
             // day.
             tables(d)["crm_settings"] = json::array({{{"key", "checkin_attendance_since"}, {"value", "ieri"}}});
         },
         AppError{"crm/invalid-input", "valore non valido in crm_settings.value (riga checkin_attendance_since): \"ieri\""}},
        {"the same setting twice",
         [&](json& d) {
             // Each entry is valid by itself; the repeated key is what fails, and it fails in the
             // database. No message is given, so just the code is checked.
             tables(d)["crm_settings"] = json::array(
                 {{{"key", "checkin_port"}, {"value", "9000"}}, {{"key", "checkin_port"}, {"value", "9001"}}});
         },
         AppError{"db/constraint", ""}},
        {"a member without notes", [&](json& d) { tables(d)["members"][0].erase("notes"); },
         AppError{"db/constraint", "valore mancante in members.notes, riga con id 1"}},
        // Accepted.
        {"the base document", [](json&) {}, std::nullopt,
         [this] {
             // The seeding put rows in every table, so one member and no visits show that the old
             // contents were replaced, also in a table the document does not mention. The
             // subscription keeps its id 7.
             EXPECT_EQ(count("members"), 1);
             EXPECT_EQ(count("crm_bookings"), 1);
             EXPECT_EQ(count("crm_visits"), 0);
             EXPECT_EQ(one("SELECT id FROM subscriptions"), "7");
         }},
        {"a table key that tries SQL",
         [&](json& d) { tables(d)["members; DROP TABLE members; --"] = json::array({{{"id", 1}}}); }, std::nullopt,
         [this] { EXPECT_EQ(count("members"), 1); }},
        {"members that are not columns",
         [&](json& d) {
             // Unknown names are skipped at the top of the document and inside a row, whatever
             // their value. One of them is shaped like SQL, and the first name staying Anna shows
             // that it did not reach the statement.
             d["extra"] = true;
             tables(d)["members"][0]["first_name) VALUES (1); --"] = "x";
             tables(d)["members"][0]["unknown"] = json::array({1, 2});
         },
         std::nullopt, [this] { EXPECT_EQ(one("SELECT first_name FROM members"), "Anna"); }},
        {"a device carrying its secret",
         [&](json& d) {
             // The secret and the sequence of 41 are ignored even when a document brings them; the
             // device arrives with no secret and sequence 0.
             tables(d)["crm_devices"] = json::array({{{"id", 1}, {"name", "Tablet"}, {"token_hash", "h"},
                                                      {"paired_at", "2024-01-01T00:00:00Z"}, {"rejected_count", 0},
                                                      {"sign_secret", "s3cret"}, {"seq", 41}}});
         },
         std::nullopt,
         [this] { EXPECT_EQ(one("SELECT ifnull(sign_secret, 'none') || ' ' || seq FROM crm_devices"), "none 0"); }},
        {"settings turning the tablet on",
         [&](json& d) {
             // The switch and the schema version are known keys that an import does not take over,
             // mystery is an unknown key, and the last two entries have no key or are no object.
             // All of these are passed over without a refusal; the fee is the one value taken.
             tables(d)["crm_settings"] = json::array({{{"key", "checkin_tablet_enabled"}, {"value", "1"}},
                                                      {{"key", "schema_version"}, {"value", "1"}},
                                                      {{"key", "enrollment_fee_cents"}, {"value", "2500"}},
                                                      {{"key", "mystery"}, {"value", "x"}},
                                                      {{"value", "no key"}},
                                                      "not an object"});
         },
         std::nullopt,
         [this] {
             EXPECT_EQ(one("SELECT value FROM crm_settings WHERE key = 'checkin_tablet_enabled'"), "0");
             EXPECT_EQ(one("SELECT value FROM crm_settings WHERE key = 'schema_version'"), "5");
             EXPECT_EQ(one("SELECT value FROM crm_settings WHERE key = 'enrollment_fee_cents'"), "2500");
             EXPECT_EQ(one("SELECT count(*) FROM crm_settings WHERE key = 'mystery'"), "0");
             // The check-in keys the document lacks get their defaults.
             EXPECT_EQ(one("SELECT group_concat(key || '=' || value, ' ') FROM (SELECT * FROM crm_settings ORDER BY key)"),
                       "checkin_attendance_enabled=0 checkin_attendance_since= checkin_pin_enabled=1 checkin_port=8787 "
                       "checkin_tablet_enabled=0 enrollment_fee_cents=2500 schema_version=5");
         },
         "0"},
        {"what older exports carry",
         [&](json& d) {
             // From here on come values a stricter check would refuse but which must still come
             // in: rules that are no JSON, a negative number of entries, an expiry that is a word,
             // a visit time without seconds and one that is no time.
             tables(d)["plans"][0]["rules"] = "not json";
             tables(d)["subscriptions"][0]["entries_total"] = -2;
             tables(d)["medical_certificates"] = json::array({{{"id", 1}, {"member_id", 1}, {"kind", "agonistico"},
                                                               {"expires_on", "presto"}, {"created_at", "x"}}});
             tables(d)["crm_visits"] = json::array(
                 {{{"id", 1}, {"member_id", 1}, {"at", "2024-03-01T09:00"}, {"direction", "in"}, {"source", "qr"},
                   {"warnings", "[]"}, {"created_at", "x"}},
                  {{"id", 2}, {"member_id", 1}, {"at", "garbage"}, {"direction", "out"}, {"source", "reception"},
                   {"warnings", "not json"}, {"created_at", "x"}}});
             // The weekdays matter to a weekly series alone. With a daily one the unreadable text
             // is accepted, while the weekly case above is refused for XX.
             tables(d)["agenda_series"][0]["freq"] = "daily";
             tables(d)["agenda_series"][0]["by_weekday"] = "??";
             // The interval comes as text and is stored as a number: the check below reads
             // integer2, the type name followed by the value.
             tables(d)["agenda_series"][0]["interval"] = "2";
             tables(d)["crm_settings"] = json::array({{{"key", "checkin_attendance_since"}, {"value", ""}}});
         },
         std::nullopt,
         [this] {
             // The odd values must be stored as they came, not repaired or blanked.
             EXPECT_EQ(one("SELECT rules FROM plans"), "not json");
             EXPECT_EQ(one("SELECT entries_total FROM subscriptions"), "-2");
             EXPECT_EQ(one("SELECT group_concat(at, '|') FROM crm_visits"), "2024-03-01T09:00|garbage");
             EXPECT_EQ(one("SELECT typeof(interval) || interval FROM agenda_series"), "integer2");
             // The readers take them.
             EXPECT_TRUE(run("crm_report_monthly", {{"from", "2024-03"}, {"to", "2024-03"}, {"today", "2024-03-10"}}));
             // Accepting such rows is of use only if the report and the search can read them
             // without failing.
             EXPECT_TRUE(run("crm_member_search", {{"today", "2024-03-10"}}));
         }},
        {"a version 1 document with members and plans",
         [](json& d) {
             // A copy of the tables, taken before d is rebuilt with just members and plans.
             json t = d["tables"];
             d = json{{"version", 1}, {"tables", {{"members", t["members"]}, {"plans", t["plans"]}}}};
             d["tables"]["members"][0].erase("created_at");
             d["tables"]["members"][0]["created_at"] = "2020-01-01T00:00:00Z";
         },
         std::nullopt,
         [this] {
             // The tables that the document lacks end up empty although they were seeded, and a
             // column it lacks, such as the check-in code, ends up null.
             EXPECT_EQ(count("members"), 1);
             EXPECT_EQ(count("plans"), 1);
             EXPECT_EQ(count("subscriptions"), 0);
             EXPECT_EQ(count("crm_rooms"), 0);
             EXPECT_EQ(one("SELECT ifnull(checkin_code, 'none') FROM members"), "none");
         }},
        {"version 2, 3 and an empty document", [](json& d) { d = json{{"version", 3}, {"tables", json::object()}}; },
         std::nullopt, [this] { EXPECT_EQ(count("members"), 0); }},
    };

    // The order inside the loop matters: seed, set the switch, take the snapshot, then import. A
    // snapshot taken earlier would differ from the studio the import finds.
    for (const auto& c : cases) {
        // Every case starts from the same studio.
        sql("PRAGMA foreign_keys = OFF");
        // The foreign key switch has no effect inside a transaction in SQLite, so it is turned off
        // before BEGIN and on again after COMMIT. With it off, the tables can be emptied in the
        // order of the list, whichever refers to which.
        sql("BEGIN");
        for (const auto& t : vt::crm::backup::backup_tables()) sql("DELETE FROM " + std::string(t.name));
        seed_everything();
        // Set after the seeding, so that the value of the case is the one in place when the import
        // starts.
        sql(std::string("UPDATE crm_settings SET value = '") + c.tablet + "' WHERE key = 'checkin_tablet_enabled'");
        sql("COMMIT");
        sql("PRAGMA foreign_keys = ON");
        const Snapshot before = snapshot();
        json doc = base_doc();
        c.edit(doc);
        auto r = import_doc(doc);
        if (c.refused) {
            // An ASSERT, since r.error() may be read only when the import failed.
            ASSERT_FALSE(r) << c.name;
            EXPECT_EQ(r.error().code, c.refused->code) << c.name << ": " << r.error().message;
            if (!c.refused->message.empty()) {
                EXPECT_EQ(r.error().message, c.refused->message) << c.name;
            }
            // This also covers refusals that come late, such as a constraint hit while rows are
            // being written: those already written must be undone.
            EXPECT_EQ(snapshot(), before) << c.name << ": something was written";
            // The check without a studio finds faults in the document's form and values. A broken
            // constraint or a reference without a target passes it and shows up only in the
            // import. The booking of nobody, for instance, passes here and is refused there, while
            // a bad date is refused by both.
            EXPECT_EQ(vt::crm::check_crm_backup(doc).has_value(), c.refused->code == "db/constraint" ||
                                                                      c.refused->message.starts_with("backup CRM incoerente"))
                << c.name;
        } else {
            ASSERT_TRUE(r) << c.name << ": " << r.error().code << " " << r.error().message;
            // Runs right after the import, before the next round empties the tables.
            if (c.then) c.then();
            // Holds for every accepted document, whether or not it names the switch: the value
            // after the import is the one this computer had.
            EXPECT_EQ(one("SELECT value FROM crm_settings WHERE key = 'checkin_tablet_enabled'"), c.tablet) << c.name;
        }
    }
}

// The base document is given each version in turn with all its tables, so the version number alone
// must not cause a table or a column to be skipped.
TEST_F(Backup, DocumentsOfEveryVersionAreReadAlike) {
    for (int v = 1; v <= 4; ++v) {
        json doc = base_doc();
        doc["version"] = v;
        // Each import replaces the one before, so the rows at index 0 below belong to the current
        // version.
        ASSERT_TRUE(import_doc(doc)) << v;
        json out = export_doc();
        // An export is written as version 4 whatever version was imported.
        EXPECT_EQ(out["version"], 4);
        EXPECT_EQ(out["tables"]["subscriptions"][0]["start_date"], "2024-03-01") << v;
        EXPECT_EQ(out["tables"]["crm_bookings"][0]["id"], 5) << v;
    }
}

}  // namespace
}  // namespace vt::test::crm
