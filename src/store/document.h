// Documents, keys and batch operations of the document store: the `Key` and
// `TxOp` values (a Key's JSON decoding; the command layer decodes a batch),
// the key and index values taken from a document, and the stored text form
// of a document.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "store/collections.h"
#include "store/errors.h"

namespace vt::store {

using json = nlohmann::json;

// A document key or an index query value: a signed 64-bit integer or a text.
using Key = std::variant<std::int64_t, std::string>;

// Why a JSON value is not a Key, as the argument decoder words it.
inline constexpr const char* kKeyMismatch = "data did not match any variant of untagged enum Key";

// A JSON integer within the signed 64-bit range, else a JSON string.
Result<Key, std::string> decode_key(const json& v);
json key_to_json(const Key& k);

enum class TxOpKind { Put, Delete };

// One write of a batch. `doc` points into the decoded argument it came from,
// which outlives the batch; it is set for a put only. `store` names the
// collection when the write goes to another one than the batch's own (empty:
// the batch's collection), so one batch can keep several collections in step.
struct TxOp {
    TxOpKind kind = TxOpKind::Put;
    const json* doc = nullptr;
    Key key;
    std::string store;
};

// The member named by the collection's key path as a Key; missing_key for
// anything else (absent, null, boolean, fraction, out of range, array,
// object, or a document that is not an object).
Result<Key, StoreError> doc_key(const StoreDef& def, const json& doc);

// The text stored in an index column: a string as it is, a number as its
// JSON text, a boolean as "true"/"false"; nullopt (SQL NULL) for null,
// arrays, objects and absent members.
std::optional<std::string> index_column_value(const json& doc, const char* field);

// The stored form: compact JSON, object members in byte order of their
// names at every depth. An io error when the value cannot be written (text
// that is not valid UTF-8).
Result<std::string, StoreError> document_text(const json& doc);

// Parses a stored text; corrupt with the parser's description when it is
// not JSON.
Result<json, StoreError> parse_document(std::string_view text);

}  // namespace vt::store
