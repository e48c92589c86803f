// Checkpoints of the write-ahead log away from the writer. The program's one
// connection commits under the database lock; a checkpoint copies the log
// back into the database file and syncs it, which must not hold that lock.
// With background checkpoints on, the connection no longer checkpoints at
// its commits: a commit that leaves the log at kCheckpointPages pages or
// more wakes a thread of its own, which runs a passive checkpoint over a
// second connection to the same file (readers and the writer go on while it
// copies; what it cannot copy yet is left to the next one). Every commit is
// still synced to the log before it returns, so nothing committed is lost.
#pragma once

#include <filesystem>

struct sqlite3;

namespace vt::store {

// SQLite's own automatic checkpoint size.
inline constexpr int kCheckpointPages = 1000;

// Turns the connection's checkpoints over to a background thread for the
// database at `path`. Without a thread or a second connection the
// connection keeps checkpointing at its commits, as before.
void enable_background_checkpoints(sqlite3* conn, const std::filesystem::path& path);

// Ends the connection's background checkpoints, if any, and waits for a
// running one; close_connection calls it before closing.
void stop_background_checkpoints(sqlite3* conn);

// How many background checkpoints have run for the connection (for tests).
int background_checkpoint_count(sqlite3* conn);

}  // namespace vt::store
