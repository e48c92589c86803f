// The two places where the CRM takes part in opening the database: its
// safety copy before any connection is kept, and its schema on the open
// connection. The CRM registers them at start-up; until then both do nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include "common/result.h"
#include "store/errors.h"

struct sqlite3;

namespace vt::store {

struct CrmHooks {
    // Before the long-lived connection is opened (after the store's own copy).
    std::function<Result<void, StoreError>(const std::filesystem::path& db_path)> pre_migration_copy;
    // On the open connection, after the store's collections exist.
    std::function<Result<void, StoreError>(sqlite3* conn)> ensure_schema;
    // Reads the CRM schema version without writing (0 when absent), so a
    // newer file can be refused untouched.
    std::function<Result<std::int64_t, StoreError>(sqlite3* conn)> read_version;
    // The newest CRM schema this program knows; a file whose read_version is
    // above it is refused with schema_too_new before anything is written.
    std::int64_t supported_version = 5;
};

void set_crm_hooks(CrmHooks hooks);
const CrmHooks& crm_hooks();

}  // namespace vt::store
