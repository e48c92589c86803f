/*
 * Runs the document operations on an open connection. Each one resolves the collection name to its
 * definition, takes the prepared SQL text for it, binds the values and returns the first error it
 * meets. Writes pass through build_row, which works out every column value before anything is
 * bound, and run_row, which binds them in the statement's column order. Batches and auto-increment
 * adds run inside a transaction that rolls back unless commit is reached. The connection has no
 * mutex of its own, so callers must serialise these calls.
 */
#include "store/ops.h"

#include <sqlite3.h>

#include <algorithm>
#include <deque>

#include "common/text.h"
#include "store/collections.h"
#include "store/sql.h"

namespace vt::store {

namespace {

Result<const StoreDef*, StoreError> find_store(std::string_view name) {
    if (const StoreDef* def = store_definition_by_name(name)) return def;
    return std::unexpected(StoreError::unknown_store(std::string(name)));
}

// The document in column 0 of a row.
Result<json, StoreError> document_at(const SqlRow& row) {
    auto text = row.column_required_text(0);
    if (!text) return std::unexpected(std::move(text.error()));
    return parse_document(*text);
}

// Every row of a statement of one column `doc`, parsed.
Result<json, StoreError> read_documents(Stmt& st) {
    json out = json::array();
    // One unreadable document fails the whole read, and the documents gathered so far are dropped.
    // A statement without rows gives an empty array, not an error.
    auto done = st.each([&](const SqlRow& row) -> Result<void, StoreError> {
        auto doc = document_at(row);
        if (!doc) return std::unexpected(std::move(doc.error()));
        out.push_back(std::move(*doc));
        return {};
    });
    if (!done) return std::unexpected(std::move(done.error()));
    return out;
}

// The values of one document's row, kept alive while the statement runs.
struct Row {
    // Empty when SQLite is to assign the id; run_row then leaves the key out of the parameters.
    std::optional<Key> key;
    std::vector<std::optional<std::string>> index_values;
    std::string text;
};

// With with_key set, a document lacking a usable key fails here, before the statement is touched.
// Without it the key member is not looked at.
Result<Row, StoreError> build_row(const StoreDef& def, const json& doc, bool with_key) {
    Row row;
    if (with_key) {
        auto k = doc_key(def, doc);
        if (!k) return std::unexpected(k.error());
        row.key = std::move(*k);
    }
    // An absent member still adds an empty entry, bound as NULL. Skipping it would shift each
    // later value into the wrong column.
    for (const auto& col : store_sql(def).index_columns) row.index_values.push_back(index_column_value(doc, col.field));
    auto text = document_text(doc);
    if (!text) return std::unexpected(text.error());
    row.text = std::move(*text);
    return row;
}

// Runs the statement once with the row's values, then makes it ready for
// the next row.
Result<void, StoreError> run_with(Stmt& st, const auto& bind_values) {
    bind_values();
    auto r = st.run();
    // Done after a failed run as well. In a batch the statement outlives the row whose values it
    // was given, so they are cleared before that row goes away.
    st.reset();
    st.clear_bindings();
    return r;
}

Result<void, StoreError> run_row(Stmt& st, const Row& row) {
    return run_with(st, [&] {
        // With a key and two index columns, the key takes ?1, the index values ?2 and ?3, and the
        // text ?4. Without a key the same values start at ?1 and the text is ?3.
        int pos = 1;
        if (row.key) st.bind(pos++, *row.key);
        for (const auto& value : row.index_values) st.bind(pos++, value);
        st.bind_static(pos, row.text);
    });
}

Result<void, StoreError> put_with(Stmt& st, const StoreDef& def, const json& doc) {
    auto row = build_row(def, doc, true);
    if (!row) return std::unexpected(row.error());
    return run_row(st, *row);
}

Result<void, StoreError> delete_with(Stmt& st, const Key& key) {
    // A key that matches no row is not an error: the DELETE succeeds and removes nothing.
    return run_with(st, [&] { st.bind(1, key); });
}

// Shared by the two index queries; keys chooses between the statement for keys and the one for
// documents. The statement comes back bound but not yet run, and def_out is set only on success.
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
    for (std::size_t i = 0; i < values.size(); ++i) st->bind(static_cast<int>(i) + 1, values[i]);
    *def_out = *def;
    return st;
}

// Inserts the document without a key, reads the id SQLite assigned, then stores the text again
// with that id in it. One transaction covers both writes, so a failure between them leaves no
// document without its id. An id already in the document is ignored and overwritten: a 9 there
// becomes 12 when the row gets 12.
Result<Key, StoreError> add_auto_increment(sqlite3* conn, const StoreDef& def, const json& doc) {
    const StoreSql& sql = store_sql(def);
    auto tx = Transaction<StoreError>::begin(conn);
    if (!tx) return std::unexpected(tx.error());
    auto row = build_row(def, doc, false);
    if (!row) return std::unexpected(row.error());
    Stmt st(conn, sql.add_no_key);
    if (auto r = run_row(st, *row); !r) return std::unexpected(r.error());
    // Must be read before any other insert on this connection, because SQLite reports only the
    // latest one. It also relies on the id column being the table's rowid.
    const std::int64_t id = sqlite3_last_insert_rowid(conn);

    // The assigned id is written back into the stored document.
    std::optional<std::string> text;
    if (doc.is_object()) {
        // The caller's document stays as it was; the id goes into a copy.
        json with_id = doc;
        with_id[def.key_path] = id;
        auto t = document_text(with_id);
        if (!t) return std::unexpected(t.error());
        text = std::move(*t);
    } else {
        // A value that is not an object has no member to hold the id, so its text is written back
        // unchanged. The text can be moved out because run_row has already cleared the bindings.
        text = std::move(row->text);
    }
    Stmt write_back(conn, sql.write_back);
    write_back.bind_static(1, *text).bind(2, id);
    if (auto r = write_back.run(); !r) return std::unexpected(r.error());
    if (auto c = tx->commit(); !c) return std::unexpected(c.error());
    return Key(id);
}

}  // namespace

Result<std::optional<json>, StoreError> store_get(sqlite3* conn, std::string_view store, const Key& key) {
    auto def = find_store(store);
    if (!def) return std::unexpected(def.error());
    return Stmt(conn, store_sql(**def).get, key).one(document_at);
}

Result<json, StoreError> store_get_all(sqlite3* conn, std::string_view store) {
    auto def = find_store(store);
    if (!def) return std::unexpected(def.error());
    Stmt st(conn, store_sql(**def).get_all);
    return read_documents(st);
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
    auto done = st->each([&](const SqlRow& row) -> Result<void, StoreError> {
        if (def->auto_increment) {
            // SQLite's integer accessor converts other types without an error, so the type is
            // checked first.
            if (sqlite3_column_type(row.raw(), 0) != SQLITE_INTEGER)
                return std::unexpected(StoreError::io("tipo di colonna inatteso: la chiave non e' un intero"));
            out.push_back(row.column_int(0));
            return {};
        }
        auto text = row.column_required_text(0);
        if (!text) return std::unexpected(std::move(text.error()));
        // SQLite's column text lasts only until the next step, so the array gets a string of its
        // own.
        out.push_back(std::string(*text));
        return {};
    });
    if (!done) return std::unexpected(std::move(done.error()));
    return out;
}

// Replaces the whole row when the key exists, index columns included, so they stay in step with
// the text. The document must carry its key even in the auto-increment collection; only store_add
// assigns one.
Result<void, StoreError> store_put(sqlite3* conn, std::string_view store, const json& doc) {
    auto def = find_store(store);
    if (!def) return std::unexpected(def.error());
    auto row = build_row(**def, doc, true);
    if (!row) return std::unexpected(row.error());
    Stmt st(conn, store_sql(**def).put);
    return run_row(st, *row);
}

// Unlike store_put, this uses a plain INSERT, so an existing key is an error and the stored
// document stays. The result is the key taken from the document, or the assigned id.
Result<Key, StoreError> store_add(sqlite3* conn, std::string_view store, const json& doc) {
    auto def = find_store(store);
    if (!def) return std::unexpected(def.error());
    if ((*def)->auto_increment) return add_auto_increment(conn, **def, doc);
    auto row = build_row(**def, doc, true);
    if (!row) return std::unexpected(row.error());
    Stmt st(conn, store_sql(**def).add);
    if (auto r = run_row(st, *row); !r) return std::unexpected(r.error());
    return std::move(*row->key);
}

Result<void, StoreError> store_delete(sqlite3* conn, std::string_view store, const Key& key) {
    auto def = find_store(store);
    if (!def) return std::unexpected(def.error());
    Stmt st(conn, store_sql(**def).del);
    return delete_with(st, key);
}

// Applies the writes in order, all or none. Later writes see earlier ones: a put followed by a
// delete of the same key leaves no row. If the third write names an unknown collection, the first
// two are undone. An empty batch commits and succeeds.
Result<void, StoreError> store_tx(sqlite3* conn, std::string_view store, const std::vector<TxOp>& ops) {
    auto batch_def = find_store(store);
    if (!batch_def) return std::unexpected(batch_def.error());
    auto tx = Transaction<StoreError>::begin(conn);
    if (!tx) return std::unexpected(tx.error());
    // Each collection's statements are prepared once for the whole batch,
    // when first needed.
    struct Prepared {
        const StoreDef* def = nullptr;
        std::optional<Stmt> put, del;
    };
    std::deque<Prepared> prepared;  // stable addresses: a statement is never moved
    // The front entry is the batch's own collection, so writes without a collection name need no
    // search.
    prepared.emplace_back().def = *batch_def;
    for (const auto& op : ops) {
        Prepared* target = &prepared.front();
        // A write that names the batch's own collection also stays on the front entry, which
        // avoids a second set of statements for it.
        if (!op.store.empty() && op.store != store) {
            auto def = find_store(op.store);
            if (!def) return std::unexpected(def.error());  // the transaction rolls back
            // Definitions are compared by address, which works as long as the lookup returns the
            // same object for the same name.
            auto it = std::find_if(prepared.begin(), prepared.end(), [&](const Prepared& p) { return p.def == *def; });
            if (it != prepared.end()) {
                target = &*it;
            } else {
                target = &prepared.emplace_back();
                target->def = *def;
            }
        }
        const bool is_put = op.kind == TxOpKind::Put;
        auto& slot = is_put ? target->put : target->del;
        if (!slot) slot.emplace(conn, is_put ? store_sql(*target->def).put : store_sql(*target->def).del);
        Result<void, StoreError> r;
        if (is_put) {
            if (!op.doc) return std::unexpected(StoreError::io("operazione put senza documento"));
            r = put_with(*slot, *target->def, *op.doc);
        } else {
            r = delete_with(*slot, op.key);
        }
        if (!r) return std::unexpected(r.error());  // the transaction rolls back
    }
    // The statements are destroyed before the commit. The early returns keep the same order:
    // prepared is declared after tx, so it is destroyed first and the rollback follows.
    prepared.clear();
    return tx->commit();
}

// Judges by the athletes collection alone; documents in other collections do not count. It reads
// and parses every athlete, so one unreadable document gives an error, not an answer.
Result<bool, StoreError> store_is_empty(sqlite3* conn) {
    auto all = store_get_all(conn, "athletes");
    if (!all) return std::unexpected(all.error());
    return all->empty();
}

}  // namespace vt::store
