#include "store/checkpoints.h"

#include <pthread.h>
#include <sqlite3.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "store/open.h"

namespace vt::store {

namespace {

// The thread and the second connection of one writer connection.
class Checkpointer {
public:
    Checkpointer(sqlite3* writer, sqlite3* own) : writer_(writer), own_(own) {}
    ~Checkpointer() {
        {
            std::lock_guard lk(mu_);
            stopping_ = true;
        }
        cv_.notify_one();
        if (thread_.joinable()) thread_.join();
        sqlite3_close_v2(own_);
    }

    bool start() {
        try {
            thread_ = std::thread([this] { loop(); });
            return true;
        } catch (const std::system_error&) {
            return false;
        }
    }

    // After each commit of the writer, on its thread, under the database lock.
    static int after_commit(void* self, sqlite3*, const char*, int pages) {
        if (pages >= kCheckpointPages) static_cast<Checkpointer*>(self)->wake();
        return SQLITE_OK;
    }

    sqlite3* writer() const { return writer_; }
    int count() {
        std::lock_guard lk(mu_);
        return count_;
    }

private:
    void wake() {
        {
            std::lock_guard lk(mu_);
            due_ = true;
        }
        cv_.notify_one();
    }

    void loop() {
        pthread_setname_np(pthread_self(), "vt-db-checkpoint");
        std::unique_lock lk(mu_);
        while (true) {
            cv_.wait(lk, [this] { return due_ || stopping_; });
            if (stopping_) return;
            due_ = false;
            lk.unlock();
            // Passive: it waits for no reader or writer and copies what it
            // can; a failure (busy, I/O) leaves the log to the next one.
            (void)sqlite3_wal_checkpoint_v2(own_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            lk.lock();
            ++count_;
        }
    }

    sqlite3* writer_;
    sqlite3* own_;
    std::thread thread_;
    std::mutex mu_;
    std::condition_variable cv_;
    bool due_ = false;
    bool stopping_ = false;
    int count_ = 0;
};

struct Checkpointers {
    std::mutex mu;
    std::vector<std::unique_ptr<Checkpointer>> list;
};

Checkpointers& checkpointers() {
    static Checkpointers* all = new Checkpointers();  // never destroyed: used until exit
    return *all;
}

}  // namespace

void enable_background_checkpoints(sqlite3* conn, const std::filesystem::path& path) {
    if (!conn) return;
    auto own = open_connection(path);
    if (!own) return;
    // A first read opens the log and its index on this connection, so that
    // its checkpoints see the writer's frames.
    if (sqlite3_exec(*own, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(*own);
        return;
    }
    auto cp = std::make_unique<Checkpointer>(conn, *own);
    if (!cp->start()) return;  // closes the second connection
    Checkpointers& all = checkpointers();
    std::lock_guard lk(all.mu);
    // The hook replaces the connection's automatic checkpoints.
    sqlite3_wal_hook(conn, &Checkpointer::after_commit, cp.get());
    all.list.push_back(std::move(cp));
}

void stop_background_checkpoints(sqlite3* conn) {
    if (!conn) return;
    std::unique_ptr<Checkpointer> gone;
    {
        Checkpointers& all = checkpointers();
        std::lock_guard lk(all.mu);
        for (auto it = all.list.begin(); it != all.list.end(); ++it)
            if ((*it)->writer() == conn) {
                gone = std::move(*it);
                all.list.erase(it);
                break;
            }
    }
    if (!gone) return;
    sqlite3_wal_hook(conn, nullptr, nullptr);
    gone.reset();  // joins the thread, closes the second connection
}

int background_checkpoint_count(sqlite3* conn) {
    Checkpointers& all = checkpointers();
    std::lock_guard lk(all.mu);
    for (auto& c : all.list)
        if (c->writer() == conn) return c->count();
    return 0;
}

}  // namespace vt::store
