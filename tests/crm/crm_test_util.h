// Helpers of the CRM tests: a plain connection to look at a database from
// outside, CRM schemas of an older version built from the schema steps, and a
// snapshot of a schema as SQLite reports it (pragmas, not stored SQL text).
#pragma once

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "crm/install.h"
#include "crm/migrations/migrations.h"
#include "crm/migrations/steps.h"
#include "store/crm_hooks.h"
#include "support/raw_db.h"

namespace vt::test::crm {

using Conn = vt::test::RawDb;

// A CRM schema as the program of version `version` left it: the settings
// table, the steps up to that version and its schema_version.
inline std::string build_crm_version(Conn& c, int version) {
    namespace m = vt::crm::migrations;
    std::string err = c.exec("CREATE TABLE IF NOT EXISTS crm_settings (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
    const char* steps[] = {m::kMigration1, m::kMigration2, m::kMigration3, m::kMigration4, m::kMigration5};
    for (int v = 1; v <= version && err.empty(); ++v) {
        err = c.exec(steps[v - 1]);
        if (v == 1 && err.empty())
            err = c.exec("INSERT OR IGNORE INTO crm_settings (key, value) VALUES ('enrollment_fee_cents', '0')");
    }
    if (err.empty())
        err = c.exec("INSERT INTO crm_settings (key, value) VALUES ('schema_version', '" + std::to_string(version) +
                     "') ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    return err;
}

// Tables, their columns, indexes and foreign keys, and the settings keys, as
// the pragmas report them.
struct SchemaSnapshot {
    std::map<std::string, std::vector<std::vector<std::string>>> columns;       // table -> table_info rows
    std::map<std::string, std::vector<std::vector<std::string>>> indexes;       // table -> index_list rows (seq dropped)
    std::map<std::string, std::vector<std::vector<std::string>>> index_columns; // index -> index_info rows
    std::map<std::string, std::vector<std::vector<std::string>>> foreign_keys;  // table -> foreign_key_list rows
    std::vector<std::string> settings_keys;
    bool operator==(const SchemaSnapshot&) const = default;
};

inline SchemaSnapshot snapshot(Conn& c) {
    SchemaSnapshot s;
    for (auto& t : c.rows("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
        const std::string& table = t[0];
        s.columns[table] = c.rows("SELECT * FROM pragma_table_info('" + table + "')");
        auto list = c.rows("SELECT name, \"unique\", origin, partial FROM pragma_index_list('" + table + "') ORDER BY name");
        s.indexes[table] = list;
        for (auto& idx : list) s.index_columns[idx[0]] = c.rows("SELECT * FROM pragma_index_info('" + idx[0] + "')");
        s.foreign_keys[table] = c.rows("SELECT * FROM pragma_foreign_key_list('" + table + "')");
    }
    for (auto& r : c.rows("SELECT key FROM crm_settings ORDER BY key")) s.settings_keys.push_back(r[0]);
    return s;
}

// Names of the files in a folder, sorted.
inline std::vector<std::string> files_in(const std::filesystem::path& dir) {
    std::vector<std::string> out;
    for (auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Installs the CRM's hooks for a test and puts back the previous ones.
class CrmInstalled {
public:
    CrmInstalled() : saved_(store::crm_hooks()) { vt::crm::install(); }
    ~CrmInstalled() { store::set_crm_hooks(saved_); }

private:
    store::CrmHooks saved_;
};

}  // namespace vt::test::crm
