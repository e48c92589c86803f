// The CRM export document and its import: every row of the thirteen CRM
// tables and the settings as one JSON document, {"tables": {...}, "version":
// 4}, and the replacement of all CRM data by such a document (versions 1 to
// 4, read alike).
//
// The export writes the document's text row by row as it reads the rows
// (export.cpp); the answer of crm_export is that text (wire/json_text.h),
// which reaches the page without ever being a json value.
//
// The import never lets the document shape a statement: tables and columns
// come from the fixed list (tables.h), members of the document that are not
// in it are ignored, and every value is bound. It reads the document as a
// stream (reader.h), checking each value as it comes and writing table by
// table: the value types, the settings the settings save would refuse, and
// the stored values whose readers would fail whole lists (subscription and
// suspension dates, series rules, exception and booking dates). The first
// bad value in the order of the list fails the import with
// "crm/invalid-input" naming table, column and row, and the transaction the
// import runs in keeps the old data. This computer's check-in tablet switch
// is never taken from a document.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/app_error.h"
#include "crm/args.h"

struct sqlite3;

namespace vt::crm {

struct Ctx;

inline constexpr std::int64_t kBackupVersion = 4;

// The export document's text, as crm_export answers it.
CmdResult<std::string> export_crm_text(sqlite3* conn);

// The export document as a json value (its text parsed).
CmdResult<json> export_crm(sqlite3* conn);

// Replaces all CRM data with the document; runs inside the caller's
// transaction and leaves the rollback of a failure to it.
CmdResult<void> import_crm(sqlite3* conn, const json& data);

// The same from the document's text, read as a stream: memory stays that
// of one row whatever the document's size. Inside the caller's transaction;
// a failure (text that is not JSON included: "backup CRM non leggibile:
// <the parser's message>") takes back its own writes. A key given twice
// keeps its last value: a document that names `tables` or a table twice is
// read whole instead.
CmdResult<void> import_crm_text(sqlite3* conn, std::string_view text);

// Checks the document as import_crm does before writing, without writing.
CmdResult<void> check_crm_backup(const json& data);

CmdResult<json> crm_export(const Ctx& ctx);
CmdResult<void> crm_import(const Ctx& ctx, Import& arg);

}  // namespace vt::crm
