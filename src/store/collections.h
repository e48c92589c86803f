// The eight collections of athlete documents: their static definitions, the
// schema statements built from them, and the statement texts of the document
// operations. Every table and column name that reaches SQL text comes from
// these definitions, never from a caller.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vt::store {

struct IndexColumn {
    const char* column;  // SQL column
    const char* field;   // document property copied into it
};

struct IndexDef {
    const char* name;
    std::vector<IndexColumn> columns;
};

struct StoreDef {
    const char* name;
    const char* key_path;
    bool auto_increment;
    std::vector<IndexDef> indexes;

    // "id" for the auto-increment collection, else "key".
    const char* key_column() const { return auto_increment ? "id" : "key"; }
    const IndexDef* index(std::string_view index_name) const;
};

// The collections in their fixed order (the order of creation at open).
const std::vector<StoreDef>& store_definitions();

// Exact, case-sensitive lookup; nullptr for an unknown name.
const StoreDef* store_definition_by_name(std::string_view name);

// The distinct index columns of a collection, in order of first appearance.
std::vector<IndexColumn> store_index_columns(const StoreDef& def);

// CREATE TABLE IF NOT EXISTS "name" (columns...)
std::string create_store_table(const StoreDef& def);

// CREATE INDEX IF NOT EXISTS "store_index" ON "store" (columns)
std::string create_store_index_sql(const StoreDef& def, const IndexDef& index);

// The statement texts of one collection, built once from its definition.
struct StoreSql {
    std::string get;          // SELECT doc FROM "s" WHERE key = ?1
    std::string get_all;      // SELECT doc FROM "s" ORDER BY "key"
    std::string put;          // INSERT OR REPLACE INTO "s" (key, ..., doc) VALUES (?1, ...)
    std::string add;          // INSERT INTO "s" (key, ..., doc) VALUES (?1, ...)
    std::string add_no_key;   // INSERT INTO "s" (..., doc) VALUES (?1, ...)
    std::string write_back;   // UPDATE "s" SET doc = ?1 WHERE id = ?2
    std::string del;          // DELETE FROM "s" WHERE key = ?1
    std::vector<IndexColumn> index_columns;
};

// The statements of an index query on one collection.
struct IndexSql {
    std::string docs;  // SELECT doc FROM "s" WHERE c1 = ?1 AND ... ORDER BY "c1", ..., "key"
    std::string keys;  // SELECT key FROM "s" WHERE ... ORDER BY ...
    std::size_t columns;
};

const StoreSql& store_sql(const StoreDef& def);
const IndexSql& index_sql(const StoreDef& def, const IndexDef& index);

}  // namespace vt::store
