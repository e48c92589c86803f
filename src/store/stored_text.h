// Answers made of stored documents, written as JSON text without parsing
// them: a stored text is already the compact form the page receives (see
// document_text), so it is checked in one pass and spliced in as it is. A
// text the check does not vouch for takes the long way, parsed and written
// out again, which answers exactly what the parsed value would, and a text
// that does not parse is corrupt as before.
//
// A text is checked once per process: the keyed hash of every text the
// check vouched for is kept (KnownTexts, a fixed-size table), and a text
// whose hash is known is spliced in without checking it again. The hash
// (store/text_hash.h) covers every byte, so a text changed in the file is a new text and is
// checked when next read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "store/document.h"
#include "store/errors.h"
#include "store/text_hash.h"

struct sqlite3;

namespace vt::store {

// True when `text` is one JSON value in the exact form document_text writes
// (no white space, object members in strictly increasing byte order of
// their names, escapes and numbers as the writer spells them, valid UTF-8,
// at most 256 levels deep), so that parsing it and writing it out gives it
// back to the byte. False means "not vouched for", not "invalid".
bool is_compact_document(std::string_view text);

// The hashes of the texts known to be in the writer's form, at most
// `capacity` of them in a table allocated once: sets of four, a newer hash
// pushing out the oldest of its set. Not locked: see known_texts().
class KnownTexts {
public:
    static constexpr std::size_t kWays = 4;  // a set fills one cache line
    explicit KnownTexts(std::size_t capacity);  // rounded up to a power of two, at least kWays
    KnownTexts(const KnownTexts&) = delete;
    KnownTexts& operator=(const KnownTexts&) = delete;
    bool contains(const TextHash& h) const;
    void add(const TextHash& h);
    // Starts loading the set of `h`, so that a later contains() finds it in
    // the cache (reads nothing the lock guards).
    void prefetch(const TextHash& h) const { __builtin_prefetch(set_of(h)); }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return (set_mask_ + 1) * kWays; }

private:
    const TextHash* set_of(const TextHash& h) const { return slots_ + (h.hi & set_mask_) * kWays; }
    TextHash* set_of(const TextHash& h) { return slots_ + (h.hi & set_mask_) * kWays; }
    std::vector<TextHash> storage_;  // an all-zero slot is empty
    TextHash* slots_;                // the first set, on a cache line's start
    std::size_t set_mask_;
    std::size_t size_ = 0;
};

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
