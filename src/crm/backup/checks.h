// The import's judgement of a backup document, value by value, as its parts
// arrive: the version, the settings a document may bring and the values the
// settings save would refuse, the conversion of every row member, and the
// stored values whose readers fail whole lists. Each check names the failure
// with the document's own values, written as compact JSON.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/app_error.h"
#include "crm/backup/tables.h"

namespace vt::crm::backup {

using json = nlohmann::json;

// One column's value as the import binds it: a missing member or null is
// NULL, a string text, a signed 64-bit integer an integer.
struct Cell {
    enum class Kind { Null, Int, Text } kind = Kind::Null;
    std::int64_t i = 0;
    std::string_view text;
};

// Versions 1 to 4 are read alike.
bool known_version(std::int64_t v);

// {"crm/invalid-input", ...} for the failures of the document's shape.
AppError unknown_version();                       // "versione del backup CRM sconosciuta"
AppError no_tables();                             // "backup CRM senza tabelle"
AppError not_a_list(std::string_view table);      // "la tabella <name> non e' un elenco"
// "valore non ammesso in <table>.<column>: <value>" for a member that is no
// cell: a boolean, a number with a fraction or exponent, an integer beyond
// the signed 64-bit range, an array or an object.
AppError refused_value(std::string_view table, std::string_view column, const json& value);

// Whether a document's setting of that key is imported: the schema version
// and this computer's tablet switch never come from a file.
bool imported_setting(std::string_view key);

// A setting the settings save would refuse, or a since day that is neither
// empty nor a date. `value` is the entry's member (null when absent), `text`
// its text (empty when it is no string).
CmdResult<void> check_setting(std::string_view key, std::string_view text, const json* value);

// The readers' checks of one converted row of `table`, cells in column order.
CmdResult<void> check_row(const TableDef& table, std::span<const Cell> cells);

}  // namespace vt::crm::backup
