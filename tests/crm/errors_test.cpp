// The CRM's error codes and the conversion of database failures.
#include <gtest/gtest.h>

#include <set>

#include "crm/errors.h"
#include "crm/sql.h"
#include "crm_test_util.h"

namespace vt::test::crm {
namespace {

TEST(CrmErrors, FortyFourCodesSpelledForTheFrontEnd) {
    auto codes = vt::crm::all_codes();
    // Adding or removing a code means changing this number as well.
    ASSERT_EQ(codes.size(), 44u);
    std::set<std::string> seen;
    for (const char* c : codes) {
        std::string code = c;
        EXPECT_TRUE(code.starts_with("crm/")) << code;
        // substr(4) skips "crm/". What remains may hold only lower-case letters and hyphens, so a
        // digit, an underscore or a second slash fails.
        for (char ch : code.substr(4)) EXPECT_TRUE((ch >= 'a' && ch <= 'z') || ch == '-') << code;
        // insert reports false in second when the code was already there, which catches
        // duplicates.
        EXPECT_TRUE(seen.insert(code).second) << code;
    }
    EXPECT_TRUE(seen.count("crm/lesson-has-history"));
    EXPECT_TRUE(seen.count("crm/checkin-server-off"));
    EXPECT_TRUE(seen.count("crm/no-free-pin"));
}

TEST(CrmErrors, StoreErrorsKeepTheirCodesAndMessages) {
    using store::StoreError;
    struct Case {
        StoreError e;
        AppError expected;
    };
    // Locked and constraint errors have fixed texts, while the others carry their detail into the
    // message. For schema_too_new the first number is the schema found and the second the newest
    // one supported.
    const Case cases[] = {
        {StoreError::io("disk"), {"db/io", "errore di accesso al file: disk"}},
        {StoreError::corrupt("x"), {"db/corrupt", "database illeggibile o corrotto: x"}},
        {StoreError::locked(), {"db/locked", "database occupato da un altro processo"}},
        {StoreError::unknown_store("s"), {"db/unknown-store", "store sconosciuto: s"}},
        {StoreError::unknown_index("i"), {"db/unknown-index", "indice sconosciuto: i"}},
        {StoreError::missing_key("k"), {"db/missing-key", "documento senza la proprieta' chiave \u00ABk\u00BB"}},
        {StoreError::constraint(), {"db/constraint", "chiave gia' presente: add non sovrascrive"}},
        {StoreError::schema_too_new(6, 5),
         {"db/schema-too-new", "database allo schema 6, questa versione ne conosce solo fino a 5"}},
    };
    for (const auto& k : cases) EXPECT_EQ(vt::crm::crm_error_from_store(k.e), k.expected);

    struct Sql {
        int rc;
        AppError expected;
    };
    // The two constraint entries are extended result codes, whose low byte holds the primary code:
    // 2067 & 0xff is 19, SQLITE_CONSTRAINT. Both must land on db/constraint, so comparing the raw
    // value with the primary code would not be enough. Busy, locked and constraint drop SQLite's
    // text; codes without a case of their own, such as SQLITE_RANGE, become db/io and keep it.
    const Sql sql[] = {
        {SQLITE_BUSY, {"db/locked", "database occupato da un altro processo"}},
        {SQLITE_LOCKED, {"db/locked", "database occupato da un altro processo"}},
        {SQLITE_CORRUPT, {"db/corrupt", "database illeggibile o corrotto: testo"}},
        {SQLITE_NOTADB, {"db/corrupt", "database illeggibile o corrotto: testo"}},
        {SQLITE_CONSTRAINT_UNIQUE, {"db/constraint", "chiave gia' presente: add non sovrascrive"}},
        {SQLITE_CONSTRAINT_FOREIGNKEY, {"db/constraint", "chiave gia' presente: add non sovrascrive"}},
        {SQLITE_ERROR, {"db/io", "errore di accesso al file: testo"}},
        {SQLITE_RANGE, {"db/io", "errore di accesso al file: testo"}},
    };
    for (const auto& k : sql) EXPECT_EQ(vt::crm::crm_error_from_sql(k.rc, "testo"), k.expected) << k.rc;

    EXPECT_EQ(vt::crm::err_unknown_command("x"), (AppError{"crm/unknown-command", "operazione sconosciuta: x"}));
    EXPECT_EQ(vt::crm::err_corrupt("data non valida nel database: 2024-13-01"),
              (AppError{"db/corrupt", "database illeggibile o corrotto: data non valida nel database: 2024-13-01"}));
}

TEST(CrmErrors, StatementFailuresThroughTheSqlLayer) {
    Conn c;
    ASSERT_EQ(c.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, code TEXT UNIQUE)"), "");
    auto ins = vt::crm::Stmt::prepare(c.get(), "INSERT INTO t (code) VALUES (?1)");
    ASSERT_TRUE(ins);
    ins->bind(1, "A");
    ASSERT_TRUE(ins->run());
    // The binding has to survive the reset: the second run inserts "A" again and hits the UNIQUE
    // column. A cleared parameter would be NULL, and NULLs don't collide under UNIQUE.
    ins->reset();
    auto dup = ins->run();
    ASSERT_FALSE(dup);
    EXPECT_EQ(dup.error(), (AppError{"db/constraint", "chiave gia' presente: add non sovrascrive"}));

    auto bad_bind = vt::crm::Stmt::prepare(c.get(), "SELECT code FROM t WHERE id = ?1");
    ASSERT_TRUE(bad_bind);
    // The statement has only ?1, so binding index 2 fails. That failure is held back and comes out
    // of the next step() instead of being lost.
    bad_bind->bind(2, std::int64_t{1});
    auto r = bad_bind->step();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, "db/io");

    // An unknown column already fails in prepare, so there is no statement to step, and SQLite's
    // own text ends up in the message.
    auto missing = vt::crm::Stmt::prepare(c.get(), "SELECT nope FROM t");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), (AppError{"db/io", "errore di accesso al file: no such column: nope"}));

    auto read = vt::crm::Stmt::prepare(c.get(), "SELECT id, code, NULL FROM t");
    ASSERT_TRUE(read);
    auto row = read->step();
    // Two checks in one: the step did not fail, and it produced a row. The refused duplicate left
    // just the first insert, which got id 1.
    ASSERT_TRUE(row && *row);
    EXPECT_EQ(read->column_int(0), 1);
    EXPECT_EQ(read->column_text(1), "A");
    EXPECT_EQ(read->column_opt_text(2), std::nullopt);
    // After the last row step() succeeds with false. value_or(true) turns an error into true, so a
    // failure can't pass for the end of the rows.
    EXPECT_EQ(read->step().value_or(true), false);
}

}  // namespace
}  // namespace vt::test::crm
