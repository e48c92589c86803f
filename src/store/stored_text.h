// Answers made of stored documents, written as JSON text without parsing
// them: a stored text is already the compact form the page receives (see
// document_text), so it is checked in one pass and spliced in as it is. A
// text the check does not vouch for takes the long way, parsed and written
// out again, which answers exactly what the parsed value would, and a text
// that does not parse is corrupt as before.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "store/document.h"
#include "store/errors.h"

struct sqlite3;

namespace vt::store {

// True when `text` is one JSON value in the exact form document_text writes
// (no white space, object members in strictly increasing byte order of
// their names, escapes and integers as the writer spells them, valid
// UTF-8). False means "not vouched for", not "invalid".
bool is_compact_document(std::string_view text);

// Appends a stored text to `out` in its answer form: as it is when
// is_compact_document vouches for it, else parsed and written out again;
// corrupt when it does not parse.
Result<void, StoreError> append_document(std::string& out, std::string_view text);

// The stored document of `key` as JSON text ("null" without one).
Result<std::string, StoreError> store_get_text(sqlite3* conn, std::string_view store, const Key& key);
// Every document of the collection in key order, as a JSON array text.
Result<std::string, StoreError> store_get_all_text(sqlite3* conn, std::string_view store);
// The documents of an index query in index order, as a JSON array text.
Result<std::string, StoreError> store_query_index_text(sqlite3* conn, std::string_view store, std::string_view index,
                                                       const std::vector<Key>& values);

}  // namespace vt::store
