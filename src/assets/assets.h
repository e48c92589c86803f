// The table of embedded front-end files: exact request paths looked up
// through a perfect hash, contents stored brotli-compressed, decompressed
// on a file's first request and kept from then on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"

namespace vt::assets {

struct AssetEntry {
    const char* path;  // with its leading slash: "/index.html"
    std::uint32_t path_len;
    std::uint32_t offset;           // into the blob
    std::uint32_t compressed_size;  // stored bytes
    std::uint32_t plain_size;
    const char* content_type;
};

struct AssetTable {
    const AssetEntry* entries;  // in slot order
    std::uint32_t count;
    const std::uint32_t* displacements;  // two per bucket
    std::uint32_t buckets;
    std::uint64_t seed;
    const unsigned char* blob;
    const char* const* script_hashes;  // "'sha256-…'" sources, build order
    std::uint32_t script_hash_count;
};

// The table built into the program (generated from the front-end build).
const AssetTable& embedded_assets();

// Looks up an exact path ("/index.html"). No allocation, no scan.
const AssetEntry* find(const AssetTable& t, std::string_view path);

// The plain bytes of an entry, decoded anew.
Result<std::string> decompress(const AssetTable& t, const AssetEntry& e);

// The plain bytes of an entry of a table that lives for the whole run (the
// embedded one): decoded on the entry's first request and kept, so that
// later requests only read them. A corrupt entry is not kept and answers its
// error every time.
Result<std::string_view> plain_bytes(const AssetTable& t, const AssetEntry& e);

// Resolves a request path by the fallback order: the path itself (with one
// leading "/" dropped, empty meaning "index.html"), then with ".html", then
// with "/index.html", then "index.html". Null when none is found.
const AssetEntry* resolve(const AssetTable& t, std::string_view request_path);

}  // namespace vt::assets
