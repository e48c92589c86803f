// Opening the database file: folder creation, schema, versions, safety
// copies, refusals that leave the file untouched, and the CRM hooks.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <random>

#include "store/open.h"
#include "store/ops.h"
#include "store/sql.h"
#include "store/store_test_util.h"
#include "support/store_support.h"

namespace vt::test {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Every open test starts from hooks that do nothing, unless it sets its own.
class StoreOpen : public ::testing::Test {
protected:
    // Built before any test body runs, so the open sees these empty hooks by default. A test that
    // needs other hooks declares a second HooksGuard as a local, which is gone again before this
    // member is destroyed.
    HooksGuard no_hooks{store::CrmHooks{}};
    TempDir dir;
};

// Composes the text a store command answers when the database could not be opened: the path in
// brackets, then the reason kept in the Db state. Tests pass in the stored reason, so they check
// that the commands wrap that reason rather than word a new one.
std::string expected_unavailable(const fs::path& path, const std::string& reason) {
    return "database non disponibile (" + path.string() + "): " + reason;
}

// Sends each entry of every_store_command() with its own arguments and wants the same code and the
// same text from all of them. The checks are EXPECT, not ASSERT, so one command that answers
// differently does not hide the ones after it; the streamed name tells which it was.
void expect_every_command_unavailable(const AppHandle& app, const std::string& message) {
    for (const auto& [name, args] : every_store_command()) {
        auto out = call(app, name, args);
        EXPECT_FALSE(out.ok) << name;
        EXPECT_EQ(error_of(out).code, "db/unavailable") << name;
        EXPECT_EQ(error_of(out).message, message) << name;
    }
}

// Names only, without descending into subfolders. The sort is needed because directory_iterator
// gives no fixed order, and callers compare the result with a literal list. Side files of SQLite
// such as studio.db-wal show up here too, which is what lets a caller prove that nothing was left
// beside the database.
std::vector<std::string> folder_listing(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(StoreOpen, NewFileGetsFolderTablesIndexesAndVersion) {
    // None of the three folders exists yet, so the open has to create the whole chain and not just
    // the last one.
    const fs::path path = dir / "a/b/ventora-studio/studio.db";
    {
        auto app = app_with_db_at(path);
        ASSERT_NE(db_of(app).conn, nullptr) << db_of(app).reason.value_or("");
        EXPECT_FALSE(db_of(app).reason);
        EXPECT_EQ(db_of(app).path, path);
        sqlite3* c = db_of(app).conn;
        // busy_timeout and foreign_keys belong to a connection and are not stored in the file, so
        // they can only be checked through the app's own handle. The fallback -1 turns a failed
        // query into a mismatch.
        EXPECT_EQ(store::query_i64(c, "PRAGMA busy_timeout").value_or(-1), 5000);
        EXPECT_EQ(store::query_i64(c, "PRAGMA foreign_keys").value_or(-1), 1);
        EXPECT_EQ(store::query_i64(c, "PRAGMA user_version").value_or(-1), 1);
    }
    // A connection of its own reads what was really stored: user_version and the WAL mode are both
    // kept in the database file and so outlive the connection that set them.
    RawDb raw(path);
    EXPECT_EQ(raw.one("PRAGMA user_version"), "1");
    EXPECT_EQ(raw.one("PRAGMA journal_mode"), "wal");
    // SQLite keeps the text of a CREATE statement much as it was written, so this list pins column
    // order, quoting and spacing as well as the columns themselves. A change to the schema text
    // has to be repeated here.
    const std::vector<std::vector<std::string>> tables = {
        {"athletes", "CREATE TABLE \"athletes\" (key TEXT PRIMARY KEY, doc TEXT NOT NULL)"},
        {"entries", "CREATE TABLE \"entries\" (key TEXT PRIMARY KEY, vault_id TEXT, doc TEXT NOT NULL)"},
        {"sections", "CREATE TABLE \"sections\" (key TEXT PRIMARY KEY, doc TEXT NOT NULL)"},
        {"analyses", "CREATE TABLE \"analyses\" (key TEXT PRIMARY KEY, doc TEXT NOT NULL)"},
        {"imports", "CREATE TABLE \"imports\" (id INTEGER PRIMARY KEY AUTOINCREMENT, vault_id TEXT, doc TEXT NOT NULL)"},
        {"meta", "CREATE TABLE \"meta\" (key TEXT PRIMARY KEY, doc TEXT NOT NULL)"},
        {"setLogs", "CREATE TABLE \"setLogs\" (key TEXT PRIMARY KEY, vault_id TEXT, session_id TEXT, doc TEXT NOT NULL)"},
        {"exerciseMap", "CREATE TABLE \"exerciseMap\" (key TEXT PRIMARY KEY, doc TEXT NOT NULL)"},
        {"summaries", "CREATE TABLE \"summaries\" (key TEXT PRIMARY KEY, vault_id TEXT, doc TEXT NOT NULL)"},
        {"overviews", "CREATE TABLE \"overviews\" (key TEXT PRIMARY KEY, vault_id TEXT, doc TEXT NOT NULL)"},
    };
    // Sorting by rowid gives creation order, so the tables must also be made in the order listed.
    // sqlite_sequence is left out because SQLite adds it by itself for the AUTOINCREMENT column of
    // imports.
    EXPECT_EQ(raw.rows("SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name <> 'sqlite_sequence' ORDER BY rowid"),
              tables);
    const std::vector<std::vector<std::string>> indexes = {
        {"entries_byVault", "CREATE INDEX \"entries_byVault\" ON \"entries\" (vault_id)"},
        {"imports_byVault", "CREATE INDEX \"imports_byVault\" ON \"imports\" (vault_id)"},
        {"setLogs_byVaultSession", "CREATE INDEX \"setLogs_byVaultSession\" ON \"setLogs\" (vault_id, session_id)"},
        {"summaries_byVault", "CREATE INDEX \"summaries_byVault\" ON \"summaries\" (vault_id)"},
        {"overviews_byVault", "CREATE INDEX \"overviews_byVault\" ON \"overviews\" (vault_id)"},
    };
    // The TEXT PRIMARY KEY columns get automatic indexes whose sql is NULL; the filter drops those
    // and keeps the five made by explicit statements.
    EXPECT_EQ(raw.rows("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY rowid"),
              indexes);
    // A file that did not exist before has no earlier content to save, so no safety copy may
    // appear beside it.
    for (const auto& name : folder_listing(path.parent_path())) EXPECT_EQ(name.find(".bak"), std::string::npos) << name;
}

TEST_F(StoreOpen, ReopeningAtVersionOneKeepsSchemaAndDocuments) {
    const fs::path path = dir / "studio.db";
    std::vector<std::vector<std::string>> schema;
    {
        auto app = app_with_db_at(path);
        // No key is passed here, yet the document is later fetched as v1: for athletes the key
        // comes from the vaultId inside the document.
        ASSERT_TRUE(call(app, "db_put", {{"store", "athletes"}, {"doc", {{"vaultId", "v1"}, {"name", "Ada"}}}}).ok);
    }
    {
        RawDb raw(path);
        // Taken between the two opens and without any filter, so it also covers sqlite_sequence
        // and the automatic indexes. The same query after the second open must match row for row,
        // which fails if anything was added, dropped or created again in another order.
        schema = raw.rows("SELECT type, name, sql FROM sqlite_master ORDER BY rowid");
    }
    auto app = app_with_db_at(path);
    ASSERT_NE(db_of(app).conn, nullptr);
    auto got = call(app, "db_get", {{"store", "athletes"}, {"key", "v1"}});
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(value_of(got), json({{"name", "Ada"}, {"vaultId", "v1"}}));
    RawDb raw(path);
    EXPECT_EQ(raw.rows("SELECT type, name, sql FROM sqlite_master ORDER BY rowid"), schema);
    EXPECT_EQ(raw.one("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(raw.one("PRAGMA user_version"), "1");
}

TEST_F(StoreOpen, VersionZeroFileGetsTablesWithoutCopy) {
    const fs::path path = dir / "studio.db";
    {
        RawDb raw(path);
        // The version is never set here and so stays 0, the value of any fresh SQLite file. The
        // open must treat such a file as one without the store's schema: it adds its tables next
        // to crm_only, keeps the row 42 and makes no copy.
        ASSERT_EQ(raw.exec("CREATE TABLE crm_only (x INTEGER); INSERT INTO crm_only VALUES (42);"), "");
    }
    auto app = app_with_db_at(path);
    ASSERT_NE(db_of(app).conn, nullptr);
    RawDb raw(path);
    EXPECT_EQ(raw.one("PRAGMA user_version"), "1");
    EXPECT_EQ(raw.one("SELECT x FROM crm_only"), "42");
    EXPECT_EQ(raw.one("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'setLogs'"), "1");
    for (const auto& name : folder_listing(dir.path())) EXPECT_EQ(name.find(".bak"), std::string::npos) << name;
}

TEST_F(StoreOpen, NegativeVersionIsCopiedBeforeTheOpen) {
    const fs::path path = dir / "studio.db";
    {
        RawDb raw(path);
        ASSERT_EQ(raw.exec("CREATE TABLE old (x TEXT); INSERT INTO old VALUES ('kept'); PRAGMA user_version = -3;"), "");
    }
    auto app = app_with_db_at(path);
    ASSERT_NE(db_of(app).conn, nullptr) << db_of(app).reason.value_or("");
    // The name is the file name, then .bak- and the version found. With version -3 the minus sign
    // follows the dash, which gives the double dash.
    const fs::path copy = dir / "studio.db.bak--3";
    ASSERT_TRUE(fs::exists(copy));
    {
        RawDb raw(copy);
        EXPECT_EQ(raw.one("PRAGMA user_version"), "-3");
        EXPECT_EQ(raw.one("SELECT x FROM old"), "kept");
        // The missing athletes table shows that the copy was taken before the schema was created;
        // the version -3 and the kept row show that it holds the old content.
        EXPECT_EQ(raw.one("SELECT count(*) FROM sqlite_master WHERE name = 'athletes'"), "0");
    }
    RawDb raw(path);
    EXPECT_EQ(raw.one("PRAGMA user_version"), "1");
}

TEST_F(StoreOpen, ExistingCopyIsKeptByteForByte) {
    const fs::path path = dir / "studio.db";
    const fs::path copy = dir / "studio.db.bak--3";
    {
        RawDb raw(path);
        ASSERT_EQ(raw.exec("PRAGMA user_version = -3;"), "");
    }
    // Plain text instead of a database, so any attempt to write a new copy over it would change
    // the bytes compared below.
    std::ofstream(copy, std::ios::binary) << "an older copy";
    ::testing::internal::CaptureStderr();
    auto app = app_with_db_at(path);
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_NE(db_of(app).conn, nullptr);
    EXPECT_EQ(read_file_bytes(copy), "an older copy");
    // Compares all of the captured stderr, so a second line or another wording fails as well. The
    // open goes on after this message, as the non-null connection shows.
    EXPECT_EQ(err, "migrazione: la copia di sicurezza " + copy.string() + " esiste gia', la tengo e proseguo\n");
}

// Files that the program must refuse without writing anything: no WAL
// switch, no copy, the bytes as they were.
TEST_F(StoreOpen, RefusedFilesAreLeftUntouched) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        std::int64_t crm_version;  // what the CRM hook reads
        std::string reason;        // exact, or a prefix when it ends with ": "
    };
    // Returns a file maker. The inner lambda must hold v by value because it runs long after
    // at_version has returned.
    auto at_version = [](int v) {
        return [v](const fs::path& p) {
            RawDb raw(p);
            raw.exec("CREATE TABLE athletes (key TEXT PRIMARY KEY, doc TEXT NOT NULL);"
                     "PRAGMA user_version = " + std::to_string(v) + ";");
        };
    };
    auto random_bytes = [](const fs::path& p) {
        // The fixed seed gives the same 8192 bytes on each run, so a failure can be repeated.
        std::mt19937 rng(7);
        std::string bytes(8192, '\0');
        for (auto& b : bytes) b = static_cast<char>(rng());
        std::ofstream(p, std::ios::binary) << bytes;
    };
    // In the third row the store version is 1 and passes, so the refusal can only come from the
    // hook answering 6 where 5 is the highest known. In the first two rows the hook answers 0 and
    // the file's own version is what gets refused.
    const Case cases[] = {
        {"store version 2", at_version(2), 0, "database allo schema 2, questa versione ne conosce solo fino a 1"},
        {"store version 3", at_version(3), 0, "database allo schema 3, questa versione ne conosce solo fino a 1"},
        {"crm version 6", at_version(1), 6, "database allo schema 6, questa versione ne conosce solo fino a 5"},
        {"random bytes", random_bytes, 0, "database illeggibile o corrotto: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        const fs::path path = d / "studio.db";
        c.make(path);
        const std::string before = read_file_bytes(path);
        int copies = 0, schemas = 0;
        store::CrmHooks hooks;
        // The hooks refer to c, copies and schemas by reference. That holds because the guard is
        // declared after them and so ends first in each round.
        hooks.read_version = [&](sqlite3*) -> Result<std::int64_t, store::StoreError> { return c.crm_version; };
        hooks.pre_migration_copy = [&](const fs::path&) -> Result<void, store::StoreError> { ++copies; return {}; };
        hooks.ensure_schema = [&](sqlite3*) -> Result<void, store::StoreError> { ++schemas; return {}; };
        HooksGuard guard(hooks);

        auto app = app_with_db_at(path);
        EXPECT_EQ(db_of(app).conn, nullptr);
        ASSERT_TRUE(db_of(app).reason);
        const std::string reason = *db_of(app).reason;
        // For random bytes the text after the prefix is SQLite's own, so it is not pinned, but it
        // must not be empty. The schema refusals are compared whole.
        if (c.reason.ends_with(": ")) {
            EXPECT_TRUE(reason.starts_with(c.reason)) << reason;
            EXPECT_GT(reason.size(), c.reason.size());
        } else {
            EXPECT_EQ(reason, c.reason);
        }
        EXPECT_EQ(copies, 0);
        EXPECT_EQ(schemas, 0);
        EXPECT_TRUE(read_file_bytes(path) == before);
        // One name only: no -wal, -shm or -journal file and no safety copy.
        EXPECT_EQ(folder_listing(d.path()), std::vector<std::string>{"studio.db"});
        expect_every_command_unavailable(app, expected_unavailable(path, reason));
    }
}

TEST_F(StoreOpen, StoreVersionIsReadBeforeTheJournalSwitch) {
    const fs::path path = dir / "studio.db";
    {
        RawDb raw(path);
        ASSERT_EQ(raw.exec("PRAGMA user_version = 2;"), "");
    }
    auto app = app_with_db_at(path);
    EXPECT_EQ(db_of(app).conn, nullptr);
    RawDb raw(path);
    // WAL mode is stored in the file, so had the open switched before checking the version, this
    // later connection would read wal instead of delete.
    EXPECT_EQ(raw.one("PRAGMA journal_mode"), "delete");
    EXPECT_EQ(raw.one("PRAGMA user_version"), "2");
    EXPECT_EQ(raw.one("SELECT count(*) FROM sqlite_master"), "0");
}

TEST_F(StoreOpen, PathFailuresKeepTheirReason) {
    struct Case {
        const char* name;
        std::function<fs::path(const TempDir&)> make;  // the database path
        std::string reason_prefix;
    };
    // Three ways for the file system to refuse: a parent that is a regular file, a link that
    // points to itself and can never be resolved, and a folder where the file should be. The
    // system's wording varies, so only the prefix is pinned, plus the fact that some detail
    // follows it.
    const Case cases[] = {
        {"data folder below a regular file",
         [](const TempDir& d) {
             std::ofstream(d / "plain") << "x";
             return d / "plain/ventora-studio/studio.db";
         },
         "errore di accesso al file: "},
        {"file metadata unreadable (symbolic link loop)",
         [](const TempDir& d) {
             fs::create_symlink(d / "studio.db", d / "studio.db");
             return d / "studio.db";
         },
         "errore di accesso al file: "},
        {"a folder in place of the file",
         [](const TempDir& d) {
             fs::create_directories(d / "studio.db");
             return d / "studio.db";
         },
         "errore di accesso al file: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        const fs::path path = c.make(d);
        auto app = app_with_db_at(path);
        EXPECT_EQ(db_of(app).conn, nullptr);
        ASSERT_TRUE(db_of(app).reason);
        EXPECT_TRUE(db_of(app).reason->starts_with(c.reason_prefix)) << *db_of(app).reason;
        EXPECT_GT(db_of(app).reason->size(), c.reason_prefix.size());
        expect_every_command_unavailable(app, expected_unavailable(path, *db_of(app).reason));
    }
}

TEST_F(StoreOpen, NoDataFolderTouchesNothing) {
    // The state is built from an error in place of a path. The path therefore stays empty, and the
    // command message carries a fixed phrase in the brackets where the path would stand.
    auto db = store::new_db_state(Result<fs::path>(std::unexpected(Error{"app/data-dir", "cartella dati non determinabile"})));
    EXPECT_FALSE(db->path);
    EXPECT_EQ(db->conn, nullptr);
    auto app = app_with_db(std::move(db));
    expect_every_command_unavailable(app, "database non disponibile (percorso non determinabile): cartella dati non determinabile");
}

TEST_F(StoreOpen, CrmHooksRunWhereTheOpenExpectsThem) {
    const fs::path path = dir / "studio.db";
    {
        RawDb raw(path);
        // A negative version makes the store take its own copy, studio.db.bak--1. The copy hook
        // below needs that file to tell whether it runs before or after the store's copy.
        ASSERT_EQ(raw.exec("PRAGMA user_version = -1;"), "");
    }
    std::vector<std::string> calls;
    store::CrmHooks hooks;
    hooks.read_version = [&](sqlite3* c) -> Result<std::int64_t, store::StoreError> {
        // Before anything is written: still the old version, not yet WAL.
        RawDb raw(path);
        calls.push_back("read_version v=" + raw.one("PRAGMA user_version") + " " + raw.one("PRAGMA journal_mode") +
                        (c ? "" : " no-conn"));
        // 5 is the highest CRM version accepted, so the open carries on to the other two hooks.
        return 5;
    };
    hooks.pre_migration_copy = [&](const fs::path& p) -> Result<void, store::StoreError> {
        calls.push_back("copy " + std::string(fs::exists(dir / "studio.db.bak--1") ? "after-store-copy" : "before-store-copy") +
                        (p == path ? "" : " wrong-path"));
        return {};
    };
    hooks.ensure_schema = [&](sqlite3* c) -> Result<void, store::StoreError> {
        // Asks through the connection handed to the hook, which sees its own work even if that
        // were not yet committed. The second column counts only the name exerciseMap, so it is 1
        // once that table exists.
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(c, "SELECT (SELECT user_version FROM pragma_user_version), (SELECT count(*) FROM sqlite_master WHERE name = 'exerciseMap')", -1, &st, nullptr);
        sqlite3_step(st);
        calls.push_back("schema v=" + std::to_string(sqlite3_column_int(st, 0)) + " tables=" + std::to_string(sqlite3_column_int(st, 1)));
        sqlite3_finalize(st);
        return {};
    };
    HooksGuard guard(hooks);
    auto app = app_with_db_at(path);
    ASSERT_NE(db_of(app).conn, nullptr);
    // Fixes both order and state: version -1 and no WAL at the first hook, the store's copy
    // already present at the second, version 1 and the tables in place at the third.
    EXPECT_EQ(calls, (std::vector<std::string>{"read_version v=-1 delete", "copy after-store-copy", "schema v=1 tables=1"}));
}

TEST_F(StoreOpen, CrmHookFailuresEndTheOpen) {
    struct Case {
        const char* name;
        store::CrmHooks hooks;
        std::string reason;
    };
    // Only one hook is set in each of these two objects, so each row fails at exactly one point of
    // the open.
    store::CrmHooks copy_fails;
    copy_fails.pre_migration_copy = [](const fs::path&) -> Result<void, store::StoreError> {
        return std::unexpected(store::StoreError::io("disk full"));
    };
    store::CrmHooks schema_fails;
    schema_fails.ensure_schema = [](sqlite3*) -> Result<void, store::StoreError> {
        // The first number is the version found and the second the highest known, as the expected
        // text with 7 and 5 shows.
        return std::unexpected(store::StoreError::schema_too_new(7, 5));
    };
    const Case cases[] = {
        {"copy", copy_fails, "errore di accesso al file: disk full"},
        {"schema", schema_fails, "database allo schema 7, questa versione ne conosce solo fino a 5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        HooksGuard guard(c.hooks);
        auto app = app_with_db_at(d / "studio.db");
        // A failing hook must leave no half-opened connection behind, even when the schema hook
        // fails, which runs after the store's own tables are made.
        EXPECT_EQ(db_of(app).conn, nullptr);
        EXPECT_EQ(db_of(app).reason.value_or(""), c.reason);
        expect_every_command_unavailable(app, expected_unavailable(d / "studio.db", c.reason));
    }
}

TEST(StoreText, InvalidUtf8BecomesReplacementCharacters) {
    struct Case {
        std::string in, out;
    };
    // Each maximal broken piece becomes one U+FFFD, the bytes ef bf bd. A stray ff gives one, and
    // so does the cut-off e2 82, a valid start of a longer character. c0 can never start a
    // character, so c0 af gives two. After ed a valid second byte ends at 9f, so ed a0 80 gives
    // three. The literals are split before b because a hex escape would otherwise swallow it as
    // another digit.
    const Case cases[] = {
        {"/plain/path.db", "/plain/path.db"},
        {"/Zo\xc3\xab/x", "/Zo\xc3\xab/x"},
        {"/a\xff" "b", "/a\xef\xbf\xbd" "b"},
        {"/cut\xe2\x82", "/cut\xef\xbf\xbd"},
        {"/over\xc0\xaf", "/over\xef\xbf\xbd\xef\xbf\xbd"},
        {"/sur\xed\xa0\x80", "/sur\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
    };
    for (const auto& c : cases) EXPECT_EQ(store::lossy_utf8(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace vt::test
