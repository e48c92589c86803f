// The CRM export document and its import: every row of the thirteen CRM
// tables and the settings as one JSON value, {"tables": {...}, "version": 4},
// and the replacement of all CRM data by such a document (versions 1 to 4,
// read alike).
//
// The import never lets the document shape a statement: tables and columns
// come from the fixed list (tables.h), members of the document that are not
// in it are ignored, and every value is bound. Before anything is written
// the whole document is checked: the value types, the settings the settings
// save would refuse, and the stored values whose readers would fail whole
// lists (subscription and suspension dates, series rules, exception and
// booking dates). The first bad value fails the import with
// "crm/invalid-input" naming table, column and row; the dispatcher's
// transaction keeps the old data. This computer's check-in tablet switch is
// never taken from a document.
#pragma once

#include <nlohmann/json.hpp>

#include "common/app_error.h"
#include "crm/args.h"

struct sqlite3;

namespace vt::crm {

struct Ctx;

inline constexpr std::int64_t kBackupVersion = 4;

// The export document of the database.
CmdResult<json> export_crm(sqlite3* conn);

// Replaces all CRM data with the document; runs inside the caller's
// transaction and leaves the rollback of a failure to it.
CmdResult<void> import_crm(sqlite3* conn, const json& data);

// Checks the document as import_crm does before writing, without writing.
CmdResult<void> check_crm_backup(const json& data);

CmdResult<json> crm_export(const Ctx& ctx);
CmdResult<void> crm_import(const Ctx& ctx, Import& arg);

}  // namespace vt::crm
