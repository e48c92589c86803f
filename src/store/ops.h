// The document operations on an open connection: read by key, read all,
// read by index (documents or keys), put, add, delete and a batch of puts and
// deletes in one transaction. The caller holds the Db lock.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "store/document.h"
#include "store/errors.h"

struct sqlite3;

namespace vt::store {

Result<std::optional<json>, StoreError> store_get(sqlite3* conn, std::string_view store, const Key& key);
Result<json, StoreError> store_get_all(sqlite3* conn, std::string_view store);  // a JSON array
Result<json, StoreError> store_query_index(sqlite3* conn, std::string_view store, std::string_view index,
                                           const std::vector<Key>& values);
Result<json, StoreError> store_query_index_keys(sqlite3* conn, std::string_view store, std::string_view index,
                                                const std::vector<Key>& values);
Result<void, StoreError> store_put(sqlite3* conn, std::string_view store, const json& doc);
Result<Key, StoreError> store_add(sqlite3* conn, std::string_view store, const json& doc);
Result<void, StoreError> store_delete(sqlite3* conn, std::string_view store, const Key& key);
// All or nothing: at the first failing op nothing of the batch remains.
Result<void, StoreError> store_tx(sqlite3* conn, std::string_view store, const std::vector<TxOp>& ops);

// True when the collection `athletes` holds no document (every athlete
// document is read, so a damaged one fails with corrupt).
Result<bool, StoreError> store_is_empty(sqlite3* conn);

}  // namespace vt::store
