// The check-in server's database jobs run through the CRM runner: the
// one-shot slots, pairing, the tablet's visit, the device batch with each
// per-item check (ids, credentials, times with skew, PIN window, client
// ids, items out of order), its refused count and its rollback, and the
// pairing event's payload.
#include <limits>
#include <map>
#include <set>

#include <atomic>
#include <future>
#include <thread>

#include "crm/devices/jobs.h"
#include "crm/dispatch/shared.h"
#include "crm/visits/visits_fixture.h"

namespace vt::test::crm {
namespace {

using namespace vt::crm;

// Token and secret are repeated unchanged in the pairing test, where the second pairing with the
// same pair has to fail and the token alone then has to find the first device.
const std::string kToken(64, 't');
const std::string kSecret(64, 's');
constexpr std::uint64_t kUnixNow = 1710072000;  // 2024-03-10T12:00:00Z

// A PIN window that allows `limit` wrong PINs per device.
class CountingWindow final : public PinHourWindow {
public:
    explicit CountingWindow(int limit = 5) : limit_(limit) {}
    // Asking about a device creates its entry with count 0, because operator[] inserts. An empty
    // `wrong` therefore means that the window was not even asked, which is stronger than no wrong
    // PIN having been recorded.
    bool pin_hour_allowed(std::int64_t device, std::uint64_t) override { return wrong[device] < limit_; }
    void record_wrong_pin(std::int64_t device, std::uint64_t now) override {
        ++wrong[device];
        // A set keeps one copy of equal times, so a test can compare the whole set with the single
        // server time even if several wrong PINs were recorded in one batch.
        times.insert(now);
    }
    std::map<std::int64_t, int> wrong;
    std::set<std::uint64_t> times;

private:
    int limit_;
};

class Jobs : public VisitsArea {
protected:
    // The order of creation matters: the trigger in the store failure test names member 2, which
    // has to be bruno_. The two credentials given here are the code and PIN that the `code` and
    // `pin` helpers below send by default, or that tests pass to stand for bruno_.
    void SetUp() override {
        anna_ = member();
        bruno_ = member("Bruno", "Bianchi");
        credentials(anna_, "AAAABBBBCCCCDDDDEEEE", "111111");
        credentials(bruno_, "ZZZZYYYYXXXXWWWWVVVV", "222222");
        tablet_ = device();
    }
    // Runs one job under the database lock and hands back its own answer. The runner's result and
    // the job's answer are separate: `locked` says that the lock and the call worked, `slot` holds
    // what the job returned. An empty slot becomes the error test/not-run, so that no caller reads
    // an answer that was not written. The inputs are taken by value, so a test's own objects stay
    // intact.
    template <class T, class Fn, class... In>
    CmdResult<T> job(Fn fn, In... in) {
        JobResult<T> slot;
        auto locked = with_db_locked(db(), one_shot_job(slot, fn, in...));
        EXPECT_TRUE(locked);
        EXPECT_TRUE(slot.has_value());
        if (!slot) return std::unexpected(AppError{"test/not-run", ""});
        return std::move(*slot);
    }
    // Builds a context whose three times are the same instant: `now` in Unix seconds, `now_text`
    // in UTC and `local_now` as studio time. The window is only pointed to, so a replacement set
    // by a test has to outlive the batch that uses it.
    BatchContext context(std::int64_t skew = 0) {
        BatchContext c;
        c.clock_skew_seconds = skew;
        c.now = kUnixNow;
        c.now_text = "2024-03-10T12:00:00Z";
        c.local_now = "2024-03-10T13:00:00";  // the studio is an hour ahead of UTC
        c.pins_enabled = true;
        c.pin_window = &window_;
        return c;
    }
    // Runs a batch that is expected to succeed and returns its outcomes, checking that result i
    // carries the id of item i. A failed batch is reported and gives an empty list, so a test that
    // wants the failure itself calls `job` directly.
    std::vector<std::string> batch(const std::vector<Voce>& items, const BatchContext& c) {
        auto r = job<std::vector<VoceResult>>(&process_device_batch, items, tablet_, c);
        EXPECT_TRUE(r) << (r ? "" : r.error().code + " " + r.error().message);
        std::vector<std::string> out;
        if (r)
            for (std::size_t i = 0; i < r->size(); ++i) {
                EXPECT_EQ((*r)[i].id, items[i].id);
                out.push_back((*r)[i].esito);
            }
        return out;
    }
    // Reads the count without naming a device, which fits tests where the fixture's tablet is the
    // one device. The number adds up over all batches of a test.
    std::int64_t rejected() { return std::stoll(one("SELECT rejected_count FROM crm_devices")); }

    std::int64_t anna_ = 0, bruno_ = 0, tablet_ = 0;
    CountingWindow window_;
};

// Polls until `done` holds (at most 10 s); true when it held.
template <class F>
bool wait_for(F done) {
    for (int i = 0; i < 1000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Asked once more after the loop, since the loop ends both when the condition holds and when
    // its 1000 rounds are used up. A condition that becomes true during the last sleep still
    // counts.
    return done();
}

// `at` is the device's local time without a zone. The default text carries the vtz1: prefix while
// anna's stored code does not, so tests using the default also cover the lookup of a prefixed
// code.
Voce code(const std::string& id, const std::string& at, const std::string& text = "vtz1:AAAABBBBCCCCDDDDEEEE") {
    return Voce{id, text, std::nullopt, at};
}
Voce pin(const std::string& id, const std::string& at, const std::string& text = "111111") {
    return Voce{id, std::nullopt, text, at};
}

// All the items go into one batch because later ones depend on visits stored by earlier ones: the
// repeated id, the visit 30 seconds away and the earlier visit of the same day would each give
// another outcome if sent alone.
TEST_F(Jobs, EachItemIsCheckedInOrderAndTheRefusedAreCounted) {
    struct Case {
        Voce item;
        const char* esito;
    };
    // The ids cover both sides of the length limit: 65 characters are refused, while the last
    // item's 64 are accepted. The time limits are tested to the second: 2024-03-03T13:00:00 passes
    // and one second less does not, 13:05:00 passes and 13:05:01 does not.
    const Case cases[] = {
        {code("", "2024-03-10T12:00:00"), "unknown"},
        {code(std::string(65, 'a'), "2024-03-10T12:00:00"), "unknown"},
        {code("a.b", "2024-03-10T12:00:00"), "unknown"},
        {code("a b", "2024-03-10T12:00:00"), "unknown"},
        {code("\u00E8", "2024-03-10T12:00:00"), "unknown"},
        {Voce{"both", "AAAABBBBCCCCDDDDEEEE", "111111", "2024-03-10T12:00:00"}, "unknown"},
        {Voce{"neither", std::nullopt, std::nullopt, "2024-03-10T12:00:00"}, "unknown"},
        {code("blank", "2024-03-10 12:00:00"), "unknown"},
        {code("zulu", "2024-03-10T12:00:00Z"), "unknown"},
        {code("fraction", "2024-03-10T12:00:00.5"), "unknown"},
        {code("no-day", "2024-02-30T12:00:00"), "unknown"},
        // local now is 13:00:00: seven days back and five minutes ahead are the limits
        {code("week-back", "2024-03-03T13:00:00"), "ok"},
        {code("too-old", "2024-03-03T12:59:59", "ZZZZYYYYXXXXWWWWVVVV"), "out-of-range"},
        {code("ahead", "2024-03-10T13:05:00", "ZZZZYYYYXXXXWWWWVVVV"), "ok"},
        {code("too-far", "2024-03-10T13:05:01"), "out-of-range"},
        {code("wrong-code", "2024-03-10T12:30:00", "NOPE"), "unknown"},
        {pin("wrong-pin", "2024-03-10T12:30:00", "999999"), "unknown"},
        {pin("right-pin", "2024-03-10T12:31:00", " 111111 "), "ok"},
        {pin("right-pin", "2024-03-10T12:31:00"), "duplicate"},  // the same id again
        {code("near", "2024-03-10T12:31:30"), "duplicate"},      // 30 s from a stored visit
        // items out of order: an earlier visit after later ones re-alternates the day
        {code("earlier", "2024-03-10T10:00:00"), "ok"},
        {code(std::string(64, 'Z'), "2024-03-10T12:45:00", "ZZZZYYYYXXXXWWWWVVVV"), "ok"},
    };
    std::vector<Voce> items;
    std::vector<std::string> expected;
    int refused = 0;
    for (const auto& k : cases) {
        items.push_back(k.item);
        expected.push_back(k.esito);
        // A duplicate is not a refusal, so sending an item again leaves the device's count alone.
        // Of the 22 items here, 5 are ok and 2 are duplicates, which leaves 15 refused.
        if (std::string(k.esito) != "ok" && std::string(k.esito) != "duplicate") ++refused;
    }
    EXPECT_EQ(batch(items, context()), expected);
    EXPECT_EQ(rejected(), refused);
    EXPECT_EQ(window_.wrong[tablet_], 1);  // the wrong PIN, not the wrong code
    // The window gets the server's time from the context. The wrong PIN's own time, 12:30 on the
    // device, must not reach it.
    EXPECT_EQ(window_.times, (std::set<std::uint64_t>{kUnixNow}));
    // anna's day: 10:00 in, 12:31 out; the week-back visit on its own day
    EXPECT_EQ(directions(anna_), "in,in,out");
    // With no skew `at` and `device_at` are equal, while `created_at` is the server's UTC text and
    // so shows 12:00:00Z. The source is "pin" because the item carried a PIN, which was found in
    // spite of the spaces around it.
    const std::string stored =
        one("SELECT at || ' ' || device_at || ' ' || created_at || ' ' || source || ' ' || device_id FROM crm_visits "
            "WHERE client_id = 'right-pin'");
    EXPECT_EQ(stored, "2024-03-10T12:31:00 2024-03-10T12:31:00 2024-03-10T12:00:00Z pin " + std::to_string(tablet_));
    EXPECT_EQ(one("SELECT count(*) FROM crm_visits WHERE client_id = 'near'"), "0");
}

TEST_F(Jobs, TheSkewCorrectsTheDeviceClock) {
    // device clock one hour behind: 3,700 s before local now by its clock is 100 s after correction
    EXPECT_EQ(batch({code("late-clock", "2024-03-10T11:58:20")}, context(3600)), std::vector<std::string>{"ok"});
    // `at` holds the corrected time, 11:58:20 plus 3600 seconds, and `device_at` keeps what the
    // tablet sent. Both are stored, so the correction can be traced afterwards.
    EXPECT_EQ(one("SELECT at || ' ' || device_at FROM crm_visits"), "2024-03-10T12:58:20 2024-03-10T11:58:20");
    // a correction past the representable dates is out of range
    EXPECT_EQ(batch({code("overflow", "9999-12-31T23:59:59")}, context(10)), std::vector<std::string>{"out-of-range"});
    // Adding the largest 64-bit skew to any present-day time does not fit in 64 bits. The item has
    // to be answered as out of range, without a wrapped sum and without failing the batch.
    EXPECT_EQ(batch({code("huge", "2024-03-10T12:00:00")}, context(std::numeric_limits<std::int64_t>::max())),
              std::vector<std::string>{"out-of-range"});
}

// With PINs off the item is refused before the window is consulted, even though its PIN is a wrong
// one that would otherwise be recorded.
TEST_F(Jobs, PinsOffOrLimitedAndTheWindowIsNotAskedOutOfRange) {
    BatchContext off = context();
    off.pins_enabled = false;
    EXPECT_EQ(batch({pin("p1", "2024-03-10T12:00:00", "999999")}, off), std::vector<std::string>{"unknown"});
    EXPECT_TRUE(window_.wrong.empty());

    // A limit of 0 makes the window full from the start, since 0 < 0 is false. The correct PIN of
    // p2 is thus answered "limited", the code of q2 passes because codes don't go through the
    // window, and p3 shows that the range check comes before it.
    CountingWindow full(0);
    BatchContext limited = context();
    limited.pin_window = &full;
    EXPECT_EQ(batch({pin("p2", "2024-03-10T12:00:00"), code("q2", "2024-03-10T12:10:00"),
                     pin("p3", "2024-03-01T12:00:00")},
                    limited),
              (std::vector<std::string>{"limited", "ok", "out-of-range"}));
    // One refusal from the first batch (p1) and two from the second (p2 and p3): a "limited" item
    // counts as refused like the others.
    EXPECT_EQ(rejected(), 3);
}

// The id "shared" already belongs to anna's visit when bruno's code arrives with it. Twenty
// minutes lie between the two, so nearness plays no part. The answer is "unknown" and counted,
// where the same id for the same member would be an uncounted "duplicate".
TEST_F(Jobs, AClientIdOfAnotherMembersVisitIsRefused) {
    EXPECT_EQ(batch({code("shared", "2024-03-10T12:00:00")}, context()), std::vector<std::string>{"ok"});
    EXPECT_EQ(batch({code("shared", "2024-03-10T12:20:00", "ZZZZYYYYXXXXWWWWVVVV")}, context()),
              std::vector<std::string>{"unknown"});
    EXPECT_EQ(count("crm_visits"), 1);
    EXPECT_EQ(rejected(), 1);
}

TEST_F(Jobs, AnEmptyBatchCommitsNothingAndAStoreFailureLeavesNothingOfTheBatch) {
    EXPECT_EQ(batch({}, context()), std::vector<std::string>{});
    EXPECT_EQ(rejected(), 0);

    // Makes the store fail in the middle of a batch: RAISE(ABORT) stops bruno's insert with a
    // constraint error. By then anna's visit has been stored and one item refused, so the two
    // zeros below show that both the visit and the count were rolled back.
    sql("CREATE TRIGGER no_bruno BEFORE INSERT ON crm_visits WHEN NEW.member_id = 2 BEGIN SELECT RAISE(ABORT, 'no'); END");
    auto r = job<std::vector<VoceResult>>(&process_device_batch,
                                          std::vector<Voce>{code("a1", "2024-03-10T12:00:00"), code("bad", "x"),
                                                            code("b1", "2024-03-10T12:00:00", "ZZZZYYYYXXXXWWWWVVVV")},
                                          tablet_, context());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, "db/constraint");
    EXPECT_EQ(count("crm_visits"), 0);
    EXPECT_EQ(rejected(), 0);
    // the connection is out of any transaction: a plain write commits
    sql("DROP TRIGGER no_bruno");
    // The id b1 was part of the failed batch. It is "ok" now and not "duplicate", which also shows
    // that the batch left no trace of it.
    EXPECT_EQ(batch({code("b1", "2024-03-10T12:00:00", "ZZZZYYYYXXXXWWWWVVVV")}, context()),
              std::vector<std::string>{"ok"});
}

TEST_F(Jobs, TheTabletVisitStoresTheServerTimeAndAnswersLookupErrorsUnchanged) {
    auto r = job<VisitRegistration>(&register_tablet_visit, Credential{Credential::Kind::Pin, "222222"},
                                    std::string("pin"), tablet_, std::string("2024-03-10T13:00:00"),
                                    std::string("2024-03-10T12:00:00Z"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->member.id, bruno_);
    EXPECT_EQ(r->visit.device_id, tablet_);
    // The two IS NULL tests each print 1, hence the "11": a visit made live on the tablet has
    // neither a client id nor a device time, unlike the visits of a batch.
    EXPECT_EQ(one("SELECT at || ' ' || (client_id IS NULL) || (device_at IS NULL) FROM crm_visits"),
              "2024-03-10T13:00:00 11");
    auto unknown = job<VisitRegistration>(&register_tablet_visit, Credential{Credential::Kind::Code, "NOPE"},
                                          std::string("qr"), tablet_, std::string("2024-03-10T13:10:00"),
                                          std::string("2024-03-10T12:10:00Z"));
    EXPECT_EQ(unknown.error(), (AppError{"crm/checkin-unknown", "codice o PIN non riconosciuto"}));
    // The PIN is a valid one here, so the error can only come from the source "tablet", which is
    // not among the accepted ones.
    auto bad_source = job<VisitRegistration>(&register_tablet_visit, Credential{Credential::Kind::Pin, "111111"},
                                             std::string("tablet"), tablet_, std::string("2024-03-10T13:10:00"),
                                             std::string("2024-03-10T12:10:00Z"));
    EXPECT_EQ(bad_source.error().message, "sorgente del passaggio non valida");
    // Still the one visit from the first call: neither the unknown code nor the bad source stored
    // anything.
    EXPECT_EQ(count("crm_visits"), 1);
}

TEST_F(Jobs, PairingStoresTheDeviceOrNothing) {
    auto d = job<Device>(&pair_device_job, std::string(" Ingresso "), kToken, kSecret, kUnixNow);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->name, "Ingresso");
    EXPECT_EQ(d->paired_at, "2024-03-10T12:00:00Z");
    // Another name with the same token and secret is stopped by a database constraint. The final
    // count of 2 confirms that no row was left behind, and the lookup by token still gives the
    // first device.
    auto again = job<Device>(&pair_device_job, std::string("Altro"), kToken, kSecret, kUnixNow);
    EXPECT_EQ(again.error().code, "db/constraint");
    auto auth = job<DeviceAuth>(&authenticate_device_job, kToken);
    ASSERT_TRUE(auth);
    EXPECT_EQ(auth->id, d->id);
    EXPECT_EQ(count("crm_devices"), 2);  // the fixture's tablet and this one
}

TEST_F(Jobs, AJobRunsOnceAndReachesTheDatabaseThroughTheApplication) {
    JobResult<CrmSettings> slot;
    ConnJob settings = one_shot_job(slot, &load_settings_job);
    ASSERT_TRUE(run_with_app_db(app_, settings));
    // Two layers are checked: the slot is filled, so the job ran, and the answer in it is a value,
    // so the job succeeded.
    ASSERT_TRUE(slot && *slot);
    EXPECT_EQ((*slot)->checkin_port, 8787);
    // Emptied before the second run, since the first answer would otherwise still be there and
    // hide that the job did nothing. The runner itself reports success both times.
    slot.reset();
    ASSERT_TRUE(run_with_app_db(app_, settings));
    EXPECT_FALSE(slot.has_value());  // the inputs were taken by the first call

    // A handle without a database is answered by the runner with plain text, so the error is
    // compared with a string and not with an AppError.
    EXPECT_EQ(run_with_app_db(AppHandle{}, settings).error(), "database non registrato");
}

// ---- group commit -----------------------------------------------------------

// Jobs that wait for the lock while a group runs are committed together in
// the next one; a job that fails is undone to its own savepoint alone.
TEST_F(Jobs, WaitingSharedJobsCommitTogetherAndAFailedOneIsUndoneAlone) {
    sql("CREATE TABLE shared_rows (job INTEGER NOT NULL)");
    int commits = 0;
    // SQLite calls the hook at each commit. It has to return 0, as any other value turns the
    // COMMIT into a ROLLBACK, hence the comma expression. It is set after the CREATE TABLE, so
    // that commit is not counted, and is removed before `commits` goes out of scope.
    sqlite3_commit_hook(conn(), [](void* n) { return ++*static_cast<int*>(n), 0; }, &commits);
    // With `keep` false the job writes its row and then reports failure. The row really exists
    // inside the transaction, so its absence at the end proves that the savepoint was undone.
    auto insert = [](int job, bool keep) {
        return SharedJob{[job, keep](sqlite3* c) {
                             const std::string text = "INSERT INTO shared_rows VALUES (" + std::to_string(job) + ")";
                             return sqlite3_exec(c, text.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK && keep;
                         },
                         [](const AppError&) { ADD_FAILURE() << "no job may be lost"; }};
    };
    // The first group's one job holds the lock until four more wait.
    std::promise<void> release;
    auto released = release.get_future().share();
    std::atomic<bool> running{false};
    SharedJob first = insert(0, true);
    // The original function is copied first, because the wrapper that replaces it calls it.
    // Calling `first.run` from inside the wrapper would call the wrapper again.
    auto first_run = first.run;
    first.run = [first_run, released, &running](sqlite3* c) {
        running = true;
        released.wait();
        return first_run(c);
    };
    std::vector<std::thread> threads;
    threads.emplace_back([&] { EXPECT_TRUE(run_shared_locked(db(), first)); });
    ASSERT_TRUE(wait_for([&] { return running.load(); }));
    std::vector<SharedJob> jobs = {insert(1, true), insert(2, false), insert(3, true), insert(4, true)};
    for (auto& job : jobs) threads.emplace_back([&] { EXPECT_TRUE(run_shared_locked(db(), job)); });
    // Releasing earlier could let some of the four arrive after the second group was taken, and
    // the commit count of 2 would then depend on thread timing.
    ASSERT_TRUE(wait_for([&] { return shared_jobs_waiting(db()) == 4; }));
    release.set_value();
    for (auto& t : threads) t.join();
    sqlite3_commit_hook(conn(), nullptr, nullptr);
    // One commit for job 0 and one for jobs 1 to 4 together. Job 2 is missing from the rows,
    // although its caller also got a true result: that result tells that the job was handled, not
    // that it kept its writes.
    EXPECT_EQ(commits, 2);
    EXPECT_EQ(one("SELECT group_concat(job, ',') FROM (SELECT job FROM shared_rows ORDER BY job)"), "0,1,3,4");
    EXPECT_TRUE(sqlite3_get_autocommit(conn()));
}

// A group that queues behind a running one is run by the thread already
// running, for one group more; the group after that by its own caller's
// thread, to whom the lead is handed. Every caller is answered, every
// group committed on its own.
TEST_F(Jobs, TheLeaderRunsTheNextGroupThenHandsTheLeadOn) {
    sql("CREATE TABLE shared_rows (job INTEGER NOT NULL)");
    int commits = 0;
    sqlite3_commit_hook(conn(), [](void* n) { return ++*static_cast<int*>(n), 0; }, &commits);
    constexpr int kJobs = 4;
    std::promise<void> release[kJobs];
    std::shared_future<void> released[kJobs];
    for (int k = 0; k < kJobs; ++k) released[k] = release[k].get_future().share();
    std::atomic<bool> running[kJobs] = {};
    // Plain arrays are enough: each element is written by one thread, and the test reads them
    // after all threads have been joined.
    std::thread::id ran_on[kJobs];
    std::thread::id caller[kJobs];
    std::vector<SharedJob> jobs;
    for (int k = 0; k < kJobs; ++k)
        jobs.push_back(SharedJob{[&, k](sqlite3* c) {
                                     ran_on[k] = std::this_thread::get_id();
                                     running[k] = true;
                                     released[k].wait();
                                     const std::string text = "INSERT INTO shared_rows VALUES (" + std::to_string(k) + ")";
                                     return sqlite3_exec(c, text.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
                                 },
                                 [](const AppError&) { ADD_FAILURE() << "no job may be lost"; }});
    std::vector<std::thread> threads;
    std::atomic<int> answered{0};
    // `k` is captured by value because the parameter is gone when `start` returns, possibly before
    // the thread runs. The jobs are captured by reference, which is why the whole vector is filled
    // before the first thread starts.
    auto start = [&](int k) {
        threads.emplace_back([&, k] {
            caller[k] = std::this_thread::get_id();
            EXPECT_TRUE(run_shared_locked(db(), jobs[static_cast<std::size_t>(k)]));
            ++answered;
        });
    };
    // Each job holds the lock until the next one waits behind it.
    start(0);
    // Job k-1 is released only when job k is seen waiting, so each group holds exactly one job and
    // there is a next group whenever one ends. The last job has nobody behind it and is released
    // after the loop.
    for (int k = 1; k < kJobs; ++k) {
        ASSERT_TRUE(wait_for([&] { return running[k - 1].load(); }));
        start(k);
        ASSERT_TRUE(wait_for([&] { return shared_jobs_waiting(db()) == 1; }));
        release[k - 1].set_value();
    }
    release[kJobs - 1].set_value();
    for (auto& t : threads) t.join();
    sqlite3_commit_hook(conn(), nullptr, nullptr);
    EXPECT_EQ(answered.load(), kJobs);
    EXPECT_EQ(commits, kJobs);
    EXPECT_EQ(one("SELECT group_concat(job, ',') FROM (SELECT job FROM shared_rows ORDER BY job)"), "0,1,2,3");
    // Caller 0 runs its own job and the next group's, then hands over. Caller 2 does the same for
    // jobs 2 and 3, so callers 1 and 3 get answers for work done on another thread.
    EXPECT_EQ(ran_on[0], caller[0]);
    EXPECT_EQ(ran_on[1], caller[0]);
    EXPECT_EQ(ran_on[2], caller[2]);
    EXPECT_EQ(ran_on[3], caller[2]);
}

// A COMMIT that fails tells every job of the group that its writes are gone,
// and the lock stays usable.
TEST_F(Jobs, AFailedSharedCommitLosesTheWholeGroup) {
    sql("PRAGMA foreign_keys = ON");
    sql("CREATE TABLE shared_parent (id INTEGER PRIMARY KEY)");
    // The deferred foreign key moves the failure to the right place: the INSERT of a child without
    // parent 9 succeeds, so the job reports success, and SQLite finds the violation at COMMIT.
    sql("CREATE TABLE shared_child (parent INTEGER REFERENCES shared_parent (id) DEFERRABLE INITIALLY DEFERRED)");
    std::vector<std::string> lost;
    SharedJob orphan{[](sqlite3* c) { return sqlite3_exec(c, "INSERT INTO shared_child VALUES (9)", nullptr, nullptr, nullptr) == SQLITE_OK; },
                     [&](const AppError& e) { lost.push_back(e.code); }};
    // True although the commit failed: the loss is reported through the job's second function,
    // with the store's error, and not through this result.
    ASSERT_TRUE(run_shared_locked(db(), orphan));
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0], "db/constraint");
    EXPECT_EQ(one("SELECT count(*) FROM shared_child"), "0");
    EXPECT_FALSE(db().poisoned);
    // Alone in its own transaction, the same.
    lost.clear();
    // `run_shared_alone` works on a connection it is given, so the lock has to be held around it.
    // The same job object is used a second time, which a one-shot job would not allow.
    with_db_locked(db(), [&](sqlite3* c) { run_shared_alone(c, orphan); });
    EXPECT_EQ(lost.size(), 1u);
    EXPECT_EQ(one("SELECT count(*) FROM shared_child"), "0");
    EXPECT_TRUE(sqlite3_get_autocommit(conn()));
}

TEST(DevicePairedEvent, ThePayloadHasIdIpAndNameAndAFailedSendIsDropped) {
    std::string event;
    json payload;
    AppHandle app;
    app.emit = [&](const std::string& e, const json& p) {
        event = e;
        payload = p;
    };
    emit_device_paired(app, 7, "Tablet ingresso", "192.168.1.23");
    EXPECT_EQ(event, "ingressi-abbinato");
    // The keys come out sorted, not in the order of the arguments, so the text can be compared as
    // a whole.
    EXPECT_EQ(payload.dump(), R"({"id":7,"ip":"192.168.1.23","name":"Tablet ingresso"})");
    // Neither a throwing `emit` nor a handle with no `emit` set may let an exception out of the
    // call. The test has no expectation for these two, since an escaping exception fails it by
    // itself.
    app.emit = [](const std::string&, const json&) { throw std::runtime_error("no window"); };
    emit_device_paired(app, 7, "Tablet", "::1");
    emit_device_paired(AppHandle{}, 7, "Tablet", "::1");
    EXPECT_EQ(batch_results_json({{"a", "ok"}}).dump(), R"([{"esito":"ok","id":"a"}])");
}

}  // namespace
}  // namespace vt::test::crm
