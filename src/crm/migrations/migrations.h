// The CRM schema's version and its migrations, run at every database open:
// the safety copy before the store opens its connection, then the schema on
// the opened connection. The version is the decimal text of `schema_version`
// in crm_settings, independent of the document store's user_version.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "common/result.h"
#include "store/errors.h"

struct sqlite3;

namespace vt::crm {

inline constexpr std::int64_t kCrmSchemaVersion = 5;

// The version on a connection: 0 without crm_settings, without the row, or
// with a text that is no signed decimal integer; negative values stay.
Result<std::int64_t, store::StoreError> crm_schema_version(sqlite3* conn);

// Creates crm_settings when missing, refuses a newer schema, and brings an
// older one to version 5 (foreign keys off around the run below version 4);
// then adds the read indexes that belong to no version (crm_visits_pairing).
Result<void, store::StoreError> ensure_crm_schema(sqlite3* conn);

// The missing migrations after version `found`, in one transaction.
Result<void, store::StoreError> apply_crm_migrations(sqlite3* conn, std::int64_t found);

// A table rebuild: runs `script`, keeps the table's AUTOINCREMENT counter,
// then checks every foreign key of the database.
Result<void, store::StoreError> run_rebuild_step(sqlite3* conn, std::string_view table, const char* script,
                                                 int migration);

// Copies the database file with VACUUM INTO before a migration will run
// (a version other than 0 and below 5). An existing copy is kept.
Result<void, store::StoreError> crm_pre_migration_copy(const std::filesystem::path& db_path);

// Where that copy goes: the extension replaced by "db.bak-crm-<version>".
std::filesystem::path crm_backup_path(const std::filesystem::path& db_path, std::int64_t version);

}  // namespace vt::crm
