// The fixed list of the tables and columns that the CRM backup carries, and
// the statements built from it. These names are the only ones that reach
// the SQL texts of the export and the import; a backup document never
// names a table or a column of a statement.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace vt::crm::backup {

struct TableDef {
    std::string_view name;
    std::span<const std::string_view> columns;  // in schema order
};

// The thirteen tables in the order of the list: plans first, visits last.
// The import names a document's first failure in this order (the settings
// before them), whatever the document's own order; the export writes the
// tables, as every object's members, in byte order of their names.
std::span<const TableDef> backup_tables();

// The table of that name in the list, or null.
const TableDef* find_backup_table(std::string_view name);

// Statements of one table, built once from the list.
struct TableSql {
    std::string select;  // SELECT <columns> FROM <table> ORDER BY id
    std::string insert;  // INSERT INTO <table> (<columns>) VALUES (?1, ..., ?n)
    std::string remove;  // DELETE FROM <table>
};
const TableSql& table_sql(const TableDef& table);

}  // namespace vt::crm::backup
