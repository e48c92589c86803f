/*
 * Converts between JSON values and what the tables hold: keys, index column texts and document
 * texts. Key decoding goes through one helper, so a key given as an argument and one found in a
 * document obey the same rules. Exceptions from writing or parsing JSON are caught here and become
 * error results.
 */
#include "store/document.h"

#include <limits>

namespace vt::store {

namespace {

bool as_i64(const json& v, std::int64_t& out) {
    if (v.is_number_integer() && !v.is_number_unsigned()) {
        out = v.get<std::int64_t>();
        return true;
    }
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        // The parser keeps non-negative integers as unsigned, so 5 comes this way too. Above
        // 9223372036854775807 the cast would give a negative key, so such values are refused.
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
        out = static_cast<std::int64_t>(u);
        return true;
    }
    return false;
}

std::optional<Key> key_of(const json& v) {
    std::int64_t i;
    // A number written as 1.0 is a float and gives no key, although its value is whole.
    if (as_i64(v, i)) return Key(i);
    if (v.is_string()) return Key(v.get<std::string>());
    return std::nullopt;
}

}  // namespace

Result<Key, std::string> decode_key(const json& v) {
    if (auto k = key_of(v)) return std::move(*k);
    return std::unexpected(std::string(kKeyMismatch));
}

json key_to_json(const Key& k) {
    if (const auto* i = std::get_if<std::int64_t>(&k)) return *i;
    return std::get<std::string>(k);
}

Result<Key, StoreError> doc_key(const StoreDef& def, const json& doc) {
    if (doc.is_object()) {
        auto it = doc.find(def.key_path);
        if (it != doc.end())
            if (auto k = key_of(*it)) return std::move(*k);
    }
    return std::unexpected(StoreError::missing_key(def.key_path));
}

std::optional<std::string> index_column_value(const json& doc, const char* field) {
    if (!doc.is_object()) return std::nullopt;
    auto it = doc.find(field);
    if (it == doc.end()) return std::nullopt;
    if (it->is_string()) return it->get<std::string>();
    // The number's JSON form is kept: 7 gives "7", while 7.0 gives "7.0", a different index text.
    if (it->is_number()) return it->dump();
    if (it->is_boolean()) return std::string(it->get<bool>() ? "true" : "false");
    return std::nullopt;
}

Result<std::string, StoreError> document_text(const json& doc) {
    try {
        return doc.dump();
    } catch (const std::exception& e) {
        return std::unexpected(StoreError::io(e.what()));
    }
}

Result<json, StoreError> parse_document(std::string_view text) {
    try {
        return json::parse(text);
    } catch (const std::exception& e) {
        return std::unexpected(StoreError::corrupt(e.what()));
    }
}

}  // namespace vt::store
