// Opening the database file: the folder, the version checks that refuse a
// file of a newer program before anything is written, the safety copies, the
// long-lived connection with its settings, the collections and the CRM's
// schema.
#pragma once

#include <filesystem>
#include <memory>

#include "common/result.h"
#include "store/db.h"
#include "store/errors.h"

struct sqlite3;

namespace vt::store {

// The store's own schema version, kept in the header field user_version.
inline constexpr std::int64_t kStoreVersion = 1;

// Read-write, create, URI file names, no internal mutex (the Db lock already
// serialises every use).
inline constexpr int kOpenFlags = 0x8046;
inline constexpr int kBusyTimeoutMs = 5000;

// A page cache of 64 MiB (SQLite's default is 2 MiB): the reports and the
// CRM import walk indexes of tens of MiB, and with the small cache every
// walk reads its pages from the file again.
inline constexpr const char* kConnectionPragmas =
    "PRAGMA journal_mode=WAL; PRAGMA busy_timeout=5000; PRAGMA foreign_keys=ON; PRAGMA cache_size=-65536;";

// Opens a connection with the flags above and the busy wait set.
Result<sqlite3*, StoreError> open_connection(const std::filesystem::path& path);

// The whole open sequence; an open, fully prepared connection.
Result<sqlite3*, StoreError> open_database_with_backup(const std::filesystem::path& path);

// Prepares a freshly opened connection; on failure the connection is closed.
Result<sqlite3*, StoreError> open_store(sqlite3* conn);

// The Db for a path: connection on success, else the failure's message as
// the reason.
std::unique_ptr<Db> open_db_state(const std::filesystem::path& path);

}  // namespace vt::store
