// Bodies of the store commands: each runs one document operation on its
// decoded arguments under the Db lock and answers JSON or the store's
// command error.
#include "commands/bodies.h"
#include "store/db.h"
#include "store/ops.h"
#include "store/runner.h"
#include "store/stored_text.h"
#include "wire/json_text.h"

namespace vt::commands {

namespace {

using store::StoreError;

// T is deduced from both the result and the converter, so the two must name exactly the same type:
// a Result of bool needs a converter taking bool&&. The converter runs only on success; a
// StoreError is translated first.
template <class T>
CmdResult<json> answer(Result<T, StoreError> r, json (*to_json)(T&&)) {
    if (!r) return std::unexpected(store::store_error_to_command_error(r.error()));
    return to_json(std::move(*r));
}

// For operations with nothing to return: success is JSON null.
CmdResult<json> answer_void(Result<void, StoreError> r) {
    if (!r) return std::unexpected(store::store_error_to_command_error(r.error()));
    return nullptr;
}

// For results that are already JSON, such as the index keys.
json as_is(json&& j) { return std::move(j); }
// Stored documents go out as their stored text (store/stored_text.h).
json as_text(std::string&& text) { return wire::json_text(std::move(text)); }
json key_json(store::Key&& k) { return store::key_to_json(k); }
json bool_json(bool&& b) { return b; }

// Aborts the process when no Db is registered, unlike the crm command, which answers an error. The
// jobs below capture their arguments by reference, so they must finish before this returns.
CmdResult<json> locked(const AppHandle& app, const store::Job& job) {
    return store::with_db_locked(app.states->get<store::Db>(), store::Tx::None, job);
}

}  // namespace

CmdResult<json> db_get(const AppHandle& app, StoreKey& a) {
    return locked(app, [&](sqlite3* c) { return answer(store::store_get_text(c, a.store, a.key), &as_text); });
}

CmdResult<json> db_put(const AppHandle& app, StoreDoc& a) {
    return locked(app, [&](sqlite3* c) { return answer_void(store::store_put(c, a.store, a.doc)); });
}

// Answers the key of the added document, where db_put answers null.
CmdResult<json> db_add(const AppHandle& app, StoreDoc& a) {
    return locked(app, [&](sqlite3* c) { return answer(store::store_add(c, a.store, a.doc), &key_json); });
}

CmdResult<json> db_delete(const AppHandle& app, StoreKey& a) {
    return locked(app, [&](sqlite3* c) { return answer_void(store::store_delete(c, a.store, a.key)); });
}

CmdResult<json> db_get_all(const AppHandle& app, StoreName& a) {
    return locked(app, [&](sqlite3* c) { return answer(store::store_get_all_text(c, a.store), &as_text); });
}

CmdResult<json> db_get_all_from_index(const AppHandle& app, IndexQuery& a) {
    return locked(app, [&](sqlite3* c) { return answer(store::store_query_index_text(c, a.store, a.index, a.query), &as_text); });
}

// Same query as db_get_all_from_index, but the keys come back as built JSON and not as stored
// text.
CmdResult<json> db_get_all_keys_from_index(const AppHandle& app, IndexQuery& a) {
    return locked(app,
                  [&](sqlite3* c) { return answer(store::store_query_index_keys(c, a.store, a.index, a.query), &as_is); });
}

// The whole list goes down in one call with Tx::None outside it, so any grouping of the items is
// up to store_tx.
CmdResult<json> db_tx(const AppHandle& app, StoreOps& a) {
    return locked(app, [&](sqlite3* c) { return answer_void(store::store_tx(c, a.store, a.ops.items)); });
}

CmdResult<json> db_is_empty(const AppHandle& app, NoArgs&) {
    return locked(app, [&](sqlite3* c) { return answer(store::store_is_empty(c), &bool_json); });
}

}  // namespace vt::commands
