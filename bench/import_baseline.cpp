// The floor of a CRM import for bench/crm_import_window.mjs: the deletes and
// bare inserts of a backup document's rows, read into memory beforehand,
// with each statement prepared once, in one transaction, on a fresh studio
// file opened as start-up opens it. Prints the shortest of three runs:
//   build/bench/import_baseline <document.json> <scratch folder>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "crm/backup/tables.h"
#include "crm/install.h"
#include "store/open.h"

namespace {

using json = nlohmann::json;

// Any failure ends the process with status 1, so callers check nothing and a run with a failed
// statement is not timed.
void exec(sqlite3* c, const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(c, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "import_baseline: %s: %s\n", sql.c_str(), err ? err : "?");
        std::exit(1);
    }
}

// The rows are pointers into the parsed document, which main keeps unchanged for as long as the
// tables are in use.
struct Table {
    const vt::crm::backup::TableDef* def;
    std::vector<const json*> rows;
};

// A null pointer stands for a column the row lacks and is bound as NULL, like a JSON null. A value
// that reaches the last branch has to be a boolean: for an array or an object, get<bool>() throws.
void bind(sqlite3_stmt* st, int i, const json* v) {
    if (!v || v->is_null()) sqlite3_bind_null(st, i);
    else if (v->is_number_integer()) sqlite3_bind_int64(st, i, v->get<std::int64_t>());
    else if (v->is_number_float()) sqlite3_bind_double(st, i, v->get<double>());
    else if (v->is_string()) {
        const auto& s = v->get_ref<const std::string&>();
        // SQLite keeps this pointer and makes no copy; the text belongs to the document, so it
        // outlives the step that reads it.
        sqlite3_bind_text64(st, i, s.data(), s.size(), SQLITE_STATIC, SQLITE_UTF8);
    } else sqlite3_bind_int64(st, i, v->get<bool>() ? 1 : 0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: import_baseline <document.json> <scratch folder>\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const json doc = json::parse(text.str());
    std::vector<Table> tables;
    for (const auto& def : vt::crm::backup::backup_tables()) {
        Table t{&def, {}};
        // A table the document does not name stays in the list with no rows, so its delete is
        // still run and timed.
        if (auto it = doc["tables"].find(std::string(def.name)); it != doc["tables"].end())
            for (const auto& row : *it) t.rows.push_back(&row);
        tables.push_back(std::move(t));
    }
    vt::crm::install();
    const std::filesystem::path folder = argv[2];
    std::filesystem::create_directories(folder);
    double best = 1e300;
    for (int run = 0; run < 3; ++run) {
        std::filesystem::remove(folder / "studio.db");
        std::filesystem::remove(folder / "studio.db-wal");
        std::filesystem::remove(folder / "studio.db-shm");
        auto db = vt::store::open_db_state(folder / "studio.db");
        if (!db->conn) {
            std::fprintf(stderr, "import_baseline: %s\n", db->reason.value_or("?").c_str());
            return 1;
        }
        sqlite3* c = db->conn;
        // Opening the file falls before the clock starts; preparing the statements and the COMMIT
        // fall inside it.
        const auto t0 = std::chrono::steady_clock::now();
        exec(c, "BEGIN DEFERRED");
        // The setting ends with the transaction, so each run makes it again after BEGIN. Foreign
        // keys are then checked at COMMIT, not at each statement.
        exec(c, "PRAGMA defer_foreign_keys = ON");
        for (auto it = tables.rbegin(); it != tables.rend(); ++it) exec(c, vt::crm::backup::table_sql(*it->def).remove);
        for (const auto& t : tables) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(c, vt::crm::backup::table_sql(*t.def).insert.c_str(), -1, &st, nullptr) != SQLITE_OK)
                return 1;
            for (const json* row : t.rows) {
                // SQLite counts parameters from 1, and the order of the columns has to be that of
                // the insert's placeholders.
                int i = 1;
                for (auto col : t.def->columns) {
                    auto v = row->find(std::string(col));
                    bind(st, i++, v == row->end() ? nullptr : &*v);
                }
                if (sqlite3_step(st) != SQLITE_DONE) {
                    std::fprintf(stderr, "import_baseline: %s\n", sqlite3_errmsg(c));
                    return 1;
                }
                // A statement must be reset before it is bound again. Bindings survive the reset,
                // but each row binds every column, so no value carries over.
                sqlite3_reset(st);
            }
            sqlite3_finalize(st);
        }
        exec(c, "COMMIT");
        best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::printf("%.1f\n", best);
    return 0;
}
