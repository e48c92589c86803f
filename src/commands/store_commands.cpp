// Bodies of the store commands: each decodes its typed arguments, runs one
// document operation under the Db lock and answers JSON or the store's
// command error.
#include <map>
#include <string>

#include "commands/bodies.h"
#include "store/db.h"
#include "store/ops.h"
#include "store/runner.h"

namespace vt::commands {

namespace {

using store::StoreError;

// Arguments arrive already checked against their kinds; a value that still
// does not decode is answered as an input failure rather than trusted.
AppError bad_argument(const char* key, const std::string& why) {
    return app_error_new("db/io", "argomento " + std::string(key) + " non valido: " + why);
}

template <class T>
CmdResult<json> answer(Result<T, StoreError> r, json (*to_json)(T&&)) {
    if (!r) return std::unexpected(store::store_error_to_command_error(r.error()));
    return to_json(std::move(*r));
}

CmdResult<json> answer_void(Result<void, StoreError> r) {
    if (!r) return std::unexpected(store::store_error_to_command_error(r.error()));
    return nullptr;
}

json as_is(json&& j) { return std::move(j); }
json optional_doc(std::optional<json>&& d) { return d ? std::move(*d) : json(nullptr); }
json key_json(store::Key&& k) { return store::key_to_json(k); }
json bool_json(bool&& b) { return b; }

CmdResult<json> locked(const AppHandle& app, const store::Job& job) {
    return store::with_db_locked(app.states->get<store::Db>(), store::Tx::None, job);
}

const std::string& text(const Args& a, std::size_t i) { return a[i].get_ref<const std::string&>(); }

CmdResult<json> db_get(const AppHandle& app, const Args& a) {
    auto key = store::decode_key(a[1]);
    if (!key) return std::unexpected(bad_argument("key", key.error()));
    return locked(app, [&](sqlite3* c) { return answer(store::store_get(c, text(a, 0), *key), &optional_doc); });
}

CmdResult<json> db_put(const AppHandle& app, const Args& a) {
    return locked(app, [&](sqlite3* c) { return answer_void(store::store_put(c, text(a, 0), a[1])); });
}

CmdResult<json> db_add(const AppHandle& app, const Args& a) {
    return locked(app, [&](sqlite3* c) { return answer(store::store_add(c, text(a, 0), a[1]), &key_json); });
}

CmdResult<json> db_delete(const AppHandle& app, const Args& a) {
    auto key = store::decode_key(a[1]);
    if (!key) return std::unexpected(bad_argument("key", key.error()));
    return locked(app, [&](sqlite3* c) { return answer_void(store::store_delete(c, text(a, 0), *key)); });
}

CmdResult<json> db_get_all(const AppHandle& app, const Args& a) {
    return locked(app, [&](sqlite3* c) { return answer(store::store_get_all(c, text(a, 0)), &as_is); });
}

CmdResult<json> db_get_all_from_index(const AppHandle& app, const Args& a) {
    auto values = store::decode_keys(a[2]);
    if (!values) return std::unexpected(bad_argument("query", values.error()));
    return locked(app, [&](sqlite3* c) {
        return answer(store::store_query_index(c, text(a, 0), text(a, 1), *values), &as_is);
    });
}

CmdResult<json> db_get_all_keys_from_index(const AppHandle& app, const Args& a) {
    auto values = store::decode_keys(a[2]);
    if (!values) return std::unexpected(bad_argument("query", values.error()));
    return locked(app, [&](sqlite3* c) {
        return answer(store::store_query_index_keys(c, text(a, 0), text(a, 1), *values), &as_is);
    });
}

CmdResult<json> db_tx(const AppHandle& app, const Args& a) {
    auto ops = store::decode_tx_ops(a[1]);
    if (!ops) return std::unexpected(bad_argument("ops", ops.error()));
    return locked(app, [&](sqlite3* c) { return answer_void(store::store_tx(c, text(a, 0), *ops)); });
}

CmdResult<json> db_is_empty(const AppHandle& app, const Args&) {
    return locked(app, [&](sqlite3* c) { return answer(store::store_is_empty(c), &bool_json); });
}

}  // namespace

Body store_body(std::string_view name) {
    static const std::map<std::string_view, Body> bodies = {
        {"db_get", &db_get},
        {"db_put", &db_put},
        {"db_add", &db_add},
        {"db_delete", &db_delete},
        {"db_get_all", &db_get_all},
        {"db_get_all_from_index", &db_get_all_from_index},
        {"db_get_all_keys_from_index", &db_get_all_keys_from_index},
        {"db_tx", &db_tx},
        {"db_is_empty", &db_is_empty},
    };
    auto it = bodies.find(name);
    return it == bodies.end() ? Body{} : it->second;
}

}  // namespace vt::commands
