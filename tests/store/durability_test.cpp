// The database file against other processes: a writer killed mid-run leaves
// only whole transactions, a second connection sees WAL and, holding the
// write lock past the busy wait, makes a write answer db/locked, and the log
// is copied back into the file beside the writer, not under its lock.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <thread>

#include "store/checkpoints.h"
#include "store/store_test_util.h"
#include "support/store_support.h"

namespace vt::test {
namespace {

using nlohmann::json;

constexpr int kTransactions = 1000;
constexpr int kDocsPerTx = 10;

// The child: the real store code commits kTransactions batches, reporting
// each committed batch's number on `fd`.
[[noreturn]] void run_writer(const std::filesystem::path& path, int fd) {
    auto app = app_with_db_at(path);
    if (!db_of(app).conn) _exit(3);
    for (int t = 0; t < kTransactions; ++t) {
        json ops = json::array();
        for (int j = 0; j < kDocsPerTx; ++j)
            ops.push_back({{"op", "put"},
                           {"doc", {{"key", "t" + std::to_string(t) + "-" + std::to_string(j)}, {"vaultId", "v"}, {"tx", t},
                                    {"pad", std::string(512, 'x')}}}});
        // Every batch also moves a marker, and drops a document of the batch before.
        ops.push_back({{"op", "put"}, {"doc", {{"key", "marker"}, {"tx", t}}}});
        if (t > 0) ops.push_back({{"op", "delete"}, {"key", "t" + std::to_string(t - 1) + "-0"}});
        auto out = call(app, "db_tx", {{"store", "entries"}, {"ops", ops}});
        if (!out.ok) _exit(2);
        if (write(fd, &t, sizeof t) != sizeof t) _exit(4);
    }
    _exit(0);
}

TEST(StoreDurability, KilledWriterLeavesOnlyWholeTransactions) {
    TempDir dir;
    const auto path = dir / "studio.db";
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fds[0]);
        run_writer(path, fds[1]);
    }
    close(fds[1]);
    int last_reported = -1, t = 0;
    while (last_reported < 100 && read(fds[0], &t, sizeof t) == sizeof t) last_reported = t;
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    while (read(fds[0], &t, sizeof t) == sizeof t) last_reported = t;
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended on its own with " << WEXITSTATUS(status);
    ASSERT_GE(last_reported, 100);

    RawDb raw(path);
    EXPECT_EQ(raw.one("PRAGMA integrity_check"), "ok");
    const int marker = std::stoi(raw.one("SELECT json_extract(doc, '$.tx') FROM entries WHERE key = 'marker'"));
    // Every reported commit is there; at most one more committed unreported.
    EXPECT_GE(marker, last_reported);
    EXPECT_LE(marker, last_reported + 1);
    EXPECT_LT(marker, kTransactions - 1);
    std::map<int, int> per_tx;
    for (const auto& r : raw.rows("SELECT json_extract(doc, '$.tx'), count(*) FROM entries WHERE key <> 'marker' GROUP BY 1"))
        per_tx[std::stoi(r[0])] = std::stoi(r[1]);
    ASSERT_EQ(per_tx.size(), static_cast<std::size_t>(marker + 1));
    for (const auto& [tx, count] : per_tx) {
        // Batch `tx` wrote ten documents; the next batch, when committed, deleted one.
        const int want = tx < marker ? kDocsPerTx - 1 : kDocsPerTx;
        EXPECT_EQ(count, want) << "batch " << tx;
    }

    // The store opens the file again and reads it.
    auto app = app_with_db_at(path);
    ASSERT_NE(db_of(app).conn, nullptr) << db_of(app).reason.value_or("");
    auto keys = call(app, "db_get_all_keys_from_index", {{"store", "entries"}, {"index", "byVault"}, {"query", {"v"}}});
    ASSERT_TRUE(keys.ok);
    EXPECT_EQ(value_of(keys).size(), static_cast<std::size_t>(marker * (kDocsPerTx - 1) + kDocsPerTx));
}

TEST(StoreDurability, SecondConnectionSeesWalAndItsLockAnswersLocked) {
    TempDir dir;
    const auto path = dir / "studio.db";
    auto app = app_with_db_at(path);
    ASSERT_NE(db_of(app).conn, nullptr);
    RawDb other(path);
    EXPECT_EQ(other.one("PRAGMA journal_mode"), "wal");
    ASSERT_TRUE(call(app, "db_put", {{"store", "meta"}, {"doc", {{"key", "before"}}}}).ok);

    ASSERT_EQ(other.exec("BEGIN IMMEDIATE; INSERT INTO meta (key, doc) VALUES ('other', '{}');"), "");
    // Readers are not held up by a writer in WAL mode.
    auto read = call(app, "db_get", {{"store", "meta"}, {"key", "before"}});
    EXPECT_TRUE(read.ok);
    // A write waits out the busy wait, then gives up.
    auto write = call(app, "db_put", {{"store", "meta"}, {"doc", {{"key", "blocked"}}}});
    EXPECT_FALSE(write.ok);
    EXPECT_EQ(error_of(write).code, "db/locked");
    EXPECT_EQ(error_of(write).message, "database occupato da un altro processo");
    ASSERT_EQ(other.exec("COMMIT;"), "");

    EXPECT_FALSE(db_of(app).poisoned);
    EXPECT_TRUE(call(app, "db_put", {{"store", "meta"}, {"doc", {{"key", "after"}}}}).ok);
    EXPECT_EQ(other.rows("SELECT key FROM meta ORDER BY key"),
              (std::vector<std::vector<std::string>>{{"after"}, {"before"}, {"other"}}));
}

// The log's frame count and how many of them are copied back into the
// database file, as the WAL index (the -shm file) records them: mxFrame at
// byte 16 of its header, nBackfill at byte 96, both in native order.
struct LogState {
    std::uint32_t frames = 0;
    std::uint32_t copied = 0;
};
LogState log_state(const std::filesystem::path& db) {
    std::ifstream in(db.string() + "-shm", std::ios::binary);
    char head[100] = {};
    in.read(head, sizeof head);
    LogState s;
    std::memcpy(&s.frames, head + 16, 4);
    std::memcpy(&s.copied, head + 96, 4);
    return s;
}

TEST(StoreDurability, TheLogIsCopiedBackBesideTheWriterWhileTheLockIsHeld) {
    using namespace std::chrono_literals;
    TempDir dir;
    const auto path = dir / "studio.db";
    auto app = app_with_db_at(path);
    store::Db& db = db_of(app);
    ASSERT_NE(db.conn, nullptr);
    // Past the checkpoint size in whole transactions.
    int t = 0;
    while (log_state(path).frames < static_cast<std::uint32_t>(store::kCheckpointPages) + 100) {
        json ops = json::array();
        for (int j = 0; j < 10; ++j)
            ops.push_back({{"op", "put"}, {"doc", {{"key", "k" + std::to_string(t) + "-" + std::to_string(j)}, {"pad", std::string(2048, 'x')}}}});
        ASSERT_TRUE(call(app, "db_tx", {{"store", "entries"}, {"ops", ops}}).ok);
        ASSERT_LT(++t, 2000);
    }
    {
        // Nobody commits or checkpoints on the program's connection now; the
        // log is still copied back whole.
        std::lock_guard held(db.mu);
        const auto until = std::chrono::steady_clock::now() + 20s;
        while (true) {
            const LogState s = log_state(path);
            if (s.frames >= static_cast<std::uint32_t>(store::kCheckpointPages) && s.copied == s.frames) break;
            ASSERT_LT(std::chrono::steady_clock::now(), until) << s.copied << " of " << s.frames << " frames copied";
            std::this_thread::sleep_for(10ms);
        }
        EXPECT_GE(store::background_checkpoint_count(db.conn), 1);
    }
    // The next commit starts the log over.
    ASSERT_TRUE(call(app, "db_put", {{"store", "meta"}, {"doc", {{"key", "after"}}}}).ok);
    EXPECT_LT(log_state(path).frames, 100u);
    RawDb raw(path);
    EXPECT_EQ(raw.one("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(raw.one("SELECT count(*) FROM entries"), std::to_string(t * 10));
    EXPECT_EQ(raw.one("SELECT count(*) FROM meta WHERE key = 'after'"), "1");
}

}  // namespace
}  // namespace vt::test
