// The crm command: name check, command time, lock answers, transactions and
// the dispatch table, on a real database opened as start-up opens it.
#include <gtest/gtest.h>

#include <atomic>

#include "commands/commands.h"
#include "crm/areas.h"
#include "crm/dispatch/entry.h"
#include "crm/settings/settings.h"
#include "crm_test_util.h"
#include "support/store_support.h"

namespace vt::test::crm {
namespace {

using vt::crm::json;
using Clock = std::chrono::system_clock;

// 2026-12-14T16:29:37.950Z
Clock::time_point fixed_time() { return Clock::time_point(std::chrono::milliseconds(1797265777950LL)); }

// Counts how often a command asks for the time. The counter sits behind a shared_ptr that the
// returned lambda copies, so every clock made here, and each copy of it, adds to the one number
// the test reads afterwards.
struct CountingClock {
    std::shared_ptr<std::atomic<int>> reads = std::make_shared<std::atomic<int>>(0);
    vt::crm::Clock clock() const {
        auto r = reads;
        return [r] {
            ++*r;
            return fixed_time();
        };
    }
};

// Member order matters here. dir_ must exist before app_ opens studio.db inside it, and since
// members are destroyed in reverse, app_ goes before the directory does. crm_ is built first and
// destroyed last, so it spans the whole life of the database.
class CrmEntry : public ::testing::Test {
protected:
    CrmInstalled crm_;
    TempDir dir_;
    AppHandle app_ = app_with_db_at(dir_ / "studio.db");
    store::Db& db() { return db_of(app_); }

    // Each command sees the same fixed instant, so no result depends on the day the tests run.
    CmdResult<json> run(std::string_view cmd, const json& args) {
        return vt::crm::crm(db(), cmd, args, [] { return fixed_time(); });
    }
};

// The database has no connection, so a lookup that touched it first would answer db/unavailable
// instead of crm/unknown-command.
TEST(CrmEntryNames, UnknownNamesAreRefusedBeforeClockAndDatabase) {
    store::Db unopened;  // no path, no reason, no connection
    CountingClock clock;
    // Names match byte for byte: upper case, a trailing blank, the empty string and another prefix
    // are all refused, and the message repeats the name as given.
    for (const char* name : {"CRM_MEMBER_GET", "crm_member_get ", "", "crm_nope", "db_get"}) {
        auto r = vt::crm::crm(unopened, name, json::object(), clock.clock());
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().code, "crm/unknown-command");
        EXPECT_EQ(r.error().message, std::string("operazione sconosciuta: ") + name);
    }
    EXPECT_EQ(clock.reads->load(), 0);

    // A known name passes the lookup, so the time is read once and the missing connection decides
    // the answer. With neither path nor reason set, both places in the message get fallback texts.
    auto known = vt::crm::crm(unopened, "crm_member_get", json::object(), clock.clock());
    ASSERT_FALSE(known);
    EXPECT_EQ(known.error(),
              (AppError{"db/unavailable", "database non disponibile (percorso non determinabile): motivo sconosciuto"}));
    EXPECT_EQ(clock.reads->load(), 1);
}

TEST(CrmEntryNames, LockAnswers) {
    // The pointer is dereferenced unchecked, so this row must stay in the dispatch table for the
    // test to run at all.
    const vt::crm::Row& settings_get = *vt::crm::find_sub_command("crm_settings_get");
    store::Db db;
    db.path = "/dati/studio.db";
    db.reason = "database allo schema 6, questa versione ne conosce solo fino a 5";
    auto r = vt::crm::run_crm_command(db, settings_get, nullptr, "2026-01-01T00:00:00Z");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), (AppError{"db/unavailable", "database non disponibile (/dati/studio.db): database allo schema 6, "
                                                     "questa versione ne conosce solo fino a 5"}));
    // The connection is still missing, yet the answer changes to db/locked: the poisoned flag is
    // looked at before availability.
    db.poisoned = true;
    r = vt::crm::run_crm_command(db, settings_get, nullptr, "2026-01-01T00:00:00Z");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), (AppError{"db/locked", "accesso al database non disponibile"}));
    auto job = vt::crm::with_db_locked(db, [](sqlite3*) {});
    ASSERT_FALSE(job);
    EXPECT_EQ(job.error().code, "db/locked");
}

TEST(CrmEntryNames, CommandTimeCutsFractionsAndNeverGoesBefore1970) {
    using std::chrono::milliseconds;
    using std::chrono::seconds;
    struct Case {
        Clock::time_point t;
        const char* text;
    };
    // Fractions are dropped, not rounded: 37.950 s becomes 37. Times before the epoch are clamped
    // to it, even one a single millisecond early, where rounding down would give
    // 1969-12-31T23:59:59. The value 951868799 is the last second of a leap day.
    const Case cases[] = {
        {fixed_time(), "2026-12-14T16:29:37Z"},
        {Clock::time_point(seconds(-86400 * 200)), "1970-01-01T00:00:00Z"},
        {Clock::time_point(milliseconds(-1)), "1970-01-01T00:00:00Z"},
        {Clock::time_point(seconds(951868799)), "2000-02-29T23:59:59Z"},
        {Clock::time_point(seconds(0)), "1970-01-01T00:00:00Z"},
    };
    for (const auto& k : cases) EXPECT_EQ(vt::crm::now_text(k.t), k.text);
}

// Calls the table directly, without crm() in front, to show that the table refuses an unknown name
// by itself.
TEST_F(CrmEntry, UnknownNameThroughTheTableAlone) {
    auto d = vt::crm::program_table().run(db().conn, "crm_nope", nullptr, "2026-01-01T00:00:00Z");
    ASSERT_FALSE(d);
    EXPECT_EQ(d.error().code, "crm/unknown-command");
}

TEST_F(CrmEntry, DecodingComesBeforeDatesAndDatesBeforeTheHandler) {
    struct Case {
        json args;
        AppError expected;
    };
    // Most inputs carry two faults, and the expected error shows which check ran first. A fee of
    // "x" with today "bad" reports the type; a fee of -1 with 2026-02-30 reports the date. Only
    // the last input, which has no date, gets as far as the negative fee. An empty today counts as
    // an invalid date, not as an absent one.
    const Case cases[] = {
        {nullptr, {"crm/invalid-input", "argomenti non validi: invalid type: null, expected struct SettingsArg"}},
        {json{{"settings", {{"enrollmentFeeCents", "x"}}}, {"today", "bad"}},
         {"crm/invalid-input", "argomenti non validi: invalid type: string \"x\", expected i64"}},
        {json{{"today", "2026-01-01"}}, {"crm/invalid-input", "argomenti non validi: missing field `settings`"}},
        {json{{"settings", {{"enrollmentFeeCents", -1}}}, {"today", "2026-02-30"}},
         {"crm/invalid-date", "data non valida in today: \u00AB2026-02-30\u00BB"}},
        {json{{"settings", {{"enrollmentFeeCents", -1}}}, {"today", ""}},
         {"crm/invalid-date", "data non valida in today: \u00AB\u00BB"}},
        {json{{"settings", {{"enrollmentFeeCents", -1}, {"checkinPort", 1}}}},
         {"crm/invalid-input", "la quota d'iscrizione non puo' essere negativa"}},
    };
    for (const auto& k : cases) {
        auto r = run("crm_settings_set", k.args);
        ASSERT_FALSE(r) << k.args.dump();
        EXPECT_EQ(r.error(), k.expected) << k.args.dump();
    }
}

// Records every statement the connection starts.
struct Trace {
    std::vector<std::string> sql;
    // SQLite passes back the pointer given at registration as self, and for SQLITE_TRACE_STMT the
    // third argument is the prepared statement. sqlite3_sql returns its text with the placeholders
    // unexpanded.
    static int on(unsigned, void* self, void* stmt, void*) {
        static_cast<Trace*>(self)->sql.emplace_back(sqlite3_sql(static_cast<sqlite3_stmt*>(stmt)));
        return 0;
    }
    // Compares whole statement texts, so "BEGIN" would not find "BEGIN DEFERRED".
    bool has(const std::string& s) const { return std::find(sql.begin(), sql.end(), s) != sql.end(); }
};

TEST_F(CrmEntry, WritesRunInOneTransactionAndReadsWithout) {
    Trace t;
    sqlite3_trace_v2(db().conn, SQLITE_TRACE_STMT, &Trace::on, &t);
    // The argument 42 is no object, yet the read succeeds: this command doesn't look at its
    // arguments.
    ASSERT_TRUE(run("crm_settings_get", 42));
    EXPECT_FALSE(t.has("BEGIN DEFERRED"));
    EXPECT_FALSE(t.has("COMMIT"));
    t.sql.clear();
    ASSERT_TRUE(run("crm_settings_set", json{{"settings", {{"enrollmentFeeCents", 100}}}}));
    ASSERT_FALSE(t.sql.empty());
    // BEGIN first and COMMIT last means that no statement of the write runs outside the
    // transaction.
    EXPECT_EQ(t.sql.front(), "BEGIN DEFERRED");
    EXPECT_EQ(t.sql.back(), "COMMIT");
    // t is a local and dies before the fixture closes the connection, so the callback must be
    // removed while its target still exists.
    sqlite3_trace_v2(db().conn, 0, nullptr, nullptr);
}

CmdResult<void> failing_backfill(sqlite3*, std::int64_t) {
    return std::unexpected(AppError{"db/io", "errore di accesso al file: marcatura"});
}

TEST_F(CrmEntry, FailedWriteLeavesTheDatabaseAsBefore) {
    // Turning attendance on in the command below calls this hook, which makes the write fail
    // partway.
    vt::crm::set_backfill_attendance(&failing_backfill);
    auto r = run("crm_settings_set",
                 json{{"settings", {{"enrollmentFeeCents", 700}, {"checkinAttendanceEnabled", true}}}, {"today", "2026-03-04"}});
    // Reset before the first assertion, because a failing ASSERT returns at once and would leave
    // the hook in place for later tests.
    vt::crm::set_backfill_attendance(nullptr);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), (AppError{"db/io", "errore di accesso al file: marcatura"}));
    // A second connection sees only committed data, so "0" instead of 700 shows that the fee was
    // not kept either.
    Conn c(dir_ / "studio.db");
    EXPECT_EQ(c.one("SELECT value FROM crm_settings WHERE key = 'enrollment_fee_cents'"), "0");
    EXPECT_EQ(c.one("SELECT value FROM crm_settings WHERE key = 'checkin_attendance_enabled'"), "0");
    EXPECT_EQ(c.one("SELECT value FROM crm_settings WHERE key = 'checkin_attendance_since'"), "");
    EXPECT_FALSE(db().poisoned);
}

TEST_F(CrmEntry, FailedCommitAnswersItsErrorAndKeepsNothing) {
    // A deferred foreign key that only COMMIT checks.
    Conn setup(dir_ / "studio.db");
    // Updating a setting fires the trigger, which inserts a child pointing at parent 99, which
    // doesn't exist. Being deferred, the violation lets the UPDATE pass and surfaces at COMMIT.
    // This needs foreign-key enforcement on the application's connection.
    ASSERT_EQ(setup.exec("CREATE TABLE t_parent (id INTEGER PRIMARY KEY);"
                         "CREATE TABLE t_child (p INTEGER REFERENCES t_parent(id) DEFERRABLE INITIALLY DEFERRED);"
                         "CREATE TRIGGER t_bad AFTER UPDATE ON crm_settings BEGIN INSERT INTO t_child VALUES (99); END;"),
              "");
    auto r = run("crm_settings_set", json{{"settings", {{"enrollmentFeeCents", 900}}}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), (AppError{"db/constraint", "chiave gia' presente: add non sovrascrive"}));
    EXPECT_EQ(setup.one("SELECT value FROM crm_settings WHERE key = 'enrollment_fee_cents'"), "0");
    EXPECT_EQ(setup.one("SELECT count(*) FROM t_child"), "0");
    EXPECT_FALSE(db().poisoned);
    // SQLite keeps a transaction open when COMMIT fails on a deferred key. Without a rollback, the
    // application would still hold the write lock and this DROP would fail.
    ASSERT_EQ(setup.exec("DROP TRIGGER t_bad"), "");
    auto again = run("crm_settings_get", nullptr);
    ASSERT_TRUE(again);
}

TEST_F(CrmEntry, ThroughTheCommandTable) {
    auto ok = call(app_, "crm", json{{"cmd", "crm_settings_get"}, {"args", nullptr}});
    ASSERT_TRUE(ok.ok) << ok.dump();
    // Compares the exact text, so key order, spacing and the default values are all fixed here.
    EXPECT_EQ(ok.dump(), R"({"checkinAttendanceEnabled":false,"checkinPinEnabled":true,"checkinPort":8787,)"
                               R"("checkinTabletEnabled":false,"enrollmentFeeCents":0})");
    auto unknown = call(app_, "crm", json{{"cmd", "crm_Settings_get"}, {"args", json::object()}});
    EXPECT_EQ(error_of(unknown).code, "crm/unknown-command");
    EXPECT_EQ(error_of(unknown).message, "operazione sconosciuta: crm_Settings_get");
    auto set = call(app_, "crm", json{{"cmd", "crm_settings_set"}, {"args", {{"settings", {{"enrollmentFeeCents", 5}}}}}});
    ASSERT_TRUE(set.ok) << set.dump();
    EXPECT_EQ(nlohmann::json::parse(set.dump())["enrollmentFeeCents"], 5);
}

// The two runners report failure differently: run_with_app_db gives a plain string,
// load_crm_settings_locked a full error with a code.
TEST_F(CrmEntry, CheckinServerRunners) {
    int runs = 0;
    auto r = vt::crm::run_with_app_db(app_, [&](sqlite3* conn) {
        ++runs;
        EXPECT_EQ(conn, db().conn);
    });
    EXPECT_TRUE(r);
    EXPECT_EQ(runs, 1);
    auto s = vt::crm::load_crm_settings_locked(db());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->checkin_port, 8787);

    // Here the state container exists but holds no database, which is a different answer from a
    // database that failed to open.
    AppHandle empty;
    empty.states = std::make_shared<States>();
    auto none = vt::crm::run_with_app_db(empty, [&](sqlite3*) { ++runs; });
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), "database non registrato");

    // The database is registered but has no connection. The runner returns only the code; the
    // reason "x" does not appear.
    auto unopened = std::make_unique<store::Db>();
    unopened->reason = "x";
    AppHandle app2 = app_with_db(std::move(unopened));
    auto unavailable = vt::crm::run_with_app_db(app2, [&](sqlite3*) { ++runs; });
    ASSERT_FALSE(unavailable);
    EXPECT_EQ(unavailable.error(), "db/unavailable");
    // Still 1 from the first call: neither failing call ran its job.
    EXPECT_EQ(runs, 1);
    auto locked = vt::crm::load_crm_settings_locked(db_of(app2));
    ASSERT_FALSE(locked);
    EXPECT_EQ(locked.error().code, "db/unavailable");
}

}  // namespace
}  // namespace vt::test::crm
