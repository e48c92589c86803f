// A plain SQLite connection for tests, to look at a database file from
// outside the program's own code.
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace vt::test {

class RawDb {
public:
    explicit RawDb(const std::filesystem::path& path) {
        sqlite3_open_v2(path.c_str(), &c_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        sqlite3_busy_timeout(c_, 5000);
    }
    // An in-memory database.
    RawDb() { sqlite3_open(":memory:", &c_); }
    ~RawDb() { sqlite3_close_v2(c_); }
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;

    sqlite3* get() const { return c_; }
    // Runs statements; SQLite's message on failure, empty on success.
    std::string exec(const std::string& sql) {
        char* err = nullptr;
        int rc = sqlite3_exec(c_, sql.c_str(), nullptr, nullptr, &err);
        std::string out = rc == SQLITE_OK ? "" : (err ? err : sqlite3_errstr(rc));
        sqlite3_free(err);
        return out;
    }
    // Every row's columns as text ("NULL" for NULL).
    std::vector<std::vector<std::string>> rows(const std::string& sql) {
        std::vector<std::vector<std::string>> out;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(c_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return {{"ERROR", sqlite3_errmsg(c_)}};
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                auto* t = sqlite3_column_text(st, i);
                row.emplace_back(t ? reinterpret_cast<const char*>(t) : "NULL");
            }
            out.push_back(std::move(row));
        }
        sqlite3_finalize(st);
        return out;
    }
    std::string one(const std::string& sql) {
        auto r = rows(sql);
        return r.empty() || r[0].empty() ? "" : r[0][0];
    }

private:
    sqlite3* c_ = nullptr;
};

}  // namespace vt::test
