// Helpers of the store tests: a plain SQLite connection to look at a file
// from outside the store, the nine store commands with valid arguments, and
// a guard that sets the CRM hooks for one test.
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "store/crm_hooks.h"

namespace vt::test {

class RawDb {
public:
    explicit RawDb(const std::filesystem::path& path) {
        sqlite3_open_v2(path.c_str(), &c_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        sqlite3_busy_timeout(c_, 5000);
    }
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

// The nine store commands, each with arguments that decode.
inline std::vector<std::pair<std::string, nlohmann::json>> every_store_command() {
    using nlohmann::json;
    return {
        {"db_get", {{"store", "athletes"}, {"key", "a"}}},
        {"db_put", {{"store", "athletes"}, {"doc", {{"vaultId", "a"}}}}},
        {"db_add", {{"store", "athletes"}, {"doc", {{"vaultId", "b"}}}}},
        {"db_delete", {{"store", "athletes"}, {"key", "a"}}},
        {"db_get_all", {{"store", "athletes"}}},
        {"db_get_all_from_index", {{"store", "entries"}, {"index", "byVault"}, {"query", {"a"}}}},
        {"db_get_all_keys_from_index", {{"store", "entries"}, {"index", "byVault"}, {"query", {"a"}}}},
        {"db_tx", {{"store", "athletes"}, {"ops", json::array({{{"op", "put"}, {"doc", {{"vaultId", "c"}}}}})}}},
        {"db_is_empty", json::object()},
    };
}

// Sets the CRM hooks for the life of the guard, then puts back the previous.
class HooksGuard {
public:
    explicit HooksGuard(store::CrmHooks hooks) : saved_(store::crm_hooks()) { store::set_crm_hooks(std::move(hooks)); }
    ~HooksGuard() { store::set_crm_hooks(saved_); }

private:
    store::CrmHooks saved_;
};

}  // namespace vt::test
