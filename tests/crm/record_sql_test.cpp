// Columns from records: the statement texts derived from the field tables,
// the columns they name against the real schema, and records written and
// read back through them.
#include <gtest/gtest.h>

#include <set>

#include "crm/agenda/records.h"
#include "crm/classes/records.h"
#include "crm/members/records.h"
#include "crm/plans/records.h"
#include "crm/record_sql.h"
#include "crm/sql.h"
#include "crm/subscriptions/records.h"
#include "crm_test_util.h"

namespace vt::test::crm {
namespace {

namespace c = vt::crm;
namespace sql = vt::crm::sql;

// Compares the derived SQL pieces with literal text. Column names follow the order of the record's
// fields, not the sorted order of the JSON keys, because binding and reading go by position.
TEST(RecordColumns, TextsDerivedFromTheFieldTables) {
    EXPECT_EQ(std::string_view(sql::columns<c::Member>),
              "id, first_name, last_name, birth_date, tax_code, sex, email, phone, street, postal_code, city, province, "
              "notes, athlete_key, created_at, archived_at");
    // The second argument is the number of the first placeholder. Five columns starting at 3 take
    // ?3 to ?7, which leaves ?1 and ?2 for other values of the statement.
    EXPECT_EQ(std::string_view(sql::assignments<c::Certificate, 3>),
              "id = ?3, member_id = ?4, kind = ?5, expires_on = ?6, created_at = ?7");
    // The first placeholder number, then how many: three from 9 give ?9, ?10 and ?11.
    EXPECT_EQ(std::string_view(sql::params<9, 3>), "?9, ?10, ?11");
    EXPECT_EQ(std::string_view(sql::param<12>), "?12");
    // Being constexpr, the whole statement is joined at compile time.
    constexpr auto select = sql::text("SELECT ", sql::columns<c::Stamps>, " FROM t WHERE id = ", sql::param<1>);
    EXPECT_EQ(std::string_view(select), "SELECT created_at, archived_at FROM t WHERE id = ?1");
    // The text must end in a zero byte just past its size, so that it can be used as a C string.
    EXPECT_EQ(select.c_str()[select.size()], '\0');
    EXPECT_EQ(sql::count<c::Member>, 16);
    EXPECT_EQ(sql::count<c::SubscriptionView>, 21);
}

// Reads the column names from SQLite itself. A table that does not exist gives an empty set, not
// an error.
std::set<std::string> table_columns(Conn& db, const std::string& table) {
    std::set<std::string> out;
    for (const auto& row : db.rows("SELECT name FROM pragma_table_info('" + table + "')")) out.insert(row[0]);
    return out;
}

// Undoes the ", " joining of a column list: "id, name" gives "id" and "name", and an empty list
// gives no items. At the last name no comma is found, so the rest is taken whole and the loop
// ends.
std::vector<std::string> split(std::string_view list) {
    std::vector<std::string> out;
    while (!list.empty()) {
        const auto comma = list.find(", ");
        out.emplace_back(list.substr(0, comma));
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 2);
    }
    return out;
}

TEST(RecordColumns, EveryDerivedColumnIsInItsTable) {
    Conn db;
    ASSERT_EQ(build_crm_version(db, 5), "");
    struct Case {
        const char* table;
        std::string_view columns;
        bool all;  // the record names every column of the table
    };
    const Case cases[] = {
        {"members", sql::columns<c::Member>, false},  // check-in code and PIN are not in the record
        {"medical_certificates", sql::columns<c::Certificate>, true},
        {"plans", sql::columns<c::Plan>, true},
        {"agenda_series", sql::columns<c::Series>, true},
        {"subscriptions", sql::columns<c::SubscriptionData>, false},  // the days and the entries load as other types
        {"crm_rooms", sql::columns<c::Room>, true},
        {"crm_instructors", sql::columns<c::Instructor>, true},
        {"crm_courses", sql::columns<c::Course>, true},
    };
    for (const auto& k : cases) {
        const auto in_table = table_columns(db, k.table);
        const auto named = split(k.columns);
        // A column named twice collapses in the set, so the two sizes would differ.
        const std::set<std::string> unique(named.begin(), named.end());
        EXPECT_EQ(unique.size(), named.size()) << k.table;
        for (const auto& col : named) EXPECT_TRUE(in_table.count(col)) << k.table << "." << col;
        // The loop above finds names the table lacks; this comparison also finds table columns the
        // record does not name.
        if (k.all) EXPECT_EQ(unique, in_table) << k.table;
    }
}

TEST(RecordColumns, ASeriesWrittenAndReadBack) {
    Conn db;
    ASSERT_EQ(build_crm_version(db, 5), "");
    // Columns and placeholders come from the same record, so their number and order agree with
    // what bind_record binds from 1 on.
    constexpr auto insert = sql::text("INSERT INTO agenda_series (", sql::columns<c::Series>, ") VALUES (",
                                      sql::params<1, sql::count<c::Series>>, ")");
    constexpr auto select = sql::text("SELECT ", sql::columns<c::Series>, " FROM agenda_series WHERE id = ?1");

    c::Series weekly;
    weekly.id = 3;
    weekly.kind = "lesson";
    weekly.title = "Pilates";
    weekly.start_date = "2026-03-02";
    weekly.all_day = true;
    weekly.freq = "weekly";
    weekly.interval = 2;
    weekly.by_weekday = {"MO", "TH"};
    weekly.count = 12;
    weekly.created_at = "2026-03-01T10:00:00Z";
    weekly.course_id = 2;
    weekly.capacity = 12;
    // Starts as a copy and changes what matters for storage: an empty weekday list, a false flag
    // and a start time that the first series does not have.
    c::Series single = weekly;
    single.id = 4;
    single.freq = "none";
    single.by_weekday.clear();
    single.all_day = false;
    single.start_time = "18:30";

    for (const c::Series& s : {weekly, single}) {
        c::Stmt st(db.get(), insert);
        ASSERT_TRUE(c::bind_record(st, 1, s).run());
        auto back = c::Stmt(db.get(), select, s.id).one(c::read_record<c::Series>);
        // The outer value says the query worked, the inner one that a row was found.
        ASSERT_TRUE(back && *back);
        EXPECT_EQ(c::encode(**back), c::encode(s));
    }
    EXPECT_EQ(db.one("SELECT by_weekday FROM agenda_series WHERE id = 3"), "MO,TH");
    // An empty list is stored as NULL, not as empty text, and must still read back as an empty
    // list.
    EXPECT_EQ(db.one("SELECT by_weekday FROM agenda_series WHERE id = 4"), "NULL");
    EXPECT_EQ(db.one("SELECT all_day FROM agenda_series WHERE id = 3"), "1");
}

}  // namespace
}  // namespace vt::test::crm
