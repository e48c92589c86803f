/*
 * Turns a request path into an entry of the asset table, and an entry into its decoded bytes.
 * resolve builds up to four candidate paths and hands each to find, which computes one slot and
 * confirms it against the stored path. plain_bytes keeps what decompress yields in a map shared by
 * all threads.
 */
#include "assets/assets.h"

#include <brotli/decode.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "assets/phf.h"
#include "common/text.h"

namespace vt::assets {

const AssetEntry* find(const AssetTable& t, std::string_view path) {
    // An empty table must leave here, since the modulo below would divide by zero buckets.
    if (t.count == 0) return nullptr;
    PhfHashes h = phf_hash(t.seed, path);
    std::uint32_t b = h.g % t.buckets;
    std::uint32_t slot = phf_slot(h, t.displacements[2 * b], t.displacements[2 * b + 1], t.count);
    const AssetEntry& e = t.entries[slot];
    // The hash gives unknown paths a slot too, so only this comparison tells a hit from a miss.
    if (e.path_len != path.size() || std::memcmp(e.path, path.data(), path.size()) != 0) return nullptr;
    return &e;
}

Result<std::string> decompress(const AssetTable& t, const AssetEntry& e) {
    std::string out(e.plain_size, '\0');
    std::size_t size = out.size();
    // size goes in as the room available and comes out as the bytes written, so a stream that
    // decodes short is caught below.
    auto rc = BrotliDecoderDecompress(e.compressed_size, t.blob + e.offset, &size,
                                      reinterpret_cast<std::uint8_t*>(out.data()));
    if (rc != BROTLI_DECODER_RESULT_SUCCESS || size != e.plain_size)
        return fail("asset/corrupt", fill("asset corrupt: {}", {std::string_view(e.path, e.path_len)}));
    return out;
}

Result<std::string_view> plain_bytes(const AssetTable& t, const AssetEntry& e) {
    // Decoded files by entry; an entry's address is fixed for the run, and a
    // kept string never moves (the map holds it by pointer).
    static std::mutex mu;
    static std::unordered_map<const AssetEntry*, std::unique_ptr<const std::string>> kept;
    {
        std::lock_guard lk(mu);
        if (auto it = kept.find(&e); it != kept.end()) return std::string_view(*it->second);
    }
    // Decoding runs outside the lock, so two threads may decode the same entry; the first to
    // insert wins and the other's copy is dropped.
    auto bytes = decompress(t, e);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    std::lock_guard lk(mu);
    auto [it, fresh] = kept.try_emplace(&e, nullptr);
    if (fresh) it->second = std::make_unique<const std::string>(std::move(*bytes));
    return std::string_view(*it->second);
}

const AssetEntry* resolve(const AssetTable& t, std::string_view req) {
    // Paths longer than any the build could make are answered by the start page.
    constexpr std::size_t kMax = 1024;
    char buf[kMax + 32];
    if (!req.empty() && req.front() == '/') req.remove_prefix(1);
    if (req.empty()) req = "index.html";
    if (req.size() <= kMax && req.find('\0') == std::string_view::npos) {
        buf[0] = '/';
        std::memcpy(buf + 1, req.data(), req.size());
        std::size_t n = req.size() + 1;
        if (const auto* e = find(t, std::string_view(buf, n))) return e;
        // Both suffixes are written at the same n: "docs" gives n = 5, then "/docs.html" (10
        // bytes), then "/docs/index.html" (16).
        std::memcpy(buf + n, ".html", 5);
        if (const auto* e = find(t, std::string_view(buf, n + 5))) return e;
        std::memcpy(buf + n, "/index.html", 11);
        if (const auto* e = find(t, std::string_view(buf, n + 11))) return e;
    }
    return find(t, "/index.html");
}

}  // namespace vt::assets
