// The savepoint guard on an in-memory database: released work stays, unwound
// or dropped work goes, and a RELEASE that fails (here the outermost one,
// whose commit a deferred foreign key refuses) leaves the guard open so the
// work is still undone and the connection left with no transaction.
#include <gtest/gtest.h>

#include <stdexcept>

#include "store/savepoint.h"
#include "support/raw_db.h"

namespace vt::test {
namespace {

using store::Savepoint;
using store::SavepointSql;

constexpr SavepointSql kWork{"SAVEPOINT work", "RELEASE work", "ROLLBACK TO work; RELEASE work", "ROLLBACK TO work"};

class SavepointGuard : public ::testing::Test {
protected:
    RawDb db;
    void SetUp() override {
        ASSERT_EQ(db.exec("PRAGMA foreign_keys=ON;"
                          "CREATE TABLE parent (id INTEGER PRIMARY KEY);"
                          "CREATE TABLE child (id INTEGER PRIMARY KEY, parent INTEGER "
                          "REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED);"),
                  "");
    }
    std::string children() { return db.one("SELECT count(*) FROM child"); }
    bool in_transaction() { return sqlite3_get_autocommit(db.get()) == 0; }
};

TEST_F(SavepointGuard, ReleasedWorkStaysAndUnwoundOrDroppedWorkGoes) {
    {
        auto sp = Savepoint::open(db.get(), kWork);
        ASSERT_TRUE(sp);
        ASSERT_EQ(db.exec("INSERT INTO parent VALUES (1); INSERT INTO child VALUES (1, 1)"), "");
        ASSERT_TRUE(sp->release());
    }
    EXPECT_EQ(children(), "1");
    {
        auto sp = Savepoint::open(db.get(), kWork);
        ASSERT_TRUE(sp);
        ASSERT_EQ(db.exec("INSERT INTO child VALUES (2, 1)"), "");
        ASSERT_TRUE(sp->rewind());
        EXPECT_EQ(children(), "1");
        ASSERT_EQ(db.exec("INSERT INTO child VALUES (3, 1)"), "");
        ASSERT_TRUE(sp->unwind());
        EXPECT_TRUE(sp->release());  // already ended: nothing more happens
    }
    EXPECT_EQ(children(), "1");
    try {
        auto sp = Savepoint::open(db.get(), kWork);
        ASSERT_TRUE(sp);
        ASSERT_EQ(db.exec("INSERT INTO child VALUES (4, 1)"), "");
        throw std::runtime_error("on the way out");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(children(), "1");
    EXPECT_FALSE(in_transaction());
}

TEST_F(SavepointGuard, AReleaseThatFailsLeavesTheWorkToBeUndone) {
    {
        auto sp = Savepoint::open(db.get(), kWork);
        ASSERT_TRUE(sp);
        ASSERT_EQ(db.exec("INSERT INTO child VALUES (9, 42)"), "");  // no parent 42
        EXPECT_FALSE(sp->release());
        EXPECT_TRUE(in_transaction());
    }
    EXPECT_FALSE(in_transaction());
    EXPECT_EQ(children(), "0");

    auto sp = Savepoint::open(db.get(), kWork);
    ASSERT_TRUE(sp);
    ASSERT_EQ(db.exec("INSERT INTO child VALUES (9, 42)"), "");
    auto out = sp->finish(CmdResult<int>(7));
    EXPECT_FALSE(out);
    EXPECT_FALSE(in_transaction());
    EXPECT_EQ(children(), "0");
}

}  // namespace
}  // namespace vt::test
