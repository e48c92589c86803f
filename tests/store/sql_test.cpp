// The one SQLite layer on an in-memory database: failures of preparing and
// binding answered by the first step in the caller's error type, the row
// walks (one, each, all) and the transaction guard's ends.
#include <gtest/gtest.h>

#include "store/sql.h"
#include "support/raw_db.h"

namespace vt::test {
namespace {

using store::SqlRow;
using store::StoreError;
using store::Tx;
using CmdStmt = store::Statement<AppError>;
using store::Stmt;

// Drives the statement wrapper and the transaction guard directly, on three rows with ids 1 to 3
// and names a, b and c. A statement takes its SQL and values when it is built, keeps the first
// failure, and answers it when it is stepped, in the error type it was declared with. Row walks
// hand each row to a reader, whose own failure ends the walk. The transaction guard commits or
// rolls back according to the result passed to finish, and rolls back if it is dropped without
// one. Tests share one connection through c(), so changes made early in a test stay visible later
// in it.
class SqlLayer : public ::testing::Test {
protected:
    RawDb db;
    sqlite3* c() { return db.get(); }
    void SetUp() override {
        ASSERT_EQ(db.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT UNIQUE, note TEXT);"
                          "INSERT INTO t (name, note) VALUES ('a', NULL), ('b', 'x'), ('c', 'y');"),
                  "");
    }
    std::string count() { return db.one("SELECT count(*) FROM t"); }
};

// Columns count from 0, unlike bound parameters, which count from 1.
std::int64_t id_of(const SqlRow& row) { return row.column_int(0); }

TEST_F(SqlLayer, FailuresAreAnsweredByTheFirstStepInTheCallersType) {
    struct Case {
        const char* what;
        std::function<Result<bool, AppError>(sqlite3*)> step;
        AppError expected;
    };
    // Nothing is reported while building or binding; step() answers for both. In the second case
    // the value 2 has no parameter to go to. In the third, bind(3, 1) fails and the valid bind(1,
    // 1) after it does not clear that error. The constraint case reuses the name a, which is
    // UNIQUE.
    const Case cases[] = {
        {"sql that does not prepare", [](sqlite3* c) { return CmdStmt(c, "SELECT nope FROM t").step(); },
         {"db/io", "errore di accesso al file: no such column: nope"}},
        {"a value for a parameter that is not there",
         [](sqlite3* c) { return CmdStmt(c, "SELECT id FROM t WHERE id = ?1", 1, 2).step(); },
         {"db/io", "errore di accesso al file: column index out of range"}},
        {"the first failure is kept, later values are not bound",
         [](sqlite3* c) { return CmdStmt(c, "SELECT id FROM t WHERE id = ?1").bind(3, 1).bind(1, 1).step(); },
         {"db/io", "errore di accesso al file: column index out of range"}},
        {"a constraint", [](sqlite3* c) { return CmdStmt(c, "INSERT INTO t (name) VALUES (?1)", "a").step(); },
         {"db/constraint", "chiave gia' presente: add non sovrascrive"}},
        {"empty text", [](sqlite3* c) { return CmdStmt(c, "  ").step(); },
         {"db/io", "errore di accesso al file: istruzione SQL vuota"}},
    };
    for (const auto& k : cases) {
        auto r = k.step(c());
        ASSERT_FALSE(r) << k.what;
        EXPECT_EQ(r.error(), k.expected) << k.what;
    }
    // Unlike the constructor, prepare() answers at once. With StoreError the detail is bare; the
    // longer Italian prefix seen above belongs to the AppError form.
    auto eager = Stmt::prepare(c(), "SELECT nope FROM t");
    ASSERT_FALSE(eager);
    EXPECT_EQ(eager.error(), StoreError::io("no such column: nope"));
    EXPECT_EQ(count(), "3");
}

TEST_F(SqlLayer, RowWalks) {
    // Names above a match ids 2 and 3; one() takes the first and gives 2.
    auto first = Stmt(c(), "SELECT id FROM t WHERE name > ?1 ORDER BY id", "a").one(id_of);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, std::optional<std::int64_t>(2));
    // An empty optional binds NULL, and name = NULL is never true. No row is not an error here:
    // the result succeeds and holds nullopt.
    auto none = Stmt(c(), "SELECT id FROM t WHERE name = ?1", std::optional<std::string>()).one(id_of);
    ASSERT_TRUE(none);
    EXPECT_EQ(*none, std::nullopt);
    // The second callable supplies the error for a missing row, so absence becomes a failure
    // instead of an empty optional.
    auto missing = CmdStmt(c(), "SELECT id FROM t WHERE id = ?1", 9).one(id_of, [] { return AppError{"x/none", "none"}; });
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), (AppError{"x/none", "none"}));

    auto notes = Stmt(c(), "SELECT note FROM t ORDER BY id").all([](const SqlRow& r) { return r.column_opt_text(0); });
    ASSERT_TRUE(notes);
    EXPECT_EQ(*notes, (std::vector<std::optional<std::string>>{std::nullopt, "x", "y"}));

    // A reader's failure ends the walk and is the answer.
    int seen = 0;
    auto stopped = Stmt(c(), "SELECT id FROM t ORDER BY id").each([&](const SqlRow& r) -> Result<void, StoreError> {
        ++seen;
        // Rows 1 and 2 are read and row 3 is never reached, hence seen is 2.
        if (r.column_int(0) == 2) return std::unexpected(StoreError::corrupt("due"));
        return {};
    });
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error(), StoreError::corrupt("due"));
    EXPECT_EQ(seen, 2);
    auto read = Stmt(c(), "SELECT id, name FROM t ORDER BY id").all([](const SqlRow& r) -> Result<std::string, StoreError> {
        // The names a and b were already collected when row 3 fails; the caller gets the error
        // alone, not a partial list.
        if (r.column_int(0) == 3) return std::unexpected(StoreError::corrupt("tre"));
        return r.column_text(1);
    });
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), StoreError::corrupt("tre"));

    // Values of every kind; a statement run again after a reset keeps them.
    auto kinds = Stmt(c(), "SELECT typeof(?1), typeof(?2), typeof(?3), typeof(?4), ?3, typeof(?5)",
                      std::variant<std::int64_t, std::string>(std::int64_t{7}),
                      std::variant<std::int64_t, std::string>(std::string("7")), true, std::nullopt, 2.5f > 2)
                     .one([](const SqlRow& r) {
                         std::string out;
                         for (int i = 0; i < 6; ++i) out += r.column_text(i) + ";";
                         return out;
                     });
    ASSERT_TRUE(kinds);
    // Two dereferences: one for the Result, one for the optional row. The bool true is stored as
    // integer 1, and the last argument is the comparison 2.5f > 2, hence a bool as well and not a
    // float.
    EXPECT_EQ(**kinds, "integer;text;integer;null;1;integer;");
    Stmt insert(c(), "INSERT INTO t (id, name, note) VALUES (?1, ?2, ?3)");
    insert.bind_all(10, std::string("d"), "n");
    ASSERT_TRUE(insert.run());
    insert.reset();
    // Only ?1 and ?2 are bound again. reset() keeps earlier bindings, so ?3 is still n and row 11
    // gets that note.
    insert.bind(1, std::int64_t{11}).bind(2, std::string_view("e"));
    ASSERT_TRUE(insert.run());
    EXPECT_EQ(db.rows("SELECT id, name, note FROM t WHERE id >= 10"),
              (std::vector<std::vector<std::string>>{{"10", "d", "n"}, {"11", "e", "n"}}));
    // Counts the rows of the latest INSERT only, not both; the SELECT in between does not alter
    // the number.
    EXPECT_EQ(store::changes(c()), 1);
}

TEST_F(SqlLayer, TheTransactionGuardCommitsOrRollsBack) {
    // Begins, works and hands the result to finish, which returns the final outcome. A success
    // moves the count from 3 to 4; with fail set the result is an error and the count stays at 4.
    auto work = [&](Tx mode, bool fail) {
        auto tx = store::Transaction<StoreError>::begin(c(), mode);
        EXPECT_TRUE(tx);
        Result<void, StoreError> out = store::exec_sql(c(), "INSERT INTO t (name) VALUES ('n')");
        if (fail) out = std::unexpected(StoreError::io("no"));
        out = tx->finish(std::move(out));
        EXPECT_FALSE(tx->stuck());
        return out.has_value();
    };
    EXPECT_TRUE(work(Tx::Deferred, false));
    EXPECT_EQ(count(), "4");
    EXPECT_FALSE(work(Tx::Immediate, true));
    EXPECT_EQ(count(), "4");
    EXPECT_TRUE(sqlite3_get_autocommit(c()));

    // Left without an end: rolled back.
    {
        // No finish is called, so the end of this block is what brings the deleted rows back.
        auto tx = store::Transaction<StoreError>::begin(c());
        ASSERT_TRUE(store::exec_sql(c(), "DELETE FROM t"));
    }
    EXPECT_EQ(count(), "4");

    // Tx::None: a transaction the work began and left open after a failure
    // is rolled back too; after a success it is left as it is.
    auto none = store::Transaction<AppError>::begin(c(), Tx::None);
    ASSERT_TRUE(none);
    // The guard began nothing, so this BEGIN is allowed; inside an open transaction SQLite would
    // refuse it.
    ASSERT_TRUE(store::exec_sql(c(), "BEGIN; DELETE FROM t;"));
    auto failed = none->finish(CmdResult<int>(std::unexpected(AppError{"x/y", "z"})));
    EXPECT_EQ(failed.error(), (AppError{"x/y", "z"}));
    EXPECT_TRUE(sqlite3_get_autocommit(c()));
    EXPECT_EQ(count(), "4");

    // A COMMIT that fails is rolled back and answered.
    ASSERT_EQ(db.exec("CREATE TABLE p (id INTEGER PRIMARY KEY);"
                      "CREATE TABLE k (p INTEGER REFERENCES p(id) DEFERRABLE INITIALLY DEFERRED);"
                      "PRAGMA foreign_keys = ON;"),
              "");
    auto tx = store::Transaction<AppError>::begin(c());
    // 5 has no parent in p, but the deferred key is checked only at COMMIT. finish is given a
    // success, tries to commit, is refused and rolls back, so the emptied t is back at 4 rows and
    // k at 0.
    ASSERT_TRUE(store::exec_sql(c(), "INSERT INTO k VALUES (5); DELETE FROM t;"));
    auto committed = tx->finish(CmdResult<void>());
    ASSERT_FALSE(committed);
    EXPECT_EQ(committed.error().code, "db/constraint");
    // The rollback after the refused commit worked, so the connection is free for more work.
    EXPECT_FALSE(tx->stuck());
    EXPECT_TRUE(sqlite3_get_autocommit(c()));
    EXPECT_EQ(count(), "4");
    EXPECT_EQ(db.one("SELECT count(*) FROM k"), "0");
}

}  // namespace
}  // namespace vt::test
