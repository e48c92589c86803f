// Import documents mutated at random from a real export (a fixed seed, so
// every run sees the same documents): each is refused with every row left
// as it was, or accepted with data that the readers take.
#include <random>
#include <string>
#include <vector>

#include "import_property.h"
#include "insights_fixture.h"

namespace vt::test::crm {
namespace {

class ImportMutations : public Insights {};

// The pool mixes wrong types, an integer above the signed 64-bit range, an impossible date,
// numbers held as text, an overlong string and words that are valid in some columns, so that a
// change can also yield an acceptable document.
json random_value(std::mt19937& rng) {
    static const json pool[] = {nullptr,
                                true,
                                12.5,
                                -1,
                                0,
                                1,
                                2,
                                std::uint64_t{18446744073709551615u},
                                "",
                                "2024-02-30",
                                "01/03/2024",
                                "2024-03-04",
                                "x",
                                json::array({1}),
                                json::object(),
                                "weekly",
                                "MO",
                                "none",
                                "1",
                                "-5",
                                "\u00E9\u00E8",
                                std::string(300, 'z'),
                                "schema_version",
                                "checkin_tablet_enabled"};
    return pool[std::uniform_int_distribution<std::size_t>(0, std::size(pool) - 1)(rng)];
}

// One change somewhere in the document.
void mutate(json& doc, std::mt19937& rng) {
    // Needs n of at least 1, since n - 1 would wrap around at 0; the checks for empty containers
    // below guarantee it.
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    // Values 0 to 5 each select one kind of change; 6 to 9 all replace a single value, the most
    // frequent change.
    const std::size_t what = pick(10);
    if (what == 0) {
        doc["version"] = random_value(rng);
        return;
    }
    // An earlier change may have replaced the tables; this one then does nothing, so a document
    // can get fewer changes than drawn.
    if (!doc.is_object() || !doc.contains("tables") || !doc["tables"].is_object() || doc["tables"].empty()) return;
    json& tables = doc["tables"];
    auto it = tables.begin();
    std::advance(it, static_cast<long>(pick(tables.size())));
    if (what == 1) {
        *it = random_value(rng);
        return;
    }
    if (what == 2) {
        // The rows are copied under the new name before the old entry is erased; inserting a key
        // leaves the iterator valid.
        tables["x; DROP TABLE members"] = *it;
        tables.erase(it);
        return;
    }
    if (!it->is_array() || it->empty()) return;
    json& row = (*it)[pick(it->size())];
    if (what == 3) {
        row = random_value(rng);
        return;
    }
    if (what == 4) {
        // Growing the array may move its rows, so the reference must not be used after this.
        it->push_back(row);  // a duplicate row
        return;
    }
    if (!row.is_object() || row.empty()) return;
    auto col = row.begin();
    std::advance(col, static_cast<long>(pick(row.size())));
    if (what == 5) row.erase(col);
    else *col = random_value(rng);
}

TEST_F(ImportMutations, EveryDocumentIsRefusedCleanlyOrReadable) {
    sql(import_property::kSeedSql);
    const json original = ok("crm_export", nullptr);
    std::mt19937 rng(20240310);
    int accepted = 0, refused = 0;
    // Each document starts from a fresh copy of the export, and the check rolls back its import,
    // so the documents do not influence one another.
    for (int i = 0; i < 400; ++i) {
        json doc = original;
        // One to three changes, which may fall on the same place.
        const int changes = 1 + static_cast<int>(rng() % 3);
        for (int k = 0; k < changes; ++k) mutate(doc, rng);
        const auto outcome = import_property::check_import(conn(), doc);
        // Stops at the first problem and prints the document; invalid UTF-8 is replaced, as dump
        // would otherwise throw.
        ASSERT_EQ(outcome.problem, "") << "document " << i << ": "
                                       << doc.dump(-1, ' ', false, json::error_handler_t::replace);
        ++(outcome.accepted ? accepted : refused);
    }
    // Both outcomes are exercised.
    EXPECT_GT(accepted, 20);
    EXPECT_GT(refused, 20);
    // And the studio still holds exactly its own data.
    EXPECT_EQ(ok("crm_export", nullptr), original);
}

}  // namespace
}  // namespace vt::test::crm
