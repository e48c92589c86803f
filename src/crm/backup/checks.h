// The import's judgement of a backup document, before anything is written:
// the shape (version, tables, arrays), the value of every column of every
// row, the settings, and the stored values whose readers fail whole lists.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/app_error.h"
#include "crm/backup/tables.h"

namespace vt::crm::backup {

using json = nlohmann::json;

// One column's value as the import binds it. Texts point into the document.
struct Cell {
    enum class Kind { Null, Int, Text } kind = Kind::Null;
    std::int64_t i = 0;
    std::string_view text;
};

// A row member converted, or {"crm/invalid-input", "valore non ammesso in
// <table>.<column>: <value>"}: a missing member or null is NULL, a string
// text, a signed 64-bit integer an integer; anything else is refused.
CmdResult<Cell> backup_value(std::string_view table, std::string_view column, const json* value);

// The member of a row object, or null when absent (or the row is no object).
const json* row_member(const json& row, std::string_view column);

// The array of one table; null when the document does not name it;
// {"crm/invalid-input", "la tabella <name> non e' un elenco"} when its value
// is not an array.
CmdResult<const json*> backup_table_rows(const json& tables, std::string_view name);

// The settings a document brings: known keys only (the schema version and
// this computer's tablet switch never come from a file), in array order.
struct SettingPair {
    std::string_view key;
    std::string_view value;
};
CmdResult<std::vector<SettingPair>> backup_settings(const json& tables);

// The version and the tables object of a document.
CmdResult<const json*> backup_tables_of(const json& data);

// The readers' checks of one converted row of `table`.
CmdResult<void> check_row(const TableDef& table, const json& row, const std::vector<Cell>& cells);

}  // namespace vt::crm::backup
