// The Db lock around every database job: failures roll back and leave the
// lock usable; only a connection stuck inside a transaction poisons it.
#include <gtest/gtest.h>

#include <stdexcept>

#include "store/runner.h"
#include "store/sql.h"
#include "store/store_test_util.h"
#include "support/store_support.h"

namespace vt::test {
namespace {

using nlohmann::json;

// Runs jobs through store::with_db_locked on a real database file and checks how each one ends.
// The app's connection does the work, while a second connection, raw, looks at the same file and
// so sees only what was committed. A failed job must leave no transaction open and no row behind,
// and the next command must work. If the rollback itself is refused, the Db is marked poisoned and
// later calls are turned away. Each test gets its own app and folder, so a poisoned Db does not
// reach the next one.
class StoreLock : public ::testing::Test {
protected:
    TempDir dir;
    AppHandle app = app_with_db_at(dir / "studio.db");
    // Declared after app, so the file and its tables exist when this connection opens; both end
    // before dir does.
    RawDb raw{dir / "studio.db"};

    // A fatal failure here keeps the test body from running with a null connection.
    void SetUp() override { ASSERT_NE(db_of(app).conn, nullptr); }

    // Does a real write besides reading the flag, since a leftover transaction or lock could show
    // only then. It is called repeatedly with the same key, which db_put must accept.
    void expect_usable() {
        EXPECT_FALSE(db_of(app).poisoned);
        auto out = call(app, "db_put", {{"store", "meta"}, {"doc", {{"key", "after"}}}});
        EXPECT_TRUE(out.ok) << out.dump();
    }
    std::string meta_keys() {
        std::string out;
        for (const auto& r : raw.rows("SELECT key FROM meta ORDER BY key")) out += r[0] + ";";
        return out;
    }
};

Result<void, store::StoreError> exec(sqlite3* c, const char* sql) { return store::exec_sql(c, sql); }

TEST_F(StoreLock, FailuresRollBackAndKeepTheLock) {
    struct Case {
        const char* name;
        store::Tx tx;
        store::Job job;
        AppError want;
    };
    // With Tx::None the runner begins nothing, so those jobs may issue their own BEGIN. A
    // std::exception becomes db/io with its what() text, and any other thrown value gets a fixed
    // text. In the last row the job has already rolled back, so there is nothing left for the
    // runner to undo.
    const Case cases[] = {
        {"error inside the runner's transaction", store::Tx::Deferred,
         [](sqlite3* c) -> CmdResult<json> {
             (void)exec(c, "INSERT INTO meta (key, doc) VALUES ('x', '{}')");
             return std::unexpected(app_error_new("db/constraint", "no"));
         },
         {"db/constraint", "no"}},
        {"exception inside the runner's transaction", store::Tx::Immediate,
         [](sqlite3* c) -> CmdResult<json> {
             (void)exec(c, "INSERT INTO meta (key, doc) VALUES ('x', '{}')");
             throw std::runtime_error("boom");
         },
         {"db/io", "boom"}},
        {"exception inside a transaction the job began", store::Tx::None,
         [](sqlite3* c) -> CmdResult<json> {
             (void)exec(c, "BEGIN; INSERT INTO meta (key, doc) VALUES ('x', '{}');");
             throw std::logic_error("half done");
         },
         {"db/io", "half done"}},
        {"a job that threw something else", store::Tx::None,
         [](sqlite3*) -> CmdResult<json> { throw 42; },
         {"db/io", "errore sconosciuto"}},
        {"transaction SQLite already ended itself", store::Tx::None,
         [](sqlite3* c) -> CmdResult<json> {
             (void)exec(c, "BEGIN; INSERT INTO meta (key, doc) VALUES ('x', '{}'); ROLLBACK;");
             return std::unexpected(app_error_new("db/io", "gone"));
         },
         {"db/io", "gone"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto out = store::with_db_locked(db_of(app), c.tx, c.job);
        ASSERT_FALSE(out.has_value());
        EXPECT_EQ(out.error(), c.want);
        // Autocommit is on only when no transaction is open, whoever began it.
        EXPECT_TRUE(sqlite3_get_autocommit(db_of(app).conn));
        EXPECT_EQ(raw.one("SELECT count(*) FROM meta WHERE key = 'x'"), "0");
        expect_usable();
    }
}

TEST_F(StoreLock, FailedCommitRollsBack) {
    ASSERT_EQ(raw.exec("CREATE TABLE parent (id INTEGER PRIMARY KEY);"
                       "CREATE TABLE child (p INTEGER REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED);"),
              "");
    auto out = store::with_db_locked(db_of(app), store::Tx::Deferred, [](sqlite3* c) -> CmdResult<json> {
        // The foreign key is deferred, so 99 without a parent is accepted here and refused only at
        // COMMIT. The job thus reports success, yet the caller must get the constraint error and
        // both inserts must vanish.
        if (auto r = exec(c, "INSERT INTO child VALUES (99); INSERT INTO meta (key, doc) VALUES ('x', '{}');"); !r)
            return std::unexpected(store::store_error_to_command_error(r.error()));
        return json("committed?");
    });
    ASSERT_FALSE(out.has_value());
    EXPECT_EQ(out.error().code, "db/constraint");
    EXPECT_EQ(raw.one("SELECT count(*) FROM child"), "0");
    EXPECT_EQ(meta_keys(), "");
    expect_usable();
}

// SQLite asks this callback while it prepares a statement, and for transactions arg names the
// operation. Only ROLLBACK is denied, so the other statements still work.
int deny_rollback(void*, int action, const char* arg, const char*, const char*, const char*) {
    if (action == SQLITE_TRANSACTION && arg && std::string_view(arg) == "ROLLBACK") return SQLITE_DENY;
    return SQLITE_OK;
}

TEST_F(StoreLock, StuckTransactionPoisonsTheLock) {
    auto out = store::with_db_locked(db_of(app), store::Tx::Deferred, [](sqlite3* c) -> CmdResult<json> {
        (void)exec(c, "INSERT INTO meta (key, doc) VALUES ('x', '{}')");
        // From here on this connection can no longer roll back.
        sqlite3_set_authorizer(c, &deny_rollback, nullptr);
        return std::unexpected(app_error_new("db/io", "failed mid-way"));
    });
    ASSERT_FALSE(out.has_value());
    // The caller gets the job's own error, not the one from the refused rollback.
    EXPECT_EQ(out.error(), app_error_new("db/io", "failed mid-way"));
    EXPECT_TRUE(db_of(app).poisoned);
    for (const auto& [name, args] : every_store_command()) {
        auto o = call(app, name, args);
        EXPECT_FALSE(o.ok) << name;
        EXPECT_EQ(error_of(o).code, "db/locked") << name;
        EXPECT_EQ(error_of(o).message, "accesso al database non disponibile") << name;
    }
    // This job would succeed if it ran, so the error shows that the lock turns it away first.
    auto again = store::with_db_locked(db_of(app), store::Tx::None, [](sqlite3*) -> CmdResult<json> { return json(1); });
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error(), app_error_new("db/locked", "accesso al database non disponibile"));
    // Nothing of the stuck transaction is visible from outside.
    EXPECT_EQ(raw.one("SELECT count(*) FROM meta"), "0");
}

}  // namespace
}  // namespace vt::test
