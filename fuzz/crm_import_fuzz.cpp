// libFuzzer target over CRM import documents: each input is read as JSON
// and imported into a studio that holds a row in every table; the import
// must refuse it leaving every row as it was, or accept it leaving data
// that the readers take. Inputs that are not JSON are skipped.
//
// Built by fuzz/CMakeLists.txt with clang 16 and libc++ (see
// scripts/fuzz.sh), run for a bounded time.
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "crm/insights/import_property.h"
#include "crm/migrations/migrations.h"

namespace {

sqlite3* open_studio() {
    sqlite3* c = nullptr;
    if (sqlite3_open(":memory:", &c) != SQLITE_OK) std::abort();
    namespace p = vt::test::import_property;
    if (!p::exec(c, "PRAGMA foreign_keys=ON") ||
        !p::exec(c, "CREATE TABLE entries (key TEXT PRIMARY KEY, vault_id TEXT, doc TEXT NOT NULL)") ||
        !vt::crm::ensure_crm_schema(c) || !p::exec(c, p::kSeedSql) ||
        !p::exec(c, "INSERT INTO entries VALUES ('e1', 'ath-1', '{\"startedAt\":\"2024-03-01T07:00:00Z\"}')")) {
        std::fprintf(stderr, "fuzz: cannot build the studio: %s\n", sqlite3_errmsg(c));
        std::abort();
    }
    return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static sqlite3* studio = open_studio();
    const auto doc = nlohmann::json::parse(data, data + size, nullptr, false);
    if (doc.is_discarded()) return 0;
    const auto outcome = vt::test::import_property::check_import(studio, doc);
    if (!outcome.problem.empty()) {
        std::fprintf(stderr, "fuzz: %s\n", outcome.problem.c_str());
        std::abort();
    }
    return 0;
}
