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
#include "support/raw_db.h"

namespace vt::test {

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
