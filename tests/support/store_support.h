// Shared helpers for tests that need a database: a temporary folder removed
// at the end, an application handle whose states hold a Db, and a call of a
// command through the command table (so its argument decoding runs too).
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/commands.h"
#include "common/app_handle.h"
#include "store/db.h"

namespace vt::test {

// A fresh folder under the system's temporary folder, removed with its
// content when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// An application handle whose states hold `db` (no shell: events and
// dispatch do nothing).
AppHandle app_with_db(std::unique_ptr<store::Db> db);

// The same with the Db of a database opened at `path` as start-up opens it.
AppHandle app_with_db_at(const std::filesystem::path& path);

store::Db& db_of(const AppHandle& app);

// Runs the named command with `args` through the command table.
commands::Outcome call(const AppHandle& app, std::string_view name, const nlohmann::json& args);

// The answer's value as a plain json (objects sorted by key).
nlohmann::json value_of(const commands::Outcome& o);

// The AppError of a failed call as {code, message}; empty texts for a
// success or a plain-text (shell) failure.
struct CallError {
    std::string code;
    std::string message;
};
CallError error_of(const commands::Outcome& o);

// The whole content of a file (empty when it cannot be read).
std::string read_file_bytes(const std::filesystem::path& path);

}  // namespace vt::test
