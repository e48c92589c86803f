#include <gtest/gtest.h>

#include <brotli/encode.h>

#include <random>
#include <set>

#include "assets/assets.h"
#include "assets/phf.h"

using namespace vt::assets;

namespace {

// A table built the way the build step builds one, from in-memory files.
struct TestTable {
    std::vector<std::string> paths;
    std::vector<std::string> plain;
    std::string blob;
    std::vector<AssetEntry> entries;
    std::vector<std::uint32_t> disp;
    AssetTable table{};

    explicit TestTable(std::vector<std::pair<std::string, std::string>> files) {
        for (auto& [p, c] : files) {
            paths.push_back(p);
            plain.push_back(c);
        }
        auto t = phf_build(paths);
        EXPECT_TRUE(t.has_value());
        std::vector<std::uint32_t> offs, sizes;
        for (const auto& c : plain) {
            std::string out(BrotliEncoderMaxCompressedSize(c.size()) + 16, '\0');
            std::size_t n = out.size();
            BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, c.size(),
                                  reinterpret_cast<const std::uint8_t*>(c.data()), &n,
                                  reinterpret_cast<std::uint8_t*>(out.data()));
            offs.push_back(static_cast<std::uint32_t>(blob.size()));
            sizes.push_back(static_cast<std::uint32_t>(n));
            blob.append(out.data(), n);
        }
        for (auto i : t->order)
            entries.push_back({paths[i].c_str(), static_cast<std::uint32_t>(paths[i].size()), offs[i], sizes[i],
                               static_cast<std::uint32_t>(plain[i].size()), "text/plain"});
        disp = t->displacements;
        table = {entries.data(), static_cast<std::uint32_t>(entries.size()), disp.data(),
                 static_cast<std::uint32_t>(disp.size() / 2), t->seed,
                 reinterpret_cast<const unsigned char*>(blob.data()), nullptr, 0};
    }
};

}  // namespace

TEST(PerfectHash, FindsEveryKeyAndNoNearMiss) {
    for (std::size_t n : {1u, 2u, 7u, 204u, 2000u}) {
        std::vector<std::string> keys;
        for (std::size_t i = 0; i < n; ++i) keys.push_back("/assets/module-" + std::to_string(i * 7919) + ".js");
        auto t = phf_build(keys);
        ASSERT_TRUE(t.has_value()) << n;
        std::set<std::uint32_t> seen(t->order.begin(), t->order.end());
        EXPECT_EQ(seen.size(), n);
        for (std::size_t i = 0; i < n; ++i) {
            auto h = phf_hash(t->seed, keys[i]);
            auto b = h.g % (t->displacements.size() / 2);
            auto slot = phf_slot(h, t->displacements[2 * b], t->displacements[2 * b + 1], static_cast<std::uint32_t>(n));
            EXPECT_EQ(keys[t->order[slot]], keys[i]);
        }
    }
    EXPECT_FALSE(phf_build({"/a", "/a"}).has_value());
}

TEST(AssetTable, ResolvesByTheFallbackOrder) {
    TestTable t({{"/index.html", "<start>"},
                 {"/about.html", "<about>"},
                 {"/manuale/guida/index.html", "<guida>"},
                 {"/assets/index-abcd1234.js", "console.log(1)"},
                 {"/theme-init.js", "theme"}});
    struct Case {
        std::string request;
        std::string served;
    };
    const std::string overlong(5000, 'a');
    const Case cases[] = {
        {"/", "/index.html"},
        {"", "/index.html"},
        {"/index.html", "/index.html"},
        {"/about", "/about.html"},
        {"/manuale/guida", "/manuale/guida/index.html"},
        {"/manuale", "/index.html"},
        {"/assets/index-abcd1234.js", "/assets/index-abcd1234.js"},
        {"/assets/index-ABCD1234.js", "/index.html"},  // exact paths only
        {"/assets/missing.js", "/index.html"},
        {"/../../etc/passwd", "/index.html"},
        {"/assets/../index.html", "/index.html"},
        {std::string("/theme-init.js\0x", 16), "/index.html"},
        {"/" + overlong, "/index.html"},
        {"//index.html", "/index.html"},
    };
    for (const auto& c : cases) {
        const AssetEntry* e = resolve(t.table, c.request);
        ASSERT_NE(e, nullptr) << c.request;
        EXPECT_EQ(std::string(e->path, e->path_len), c.served) << c.request;
    }
    auto js = decompress(t.table, *find(t.table, "/assets/index-abcd1234.js"));
    ASSERT_TRUE(js.has_value());
    EXPECT_EQ(*js, "console.log(1)");
}

// The bytes kept after a file's first request are its decoded bytes, and
// later requests read the same kept copy.
TEST(EmbeddedFiles, AFileIsDecodedOnceAndKept) {
    const AssetTable& t = embedded_assets();
    for (std::uint32_t i = 0; i < t.count; ++i) {
        const AssetEntry& e = t.entries[i];
        SCOPED_TRACE(std::string(e.path, e.path_len));
        auto first = plain_bytes(t, e);
        ASSERT_TRUE(first.has_value());
        auto again = plain_bytes(t, e);
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(first->data(), again->data());
        EXPECT_EQ(*first, *decompress(t, e));
    }
}

TEST(EmbeddedFiles, EveryFileIsFoundAndDecompresses) {
    const AssetTable& t = embedded_assets();
    ASSERT_GT(t.count, 3u);
    bool saw_index = false, saw_theme = false;
    std::uint32_t scripts = 0;
    for (std::uint32_t i = 0; i < t.count; ++i) {
        const AssetEntry& e = t.entries[i];
        std::string path(e.path, e.path_len);
        EXPECT_EQ(find(t, path), &e) << path;
        std::string near = path + "x";
        EXPECT_EQ(find(t, near), nullptr) << near;
        auto bytes = decompress(t, e);
        ASSERT_TRUE(bytes.has_value()) << path;
        EXPECT_EQ(bytes->size(), e.plain_size);
        saw_index |= path == "/index.html";
        saw_theme |= path == "/theme-init.js";
        if (path.ends_with(".js")) ++scripts;
    }
    EXPECT_TRUE(saw_index);
    EXPECT_TRUE(saw_theme);
    EXPECT_EQ(t.script_hash_count, scripts);
    for (std::uint32_t i = 0; i < t.script_hash_count; ++i) {
        std::string h = t.script_hashes[i];
        EXPECT_EQ(h.size(), 53u) << h;
        EXPECT_TRUE(h.starts_with("'sha256-") && h.ends_with("'")) << h;
    }
}
