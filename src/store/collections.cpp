/*
 * Defines a fixed set of document tables and builds the SQL text for them; nothing is executed
 * here. A row holds its key, a text column for each indexed field and the whole document in `doc`.
 * The definitions are built once, and on first use the statements for all of them are compiled
 * into maps keyed by the definitions' addresses. Callers therefore have to pass the very objects
 * that store_definitions or the lookups return, not copies.
 */
#include "store/collections.h"

#include <map>
#include <utility>

#include "common/text.h"

namespace vt::store {

namespace {

// Table and column names are filled in as text and come from the definitions; values stay numbered
// parameters for the caller to bind.
constexpr const char* kCreateTable = "CREATE TABLE IF NOT EXISTS \"{}\" ({})";
constexpr const char* kCreateIndex = "CREATE INDEX IF NOT EXISTS \"{}_{}\" ON \"{}\" ({})";
constexpr const char* kGet = "SELECT doc FROM \"{}\" WHERE {} = ?1";
constexpr const char* kGetAll = "SELECT doc FROM \"{}\" ORDER BY \"{}\"";
constexpr const char* kIndexDocs = "SELECT doc FROM \"{}\" WHERE {} ORDER BY {}";
constexpr const char* kIndexKeys = "SELECT {} FROM \"{}\" WHERE {} ORDER BY {}";
constexpr const char* kPut = "INSERT OR REPLACE INTO \"{}\" ({}) VALUES ({})";
constexpr const char* kAdd = "INSERT INTO \"{}\" ({}) VALUES ({})";
// Names the id column outright, so it fits only auto-increment stores; the other tables have `key`
// instead.
constexpr const char* kWriteBack = "UPDATE \"{}\" SET doc = ?1 WHERE id = ?2";
constexpr const char* kDelete = "DELETE FROM \"{}\" WHERE {} = ?1";
constexpr const char* kCondition = "{} = ?{}";
constexpr const char* kOrderTerm = "\"{}\"";
constexpr const char* kPlaceholder = "?{}";

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out.append(sep);
        out.append(parts[i]);
    }
    return out;
}

std::vector<StoreDef> build_definitions() {
    const IndexDef by_vault{"byVault", {{"vault_id", "vaultId"}}};
    return {
        {"athletes", "vaultId", false, {}},
        {"entries", "key", false, {by_vault}},
        {"sections", "key", false, {}},
        {"analyses", "key", false, {}},
        {"imports", "id", true, {by_vault}},
        {"meta", "key", false, {}},
        {"setLogs", "key", false, {{"byVaultSession", {{"vault_id", "vaultId"}, {"session_id", "sessionId"}}}}},
        {"exerciseMap", "key", false, {}},
        {"summaries", "key", false, {by_vault}},
        {"overviews", "key", false, {by_vault}},
    };
}

// Row columns and their placeholders, with or without the key column.
std::pair<std::string, std::string> row_columns(const StoreDef& def, bool with_key) {
    // The order is key, index columns, doc, and values must be bound in that order. For setLogs
    // with its key the marks run ?1 to ?4 with doc last; without the key the numbers move down and
    // doc is ?3.
    std::vector<std::string> cols, marks;
    if (with_key) cols.emplace_back(def.key_column());
    for (const auto& c : store_index_columns(def)) cols.emplace_back(c.column);
    cols.emplace_back("doc");
    for (std::size_t i = 1; i <= cols.size(); ++i) marks.push_back(fill(kPlaceholder, {std::to_string(i)}));
    return {join(cols, ", "), join(marks, ", ")};
}

StoreSql build_store_sql(const StoreDef& def) {
    StoreSql s;
    s.get = fill(kGet, {def.name, def.key_column()});
    s.get_all = fill(kGetAll, {def.name, def.key_column()});
    auto [cols, marks] = row_columns(def, true);
    s.put = fill(kPut, {def.name, cols, marks});
    s.add = fill(kAdd, {def.name, cols, marks});
    auto [cols_nk, marks_nk] = row_columns(def, false);
    s.add_no_key = fill(kAdd, {def.name, cols_nk, marks_nk});
    s.write_back = fill(kWriteBack, {def.name});
    s.del = fill(kDelete, {def.name, def.key_column()});
    s.index_columns = store_index_columns(def);
    return s;
}

// For byVaultSession the condition is vault_id = ?1 AND session_id = ?2, and the count returned is
// 2. Rows that match share those values, so the key at the end of the ordering is what actually
// sorts them.
IndexSql build_index_sql(const StoreDef& def, const IndexDef& index) {
    std::vector<std::string> conds, order;
    for (std::size_t i = 0; i < index.columns.size(); ++i) {
        conds.push_back(fill(kCondition, {index.columns[i].column, std::to_string(i + 1)}));
        order.push_back(fill(kOrderTerm, {index.columns[i].column}));
    }
    order.push_back(fill(kOrderTerm, {def.key_column()}));
    const std::string where = join(conds, " AND ");
    const std::string by = join(order, ", ");
    return {fill(kIndexDocs, {def.name, where, by}), fill(kIndexKeys, {def.key_column(), def.name, where, by}),
            index.columns.size()};
}

struct Compiled {
    std::map<const StoreDef*, StoreSql> stores;
    std::map<const IndexDef*, IndexSql> indexes;
};

const Compiled& compiled() {
    static const Compiled c = [] {
        Compiled out;
        for (const auto& def : store_definitions()) {
            // Each store holds its own copy of an index definition, so byVault of entries and
            // byVault of imports have different addresses and get separate statements. That is why
            // index_sql can ignore its store argument.
            out.stores.emplace(&def, build_store_sql(def));
            for (const auto& idx : def.indexes) out.indexes.emplace(&idx, build_index_sql(def, idx));
        }
        return out;
    }();
    return c;
}

}  // namespace

const IndexDef* StoreDef::index(std::string_view index_name) const {
    for (const auto& i : indexes)
        if (index_name == i.name) return &i;
    return nullptr;
}

const std::vector<StoreDef>& store_definitions() {
    static const std::vector<StoreDef> defs = build_definitions();
    return defs;
}

const StoreDef* store_definition_by_name(std::string_view name) {
    for (const auto& d : store_definitions())
        if (name == d.name) return &d;
    return nullptr;
}

// Collects the columns in the order first met and drops repeats by text, so indexes that share a
// column do not create it twice. Tables and inserts both take their column order from here.
std::vector<IndexColumn> store_index_columns(const StoreDef& def) {
    std::vector<IndexColumn> out;
    for (const auto& idx : def.indexes)
        for (const auto& c : idx.columns) {
            bool seen = false;
            for (const auto& k : out)
                if (std::string_view(k.column) == c.column) seen = true;
            if (!seen) out.push_back(c);
        }
    return out;
}

// An existing table is left as it is, so an index column added to the definitions does not reach
// it through this statement.
std::string create_store_table(const StoreDef& def) {
    std::vector<std::string> cols;
    cols.emplace_back(def.auto_increment ? "id INTEGER PRIMARY KEY AUTOINCREMENT" : "key TEXT PRIMARY KEY");
    for (const auto& c : store_index_columns(def)) cols.push_back(std::string(c.column) + " TEXT");
    cols.emplace_back("doc TEXT NOT NULL");
    return fill(kCreateTable, {def.name, join(cols, ", ")});
}

std::string create_store_index_sql(const StoreDef& def, const IndexDef& index) {
    std::vector<std::string> cols;
    for (const auto& c : index.columns) cols.emplace_back(c.column);
    // The store's name goes in front because index names are shared across an SQLite database and
    // several stores have a byVault: entries_byVault, imports_byVault.
    return fill(kCreateIndex, {def.name, index.name, def.name, join(cols, ", ")});
}

// A definition that is not in the map, such as a copy, makes at() throw std::out_of_range.
const StoreSql& store_sql(const StoreDef& def) { return compiled().stores.at(&def); }

const IndexSql& index_sql(const StoreDef&, const IndexDef& index) { return compiled().indexes.at(&index); }

}  // namespace vt::store
