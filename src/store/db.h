// The database state: behind one mutex, the database path, the reason the
// opening failed and the one long-lived SQLite connection.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "common/result.h"

struct sqlite3;

namespace vt::store {

struct Db {
    static constexpr const char* kStateName = "Db";
    std::mutex mu;
    std::optional<std::filesystem::path> path;
    std::optional<std::string> reason;
    sqlite3* conn = nullptr;
    bool poisoned = false;
    ~Db();
};

// Turns the database-path result into the Db state, opening the database
// when there is a path. Never fails: a failure is kept as the reason.
std::unique_ptr<Db> new_db_state(const Result<std::filesystem::path>& path);

}  // namespace vt::store
