// Group commit of shared jobs (shared.h).
#include "crm/dispatch/shared.h"

#include <sqlite3.h>

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "store/errors.h"
#include "store/sql.h"

namespace vt::crm {

namespace {

constexpr const char* kJobSavepoint = "SAVEPOINT shared_job";
constexpr const char* kJobRelease = "RELEASE shared_job";
constexpr const char* kJobRollback = "ROLLBACK TO shared_job; RELEASE shared_job";

// A leader runs at most this many groups in a row, its own first, while jobs
// queue behind them, before it hands the lead on: a thread that is already
// running takes the next group at once, where a waiting one would first have
// to be woken, but its own caller is answered only once it stops.
constexpr int kGroupsPerLead = 2;

struct Waiting {
    const SharedJob* job = nullptr;
    bool done = false;
    bool leads = false;  // handed the lead by the thread before
    CmdResult<void> result;
    std::condition_variable cv;  // this job's caller, woken when done or handed the lead
};

// The jobs queued for one Db and whether a thread is running a group.
struct Queue {
    std::mutex mu;
    std::deque<Waiting*> waiting;
    bool leading = false;
};

Queue& queue_of(store::Db& db) {
    static std::mutex mu;
    static std::unordered_map<store::Db*, std::unique_ptr<Queue>> queues;
    std::lock_guard lk(mu);
    auto& q = queues[&db];
    if (!q) q = std::make_unique<Queue>();
    return *q;
}

bool run_work(const SharedJob& job, sqlite3* conn) {
    try {
        return job.run && job.run(conn);
    } catch (...) {
        return false;
    }
}

void tell_lost(const SharedJob& job, const AppError& e) {
    if (job.lost) job.lost(e);
}

AppError store_failure(store::StoreError e) { return store::sql_error<AppError>(std::move(e)); }

// One group on the locked connection: one transaction, a savepoint per job.
void run_group(sqlite3* conn, const std::vector<Waiting*>& group) {
    std::vector<const SharedJob*> kept;  // jobs whose writes wait for the COMMIT
    bool open = false;
    auto lose_kept = [&](const AppError& e) {
        for (const auto* job : kept) tell_lost(*job, e);
        kept.clear();
    };
    for (Waiting* w : group) {
        if (!open) {
            if (auto err = store::detail::begin(conn, store::Tx::Deferred)) {
                w->result = std::unexpected(store_failure(std::move(*err)));
                continue;
            }
            open = true;
        }
        if (auto r = store::exec_sql<AppError>(conn, kJobSavepoint); !r) {
            w->result = std::unexpected(std::move(r.error()));
            continue;
        }
        const bool keep = run_work(*w->job, conn);
        if (sqlite3_get_autocommit(conn)) {
            // The transaction ended under the job (a failure that SQLite
            // rolls back whole): the jobs before it lost their writes too.
            const AppError e = app_error_new("db/io", "transazione interrotta");
            lose_kept(e);
            if (keep) tell_lost(*w->job, e);
            open = false;
            continue;
        }
        if (keep && store::exec_sql<AppError>(conn, kJobRelease)) {
            kept.push_back(w->job);
        } else if (auto undone = store::exec_sql<AppError>(conn, kJobRollback); !undone) {
            // The savepoint cannot be undone: nothing of the group stands.
            if (keep) tell_lost(*w->job, undone.error());
            lose_kept(undone.error());
            (void)store::detail::roll_back_open(conn);
            open = false;
        }
    }
    if (!open) return;
    if (auto err = store::detail::commit(conn)) {
        const AppError e = store_failure(std::move(*err));
        (void)store::detail::roll_back_open(conn);
        lose_kept(e);
    }
}

// Runs every job queued now as one group under the database lock; `qk`
// (the queue's mutex) is held on entry and free on return.
void run_next_group(store::Db& db, Queue& q, std::unique_lock<std::mutex>& qk, std::vector<Waiting*>& group) {
    qk.unlock();
    std::lock_guard lk(db.mu);
    qk.lock();
    group.assign(q.waiting.begin(), q.waiting.end());
    q.waiting.clear();
    qk.unlock();
    if (db.poisoned) {
        for (Waiting* w : group) w->result = std::unexpected(store::lock_poisoned_error());
    } else if (!db.conn) {
        std::string path = db.path ? db.path->string() : std::string();
        for (Waiting* w : group)
            w->result =
                std::unexpected(store::unavailable_error(db.path ? &path : nullptr, db.reason ? &*db.reason : nullptr));
    } else {
        run_group(db.conn, group);
        if (!sqlite3_get_autocommit(db.conn)) db.poisoned = store::detail::roll_back_open(db.conn);
    }
}

}  // namespace

CmdResult<void> run_shared_locked(store::Db& db, const SharedJob& job) {
    Queue& q = queue_of(db);
    Waiting mine;
    mine.job = &job;
    std::unique_lock qk(q.mu);
    q.waiting.push_back(&mine);
    if (q.leading) {
        mine.cv.wait(qk, [&] { return mine.done || mine.leads; });
        if (mine.done) return std::move(mine.result);
    }
    // This thread leads: each group is every job queued once the database
    // lock is ours, the first with its own job among them.
    q.leading = true;
    std::vector<Waiting*> group;
    for (int led = 0; led < kGroupsPerLead && !q.waiting.empty(); ++led) {
        run_next_group(db, q, qk, group);
        qk.lock();
        // Told under the queue's mutex: a caller's record lives until it
        // has seen `done`.
        for (Waiting* w : group) {
            w->done = true;
            if (w != &mine) w->cv.notify_one();
        }
    }
    if (q.waiting.empty()) {
        q.leading = false;
    } else {
        Waiting* next = q.waiting.front();
        next->leads = true;
        next->cv.notify_one();
    }
    return std::move(mine.result);
}

std::size_t shared_jobs_waiting(store::Db& db) {
    Queue& q = queue_of(db);
    std::lock_guard lk(q.mu);
    return q.waiting.size();
}

Result<void, std::string> run_shared_with_app_db(const AppHandle& app, const SharedJob& job) {
    store::Db* db = app.states ? app.states->try_get<store::Db>() : nullptr;
    if (!db) return std::unexpected(std::string("database non registrato"));
    auto r = run_shared_locked(*db, job);
    if (!r) return std::unexpected(r.error().code);
    return {};
}

void run_shared_alone(sqlite3* conn, const SharedJob& job) {
    // A BEGIN that fails leaves the job unrun.
    if (store::detail::begin(conn, store::Tx::Deferred)) return;
    const bool keep = run_work(job, conn);
    if (sqlite3_get_autocommit(conn)) {
        if (keep) tell_lost(job, app_error_new("db/io", "transazione interrotta"));
        return;
    }
    if (!keep) {
        (void)store::detail::roll_back_open(conn);
        return;
    }
    if (auto err = store::detail::commit(conn)) {
        const AppError e = store_failure(std::move(*err));
        (void)store::detail::roll_back_open(conn);
        tell_lost(job, e);
    }
}

}  // namespace vt::crm
