// libFuzzer target over CRM import documents: each input is imported into a
// studio that holds a row in every table, parsed and as its text; the import
// must refuse it leaving every row as it was, or accept it leaving data
// that the readers take, and the text must end as the parsed value did.
// Inputs that are not JSON must be refused as unreadable.
//
// Built by fuzz/CMakeLists.txt with clang 16 and libc++ (see
// scripts/fuzz.sh), run for a bounded time.
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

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
    namespace p = vt::test::import_property;
    static sqlite3* studio = open_studio();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto doc = nlohmann::json::parse(data, data + size, nullptr, false);
    std::string problem;
    if (doc.is_discarded()) {
        problem = p::check_text_import(studio, text, nullptr);
    } else {
        const auto outcome = p::check_import(studio, doc);
        problem = outcome.problem.empty() ? p::check_text_import(studio, text, &outcome) : outcome.problem;
    }
    if (!problem.empty()) {
        std::fprintf(stderr, "fuzz: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
