// The connection's statement cache on a real database file: statements come
// back reset and with their values cleared, the same text in use twice at
// once gets its own statement, a schema change is followed, and closing
// the connection finalises what the cache kept.
#include <gtest/gtest.h>

#include "store/sql.h"
#include "support/raw_db.h"
#include "support/store_support.h"

namespace vt::test {
namespace {

using store::SqlRow;
using store::Stmt;

constexpr const char* kNames = "SELECT name FROM t WHERE id >= ?1 ORDER BY id";
constexpr const char* kName = "SELECT name FROM t WHERE id = ?1";

class StatementCache : public ::testing::Test {
protected:
    TempDir dir;
    sqlite3* conn = nullptr;
    void SetUp() override {
        ASSERT_EQ(sqlite3_open((dir / "c.db").c_str(), &conn), SQLITE_OK);
        ASSERT_TRUE(store::exec_sql(conn, "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT);"
                                          "INSERT INTO t (name) VALUES ('a'), ('b'), ('c');"));
        store::enable_statement_cache(conn);
    }
    void TearDown() override { store::close_connection(conn); }

    std::vector<std::string> names(std::int64_t from) {
        auto all = Stmt(conn, kNames, from).all([](const SqlRow& r) { return r.column_text(0); });
        EXPECT_TRUE(all);
        return all.value_or(std::vector<std::string>{});
    }
};

TEST_F(StatementCache, StatementsComeBackResetAndCleared) {
    EXPECT_EQ(store::cached_statement_count(conn), 0u);
    EXPECT_EQ(names(2), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(store::cached_statement_count(conn), 1u);
    {
        // left in the middle of its rows, with a value bound
        Stmt st(conn, kNames, 1);
        ASSERT_TRUE(st.step().value_or(false));
    }
    EXPECT_EQ(store::cached_statement_count(conn), 1u);
    // the value is gone: NULL matches no row
    auto none = Stmt(conn, kNames).all([](const SqlRow& r) { return r.column_text(0); });
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    EXPECT_EQ(names(1), (std::vector<std::string>{"a", "b", "c"}));
    // a write through a kept statement, then its reads
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(Stmt(conn, "INSERT INTO t (name) VALUES (?1)", "n").run());
    EXPECT_EQ(names(4), (std::vector<std::string>{"n", "n", "n"}));
    EXPECT_EQ(store::cached_statement_count(conn), 2u);
}

TEST_F(StatementCache, TheSameTextTwiceAtOnce) {
    std::vector<std::string> pairs;
    auto outer = Stmt(conn, kNames, 1).each([&](const SqlRow& a) -> Result<void, store::StoreError> {
        const std::string first = a.column_text(0);
        return Stmt(conn, kNames, 1).each([&](const SqlRow& b) { pairs.push_back(first + b.column_text(0)); });
    });
    ASSERT_TRUE(outer);
    EXPECT_EQ(pairs, (std::vector<std::string>{"aa", "ab", "ac", "ba", "bb", "bc", "ca", "cb", "cc"}));
    EXPECT_EQ(store::cached_statement_count(conn), 2u);
    // moved statements give back one each
    Stmt moved = Stmt(conn, kName, 2);
    Stmt other(conn, kName, 3);
    other = std::move(moved);
    EXPECT_EQ(other.one([](const SqlRow& r) { return r.column_text(0); }).value_or(std::nullopt), "b");
}

TEST_F(StatementCache, SchemaChangesAreFollowed) {
    EXPECT_EQ(names(1).size(), 3u);
    ASSERT_TRUE(store::exec_sql(conn, "DROP TABLE t; CREATE TABLE t (id INTEGER PRIMARY KEY, extra TEXT, name TEXT);"
                                      "INSERT INTO t (extra, name) VALUES ('x', 'z');"));
    EXPECT_EQ(names(1), (std::vector<std::string>{"z"}));
    ASSERT_TRUE(store::exec_sql(conn, "DROP TABLE t"));
    auto gone = Stmt(conn, kNames, 1).step();
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error(), store::StoreError::io("no such table: t"));
}

TEST(StatementCacheClose, ClosingFinalisesTheKeptStatements) {
    TempDir dir;
    sqlite3* conn = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "c.db").c_str(), &conn), SQLITE_OK);
    store::enable_statement_cache(conn);
    ASSERT_TRUE(store::exec_sql(conn, "CREATE TABLE t (id INTEGER PRIMARY KEY)"));
    ASSERT_TRUE(Stmt(conn, "SELECT count(*) FROM t").run());
    ASSERT_NE(sqlite3_next_stmt(conn, nullptr), nullptr);
    // finalised with the cache: the connection really closes (a connection
    // with statements left would only be marked for closing)
    store::close_connection(conn);
    EXPECT_EQ(store::cached_statement_count(conn), 0u);
    RawDb raw(dir / "c.db");
    EXPECT_EQ(raw.exec("DROP TABLE t"), "");
}

}  // namespace
}  // namespace vt::test
