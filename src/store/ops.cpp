#include "store/ops.h"

#include <sqlite3.h>

#include "common/text.h"
#include "store/collections.h"
#include "store/sql.h"

namespace vt::store {

namespace {

Result<const StoreDef*, StoreError> find_store(std::string_view name) {
    if (const StoreDef* def = store_definition_by_name(name)) return def;
    return std::unexpected(StoreError::unknown_store(std::string(name)));
}

// Steps through a statement of one column `doc` and parses every row.
Result<json, StoreError> read_documents(Stmt& st) {
    json out = json::array();
    for (;;) {
        auto row = st.step();
        if (!row) return std::unexpected(row.error());
        if (!*row) return out;
        auto text = st.column_text(0);
        if (!text) return std::unexpected(text.error());
        auto doc = parse_document(*text);
        if (!doc) return std::unexpected(doc.error());
        out.push_back(std::move(*doc));
    }
}

// The values of one document's row, kept alive while the statement runs.
struct Row {
    std::optional<Key> key;
    std::vector<std::optional<std::string>> index_values;
    std::string text;
};

Result<Row, StoreError> build_row(const StoreDef& def, const json& doc, bool with_key) {
    Row row;
    if (with_key) {
        auto k = doc_key(def, doc);
        if (!k) return std::unexpected(k.error());
        row.key = std::move(*k);
    }
    for (const auto& col : store_sql(def).index_columns) row.index_values.push_back(index_column_value(doc, col.field));
    auto text = document_text(doc);
    if (!text) return std::unexpected(text.error());
    row.text = std::move(*text);
    return row;
}

Result<void, StoreError> run_row(Stmt& st, const Row& row) {
    int pos = 1;
    Result<void, StoreError> r;
    if (row.key) r = st.bind_key(pos++, *row.key);
    for (std::size_t i = 0; r && i < row.index_values.size(); ++i) r = st.bind_opt_text(pos++, row.index_values[i]);
    if (r) r = st.bind_text(pos, row.text);
    if (r) r = st.run();
    st.reset();
    return r;
}

Result<void, StoreError> put_with(Stmt& st, const StoreDef& def, const json& doc) {
    auto row = build_row(def, doc, true);
    if (!row) return std::unexpected(row.error());
    return run_row(st, *row);
}

Result<void, StoreError> delete_with(Stmt& st, const Key& key) {
    auto r = st.bind_key(1, key);
    if (r) r = st.run();
    st.reset();
    return r;
}

Result<Stmt, StoreError> prepare_index_query(sqlite3* conn, std::string_view store, std::string_view index,
                                             const std::vector<Key>& values, bool keys, const StoreDef** def_out) {
    auto def = find_store(store);
    if (!def) return std::unexpected(def.error());
    const IndexDef* idx = (*def)->index(index);
    if (!idx) return std::unexpected(StoreError::unknown_index(std::string(index)));
    const IndexSql& sql = index_sql(**def, *idx);
    auto st = Stmt::prepare(conn, keys ? sql.keys : sql.docs);
    if (!st) return std::unexpected(st.error());
    // SQLite would bind missing values as NULL without a word: check the count.
    if (static_cast<std::size_t>(st->parameter_count()) != values.size())
        return std::unexpected(StoreError::io(fill("numero di valori errato per l'indice {}: {} dati, {} attesi",
                                                   {index, std::to_string(values.size()),
                                                    std::to_string(st->parameter_count())})));
    for (std::size_t i = 0; i < values.size(); ++i) {
        auto b = st->bind_key(static_cast<int>(i) + 1, values[i]);
        if (!b) return std::unexpected(b.error());
    }
    *def_out = *def;
    return st;
}

Result<Key, StoreError> add_auto_increment(sqlite3* conn, const StoreDef& def, const json& doc) {
    const StoreSql& sql = store_sql(def);
    auto tx = Transaction::begin(conn);
    if (!tx) return std::unexpected(tx.error());
    auto st = Stmt::prepare(conn, sql.add_no_key);
    if (!st) return std::unexpected(st.error());
    auto row = build_row(def, doc, false);
    if (!row) return std::unexpected(row.error());
    if (auto r = run_row(*st, *row); !r) return std::unexpected(r.error());
    const std::int64_t id = sqlite3_last_insert_rowid(conn);

    // The assigned id is written back into the stored document.
    std::optional<std::string> text;
    if (doc.is_object()) {
        json with_id = doc;
        with_id[def.key_path] = id;
        auto t = document_text(with_id);
        if (!t) return std::unexpected(t.error());
        text = std::move(*t);
    } else {
        text = std::move(row->text);
    }
    auto wb = Stmt::prepare(conn, sql.write_back);
    if (!wb) return std::unexpected(wb.error());
    Result<void, StoreError> r = wb->bind_text(1, *text);
    if (r) r = wb->bind_i64(2, id);
    if (r) r = wb->run();
    if (!r) return std::unexpected(r.error());
    if (auto c = tx->commit(); !c) return std::unexpected(c.error());
    return Key(id);
}

}  // namespace

Result<std::optional<json>, StoreError> store_get(sqlite3* conn, std::string_view store, const Key& key) {
    auto def = find_store(store);
    if (!def) return std::unexpected(def.error());
    auto st = Stmt::prepare(conn, store_sql(**def).get);
    if (!st) return std::unexpected(st.error());
    if (auto b = st->bind_key(1, key); !b) return std::unexpected(b.error());
    auto row = st->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return std::optional<json>();
    auto text = st->column_text(0);
    if (!text) return std::unexpected(text.error());
    auto doc = parse_document(*text);
    if (!doc) return std::unexpected(doc.error());
    return std::optional<json>(std::move(*doc));
}

Result<json, StoreError> store_get_all(sqlite3* conn, std::string_view store) {
    auto def = find_store(store);
    if (!def) return std::unexpected(def.error());
    auto st = Stmt::prepare(conn, store_sql(**def).get_all);
    if (!st) return std::unexpected(st.error());
    return read_documents(*st);
}

Result<json, StoreError> store_query_index(sqlite3* conn, std::string_view store, std::string_view index,
                                           const std::vector<Key>& values) {
    const StoreDef* def = nullptr;
    auto st = prepare_index_query(conn, store, index, values, false, &def);
    if (!st) return std::unexpected(st.error());
    return read_documents(*st);
}

Result<json, StoreError> store_query_index_keys(sqlite3* conn, std::string_view store, std::string_view index,
                                                const std::vector<Key>& values) {
    const StoreDef* def = nullptr;
    auto st = prepare_index_query(conn, store, index, values, true, &def);
    if (!st) return std::unexpected(st.error());
    json out = json::array();
    for (;;) {
        auto row = st->step();
        if (!row) return std::unexpected(row.error());
        if (!*row) return out;
        if (def->auto_increment) {
            if (sqlite3_column_type(st->get(), 0) != SQLITE_INTEGER)
                return std::unexpected(StoreError::io("tipo di colonna inatteso: la chiave non e' un intero"));
            out.push_back(static_cast<std::int64_t>(sqlite3_column_int64(st->get(), 0)));
        } else {
            auto text = st->column_text(0);
            if (!text) return std::unexpected(text.error());
            out.push_back(std::string(*text));
        }
    }
}

Result<void, StoreError> store_put(sqlite3* conn, std::string_view store, const json& doc) {
    auto def = find_store(store);
    if (!def) return std::unexpected(def.error());
    auto row = build_row(**def, doc, true);
    if (!row) return std::unexpected(row.error());
    auto st = Stmt::prepare(conn, store_sql(**def).put);
    if (!st) return std::unexpected(st.error());
    return run_row(*st, *row);
}

Result<Key, StoreError> store_add(sqlite3* conn, std::string_view store, const json& doc) {
    auto def = find_store(store);
    if (!def) return std::unexpected(def.error());
    if ((*def)->auto_increment) return add_auto_increment(conn, **def, doc);
    auto row = build_row(**def, doc, true);
    if (!row) return std::unexpected(row.error());
    auto st = Stmt::prepare(conn, store_sql(**def).add);
    if (!st) return std::unexpected(st.error());
    if (auto r = run_row(*st, *row); !r) return std::unexpected(r.error());
    return std::move(*row->key);
}

Result<void, StoreError> store_delete(sqlite3* conn, std::string_view store, const Key& key) {
    auto def = find_store(store);
    if (!def) return std::unexpected(def.error());
    auto st = Stmt::prepare(conn, store_sql(**def).del);
    if (!st) return std::unexpected(st.error());
    return delete_with(*st, key);
}

Result<void, StoreError> store_tx(sqlite3* conn, std::string_view store, const std::vector<TxOp>& ops) {
    auto def = find_store(store);
    if (!def) return std::unexpected(def.error());
    auto tx = Transaction::begin(conn);
    if (!tx) return std::unexpected(tx.error());
    // Each statement is prepared once for the whole batch, when first needed.
    std::optional<Stmt> put, del;
    for (const auto& op : ops) {
        auto& slot = op.kind == TxOpKind::Put ? put : del;
        if (!slot) {
            auto st = Stmt::prepare(conn, op.kind == TxOpKind::Put ? store_sql(**def).put : store_sql(**def).del);
            if (!st) return std::unexpected(st.error());
            slot.emplace(std::move(*st));
        }
        Result<void, StoreError> r;
        if (op.kind == TxOpKind::Put) {
            if (!op.doc) return std::unexpected(StoreError::io("operazione put senza documento"));
            r = put_with(*slot, **def, *op.doc);
        } else {
            r = delete_with(*slot, op.key);
        }
        if (!r) return std::unexpected(r.error());  // the transaction rolls back
    }
    put.reset();
    del.reset();
    return tx->commit();
}

Result<bool, StoreError> store_is_empty(sqlite3* conn) {
    auto all = store_get_all(conn, "athletes");
    if (!all) return std::unexpected(all.error());
    return all->empty();
}

}  // namespace vt::store
