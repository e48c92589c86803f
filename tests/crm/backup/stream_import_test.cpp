// The import read as a stream: from the document's text (the SAX parser)
// and from a parsed value (a walk over it) it ends alike, and like the
// judgement of the whole document before any write: the first fault in the
// order of the list wins whatever order the document is written in, a key
// given twice keeps its last value, text that is not JSON is refused, and
// every refusal leaves the data as it was. The export reaches the page as
// its text and callers of the entry still get a value.
#include <sqlite3.h>

#include <algorithm>
#include <random>
#include <string>

#include "crm/backup/backup.h"
#include "crm/backup/large_studio.h"
#include "crm/insights/import_property.h"
#include "crm/insights/insights_fixture.h"
#include "support/store_support.h"
#include "wire/json_text.h"

namespace vt::test::crm {
namespace {

namespace prop = import_property;

// What one import led to, in a form that two ways of importing can be compared by. After a success
// the error is a default AppError, so comparing the errors of two endings works for accepted
// documents too.
struct Ending {
    bool ok = false;
    AppError error;
    std::string data;  // every CRM row after the import, before the rollback
};

// Valid tables of a small studio, each as one member of `tables`.
constexpr const char* kPlans =
    R"("plans":[{"id":1,"name":"Mensile","price_cents":5000,"duration_n":1,"duration_unit":"month","rules":"{}","active":1}])";
constexpr const char* kMembers =
    R"("members":[{"id":1,"first_name":"Anna","last_name":"Rossi","notes":"","created_at":"2024-01-01T00:00:00Z"}])";
// The bookings below point to series 3 and member 1, so a document that is to get as far as
// storing them needs this table and kMembers as well.
constexpr const char* kSeries =
    R"("agenda_series":[{"id":3,"kind":"lesson","title":"Pilates","notes":"","start_date":"2024-01-01","all_day":0,)"
    R"("start_time":"18:00","duration_min":60,"freq":"weekly","interval":1,"by_weekday":"MO,WE",)"
    R"("created_at":"2024-01-01T00:00:00Z","capacity":10}])";
// A bare row without its table, so that a test can write it twice in one list and get a duplicate
// id.
constexpr const char* kBooking =
    R"({"id":5,"series_id":3,"occurrence_date":"2024-03-04","member_id":1,"status":"booked","created_at":"x"})";
constexpr const char* kVisit =
    R"({"id":1,"member_id":1,"at":"2024-03-01T09:00:00","direction":"in","source":"qr","warnings":"[]","created_at":"x"})";

// Documents are put together as text because a json value could not hold a key given twice or a
// chosen order of members. The version goes in as it is, ahead of the tables.
std::string doc(const std::string& tables, const std::string& version = "4") {
    return R"({"version":)" + version + R"(,"tables":{)" + tables + "}}";
}

class StreamImport : public Insights {
protected:
    // The seeded rows give a refused import something to lose, so that comparing the data before
    // and after means something.
    void SetUp() override { sql(prop::kSeedSql); }

    // Runs an import inside a transaction that is always rolled back, so a test can try many
    // documents against the same starting data.
    template <class Import>
    Ending ending(Import&& import) {
        const std::string before = prop::dump_crm(conn());
        sql("BEGIN");
        CmdResult<void> r = import();
        // The members are filled from left to right and before the rollback, so the dump shows
        // what the import itself left in the tables.
        Ending e{r.has_value(), r ? AppError{} : r.error(), prop::dump_crm(conn())};
        sql("ROLLBACK");
        // This also fails if the import ends the caller's transaction by itself, since the
        // rollback could then no longer bring back the rows.
        EXPECT_EQ(prop::dump_crm(conn()), before);
        return e;
    }
    // A refusal of the text takes back its own writes, before the rollback.
    Ending from_text(const std::string& text) {
        // Taken apart from the dump in ending, whose copy is not handed out; it is compared with
        // the data as it stood before the rollback.
        const std::string before = prop::dump_crm(conn());
        Ending e = ending([&] { return vt::crm::import_crm_text(conn(), text); });
        if (!e.ok) {
            EXPECT_EQ(e.data, before) << "a refused text left rows behind: " << e.error.message;
        }
        return e;
    }
    Ending from_value(const json& value) {
        return ending([&] { return vt::crm::import_crm(conn(), value); });
    }
    // Both ways; they must end alike.
    Ending both(const std::string& text) {
        const Ending t = from_text(text);
        // json::parse keeps the last value of a repeated key, which is the rule the stream has to
        // match. It throws on text that is not JSON, so this helper is only for well-formed
        // documents.
        const Ending v = from_value(json::parse(text));
        EXPECT_EQ(t.ok, v.ok) << text;
        EXPECT_EQ(t.error, v.error) << text;
        // The data is compared only after a success; for a refusal from_text has already checked
        // that nothing was left behind.
        if (t.ok) {
            EXPECT_EQ(t.data, v.data) << text;
        }
        return t;
    }
};

TEST_F(StreamImport, TheFirstFaultInTheOrderOfTheListWinsWhateverTheDocumentsOrder) {
    const std::string bad_price =
        R"("plans":[{"id":1,"name":"Mensile","price_cents":12.5,"duration_n":1,"duration_unit":"month","rules":"{}"}])";
    const std::string bad_visit = R"("crm_visits":[{"id":1,"member_id":true}])";
    const std::string bad_port = R"("crm_settings":[{"key":"checkin_port","value":"80"}])";
    // Each booking is valid alone, so the fault appears only when the database gets the same id a
    // second time.
    const std::string twin_bookings = std::string(R"("crm_bookings":[)") + kBooking + "," + kBooking + "]";
    const std::string member_without_notes =
        R"("members":[{"id":1,"first_name":"Anna","last_name":"Rossi","created_at":"2024-01-01T00:00:00Z"}])";
    const std::string member_id_text =
        R"("members":[{"id":"one","first_name":"Anna","last_name":"Rossi","notes":"","created_at":"x"}])";
    const std::string booking_id_text =
        R"("crm_bookings":[{"id":"five","series_id":3,"occurrence_date":"2024-03-04","member_id":1,"status":"booked",)"
        R"("created_at":"x"}])";
    const std::string twin_plans = std::string(R"("plans":[)") +
                                   R"({"id":1,"name":"A","price_cents":1,"duration_n":1,"duration_unit":"day","rules":"{}"},)"
                                   R"({"id":1,"name":"B","price_cents":1,"duration_n":1,"duration_unit":"day","rules":"{}"}])";
    // Both ports are in the allowed range, which leaves the repeated key as the only fault of this
    // table.
    const std::string twin_port =
        R"("crm_settings":[{"key":"checkin_port","value":"9000"},{"key":"checkin_port","value":"9001"}])";
    // Row 6 has a day of one digit and comes after two rows with the same id, so the database
    // could object to the duplicate before the date is even read.
    const std::string bookings_then_bad_date =
        std::string(R"("crm_bookings":[)") + kBooking + "," + kBooking +
        R"(,{"id":6,"series_id":3,"occurrence_date":"2024-03-4","member_id":1,"status":"booked","created_at":"x"}])";
    struct Case {
        const char* name;
        std::string text;
        AppError error;  // an empty message: only the code is fixed
        const char* names = "";  // a part of the database's message
    };
    // Together the cases fix the ranking. The version comes first, even when written last.
    // Settings come before plans, and plans before visits: a price of 12.5 wins over a visit
    // written ahead of it. A refused value also wins over a database failure in an earlier table:
    // two plans with id 1 lose to a visit whose member_id is true. Between failures met while
    // storing, members come before bookings, whichever the text has first.
    const Case cases[] = {
        {"a refused visit written before a refused plan", doc(bad_visit + "," + kMembers + "," + bad_price),
         {"crm/invalid-input", "valore non ammesso in plans.price_cents: 12.5"}},
        {"a refused plan written before a refused setting", doc(bad_price + "," + bad_port),
         {"crm/invalid-input", "la porta del tablet va da 1024 a 65535"}},
        {"a duplicate booking written before a member whose id is a text",
         doc(std::string(kPlans) + "," + kSeries + "," + twin_bookings + "," + member_id_text),
         {"db/io", ""}, "datatype mismatch"},
        {"a booking whose id is a text written before a member without notes",
         doc(std::string(kPlans) + "," + kSeries + "," + booking_id_text + "," + member_without_notes),
         {"db/constraint", "valore mancante in members.notes, riga con id 1"}},
        {"a database failure before a refused value", doc(twin_plans + "," + kMembers + "," + bad_visit),
         {"crm/invalid-input", "valore non ammesso in crm_visits.member_id: true"}},
        {"a member whose id is a text written before a setting given twice", doc(member_id_text + "," + twin_port),
         {"db/constraint", "chiave gia' presente: add non sovrascrive"}},
        {"a bad date after a duplicate booking of the same table",
         doc(std::string(kPlans) + "," + kMembers + "," + kSeries + "," + bookings_then_bad_date),
         {"crm/invalid-input", "valore non valido in crm_bookings.occurrence_date (riga 6): \"2024-03-4\""}},
        {"settings that are not a list after a refused plan", doc(bad_price + R"(,"crm_settings":{})"),
         {"crm/invalid-input", "la tabella crm_settings non e' un elenco"}},
        {"a refused value, and a version written last that is unknown",
         R"({"tables":{)" + bad_visit + R"(},"version":9})", {"crm/invalid-input", "versione del backup CRM sconosciuta"}},
        {"tables that are no object", R"({"version":4,"tables":[)" + std::string(kVisit) + "]}",
         {"crm/invalid-input", "backup CRM senza tabelle"}},
    };
    for (const auto& c : cases) {
        const Ending e = both(c.text);
        ASSERT_FALSE(e.ok) << c.name;
        EXPECT_EQ(e.error.code, c.error.code) << c.name << ": " << e.error.message;
        // Where the wording is the database's own, the case fixes only the code here and a part of
        // the message below.
        if (!c.error.message.empty()) {
            EXPECT_EQ(e.error.message, c.error.message) << c.name;
        }
        EXPECT_NE(e.error.message.find(c.names), std::string::npos) << c.name << ": " << e.error.message;
    }
}

TEST_F(StreamImport, AKeyGivenTwiceKeepsItsLastValue) {
    const std::string member_twice =
        R"("members":[{"id":1,"first_name":"Anna","last_name":"Rossi","notes":"first","notes":"last",)"
        R"("created_at":"2024-01-01T00:00:00Z"}])";
    // Reading the text once from start to end meets the row with id true first, but that fault
    // must not count, because a second members list replaces the first.
    const std::string refused_then_good = R"("members":[{"id":true}],)" + std::string(kMembers);
    struct Case {
        const char* name;
        std::string text;
        bool ok;
        const char* check = "";  // SQL answering "1" after the import
    };
    // The reverse is covered too: a good value followed by a refused one is refused. The case with
    // the known version last also shows that tables missing from the document end up empty, since
    // no seeded member remains.
    const Case cases[] = {
        {"a row member", doc(std::string(kPlans) + "," + member_twice), true,
         "SELECT notes = 'last' FROM members WHERE id = 1"},
        {"a table, the first one refused", doc(std::string(kPlans) + "," + refused_then_good), true,
         "SELECT count(*) = 1 FROM members WHERE first_name = 'Anna'"},
        {"a table, the last one refused", doc(std::string(kMembers) + R"(,"members":[{"id":true}])"), false},
        {"the tables, the first ones refused", R"({"version":4,"tables":{"plans":5},"tables":{)" + std::string(kMembers) + "}}",
         true, "SELECT count(*) = 1 FROM members"},
        {"the settings' value",
         doc(R"("crm_settings":[{"key":"checkin_port","value":"80","value":"9100"}])"), true,
         "SELECT value = '9100' FROM crm_settings WHERE key = 'checkin_port'"},
        {"the version, the last one known", R"({"version":9,"tables":{},"version":4})", true,
         "SELECT count(*) = 0 FROM members"},
        {"the version, the last one unknown", R"({"version":4,"tables":{},"version":9})", false},
    };
    for (const auto& c : cases) {
        std::string checked;
        // The check has to run inside the callback, because ending rolls the import back before it
        // returns.
        const Ending t = ending([&] {
            auto r = vt::crm::import_crm_text(conn(), c.text);
            if (r && *c.check) checked = one(c.check);
            return r;
        });
        const Ending v = from_value(json::parse(c.text));
        EXPECT_EQ(t.ok, c.ok) << c.name << ": " << t.error.message;
        EXPECT_EQ(t.error, v.error) << c.name;
        if (c.ok) {
            EXPECT_EQ(t.data, v.data) << c.name;
            if (*c.check) {
                EXPECT_EQ(checked, "1") << c.name;
            }
        }
    }
}

TEST_F(StreamImport, TextThatIsNotJsonIsRefusedWithNothingWritten) {
    const std::string whole = doc(std::string(kPlans) + "," + kMembers);
    // The text ends in "]}}", so cutting three characters leaves the plan and the member complete
    // but their list unclosed: the fault shows only after whole rows have been read.
    const std::string texts[] = {
        whole.substr(0, whole.size() - 3),     // cut off after its rows
        whole + " {}",                         // something after the document
        doc(R"("members":[{"notes":")" + std::string("\xFF") + R"("}])"),  // a string that is no UTF-8
        doc(R"("members":[{"notes":"\ud800"}])"),                          // half a surrogate pair
        "",
    };
    // No transaction is rolled back between the rounds, so one text that left rows behind would
    // show here and in the rounds after it.
    const std::string before = prop::dump_crm(conn());
    for (const auto& text : texts) {
        // Without a transaction around it too: the import takes back its own writes.
        auto r = vt::crm::import_crm_text(conn(), text);
        ASSERT_FALSE(r) << text;
        EXPECT_EQ(r.error().code, "crm/invalid-input");
        // Only the start of the message is fixed; what follows depends on the kind of fault in the
        // text.
        EXPECT_TRUE(r.error().message.starts_with("backup CRM non leggibile: ")) << r.error().message;
        EXPECT_EQ(prop::dump_crm(conn()), before) << text;
    }
    // And a good one outside a transaction is written whole.
    ASSERT_TRUE(vt::crm::import_crm_text(conn(), whole));
    EXPECT_EQ(count("members"), 1);
    EXPECT_EQ(count("crm_visits"), 0);
}

// Text with the members of every object in random order, and now and then a
// member given twice, a different value first.
void scramble(const json& v, std::mt19937& rng, std::string& out) {
    if (v.is_object()) {
        // The pointers lead into v, which stays unchanged for the whole call, so only the small
        // list is shuffled and no subtree is copied.
        std::vector<std::pair<std::string, const json*>> members;
        for (auto it = v.begin(); it != v.end(); ++it) members.emplace_back(it.key(), &*it);
        std::shuffle(members.begin(), members.end(), rng);
        out += '{';
        for (std::size_t i = 0; i < members.size(); ++i) {
            const std::string key = json(members[i].first).dump();
            if (i) out += ',';
            // About one key in thirty is written first with [true] and then with its real value.
            // As the last one counts, the meaning stays the same, but a reader that judged the
            // first one would refuse the document.
            if (rng() % 30 == 0) out += key + ":[true],";
            out += key + ":";
            scramble(*members[i].second, rng, out);
        }
        out += '}';
    } else if (v.is_array()) {
        out += '[';
        // Elements keep their order, because in a list, unlike in an object, the order is part of
        // the value.
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (i) out += ',';
            scramble(v[i], rng, out);
        }
        out += ']';
    } else {
        out += v.dump();
    }
}

TEST_F(StreamImport, ScrambledDocumentsEndAsTheirParsedValues) {
    // The export of the studio with one or two values changed, in any order.
    const json original = ok("crm_export", nullptr);
    // A mix of values that fit some columns and not others, so that the documents end in
    // acceptance as well as in different refusals.
    const json values[] = {nullptr, true, 12.5, -1, 0, 2, "", "x", "2024-02-30", json::array({1}), "80", "weekly"};
    // A fixed seed gives the same numbers in each run, so a failing document can be produced
    // again.
    std::mt19937 rng(20240310);
    int accepted = 0;
    for (int n = 0; n < 200; ++n) {
        json d = original;
        for (int k = 1 + static_cast<int>(rng() % 2); k > 0; --k) {
            json& rows = d["tables"][std::next(d["tables"].begin(), static_cast<long>(rng() % d["tables"].size())).key()];
            // Must come before the next line, where the remainder by a size of zero would be
            // undefined. Such a turn changes nothing, so a document may also go through unchanged.
            if (rows.empty()) continue;
            json& row = rows[rng() % rows.size()];
            // value() gives a reference into the row, so the assignment changes d in place.
            std::next(row.begin(), static_cast<long>(rng() % row.size())).value() = values[rng() % std::size(values)];
        }
        std::string text;
        scramble(d, rng, text);
        const Ending t = from_text(text);
        const Ending v = from_value(json::parse(text));
        // Comparing the errors also compares the outcome, as an accepted import carries the
        // default error. ASSERT stops at the first difference and prints the document that caused
        // it.
        ASSERT_EQ(t.error, v.error) << text;
        if (t.ok) {
            ASSERT_EQ(t.data, v.data) << text;
            ++accepted;
        }
    }
    // Makes sure the comparison of the data was really reached; if nearly all documents were
    // refused, the test would say little about accepted ones.
    EXPECT_GT(accepted, 20);
}

// The same helpers on the larger studio. SetUp does not call the one it overrides, so the rows of
// the small seed are not mixed in.
class StreamImportLarge : public StreamImport {
protected:
    void SetUp() override { sql(kLargeStudioSql); }
};

TEST_F(StreamImportLarge, ComesBackFromItsTextAsFromItsValue) {
    // The import refuses floating values, which the export writes, and
    // takes only the settings it knows.
    sql("UPDATE crm_rooms SET capacity = NULL WHERE typeof(capacity) <> 'integer'");
    sql("DELETE FROM crm_settings WHERE key = 'zz_note'");
    auto text = vt::crm::export_crm_text(conn());
    ASSERT_TRUE(text);
    const Ending e = both(*text);
    ASSERT_TRUE(e.ok) << e.error.message;

    // The same document, its members in reverse order everywhere, reads alike.
    json reversed = json::parse(*text);
    // Written out as text because a json object keeps its own order of keys and could not hold the
    // reversed one.
    std::string written = "{";
    bool first = true;
    std::vector<std::string> tables;
    for (auto& [name, rows] : reversed["tables"].items()) {
        std::string list = "[";
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // The members of a row are collected first and then joined from the back; the rows
            // themselves stay in their order, as they belong to a list.
            std::vector<std::string> members;
            for (auto& [k, v] : rows[i].items()) members.push_back(json(k).dump() + ":" + v.dump());
            std::string row = "{";
            for (auto it = members.rbegin(); it != members.rend(); ++it) row += (it == members.rbegin() ? "" : ",") + *it;
            list += (i ? "," : "") + row + "}";
        }
        tables.push_back(json(name).dump() + ":" + list + "]");
    }
    written += R"("version":4,"tables":{)";
    for (auto it = tables.rbegin(); it != tables.rend(); ++it) {
        written += (first ? "" : ",") + *it;
        first = false;
    }
    written += "}}";
    const Ending r = from_text(written);
    ASSERT_TRUE(r.ok) << r.error.message;
    EXPECT_EQ(r.data, e.data);

    // Imported for good, the studio exports the same bytes again.
    sql("BEGIN");
    ASSERT_TRUE(vt::crm::import_crm_text(conn(), *text));
    sql("COMMIT");
    auto again = vt::crm::export_crm_text(conn());
    ASSERT_TRUE(again);
    // The texts are compared inside EXPECT_TRUE so that a difference does not print both of them
    // in full.
    EXPECT_TRUE(*again == *text);
}

TEST_F(StreamImport, TheExportReachesThePageAsTextAndTheEntryAsAValue) {
    // At the command layer the answer travels in text and value stays null, while the ok helper
    // further down gets the same export as a value.
    const commands::Outcome o = call(app_, "crm", {{"cmd", "crm_export"}, {"args", nullptr}});
    ASSERT_TRUE(o.ok);
    EXPECT_TRUE(o.value.is_null());
    EXPECT_FALSE(o.text.empty());
    const json value = ok("crm_export", nullptr);
    EXPECT_EQ(value, json::parse(o.text));
    EXPECT_EQ(value["tables"]["members"].size(), 2u);

    auto as_text = vt::crm::crm(db(), "crm_export", nullptr, [] { return std::chrono::system_clock::now(); },
                                vt::crm::AnswerForm::Text);
    ASSERT_TRUE(as_text);
    // The answer is still a json value that carries the text inside; json_text_of gives a pointer
    // to that text, or null when the value carries none.
    std::string* t = wire::json_text_of(*as_text);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(*t, o.text);
    // A value of the same shape parsed from text is never taken for one.
    json look_alike = json::parse(R"([{"bytes":[],"subtype":1246973774},"{}"])");
    EXPECT_EQ(wire::json_text_of(look_alike), nullptr);
}

}  // namespace
}  // namespace vt::test::crm
