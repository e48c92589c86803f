// Build step: turns a built page's files into a table embedded in the
// program.
//   vt_embed <dist folder> <output folder>
//     the front-end: writes assets.blob (the brotli-compressed contents),
//     assets_blob.S (which includes the blob into the executable) and
//     assets_table.cpp (the perfect hash table, content types and the
//     script-hash list).
//   vt_embed <dist folder> <output folder> <table name>
//     a table of plain bytes for a server that sends each file as it is:
//     writes <name>_files.S (one symbol per file, vt_<name>_<file>) and
//     <name>_files.h (their sizes and a constant std::string_view per file in
//     namespace vt::assets::<name>), so that the files are constants of the
//     program; beside each, <id>_br, its brotli-compressed bytes for a
//     client that accepts them (empty when compression does not make the
//     file smaller), kept in <name>_br/.
#include <brotli/encode.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "assets/phf.h"

namespace fs = std::filesystem;

namespace {

struct File {
    std::string path;  // "/assets/index-abcd1234.js"
    std::string plain;
    std::string packed;
    std::string type;
};

std::string content_type(const std::string& path) {
    static const std::pair<const char*, const char*> kTypes[] = {
        {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"}, {".css", "text/css; charset=utf-8"},
        {".json", "application/json"}, {".svg", "image/svg+xml"}, {".ico", "image/x-icon"},
        {".png", "image/png"}, {".jpg", "image/jpeg"}, {".jpeg", "image/jpeg"}, {".webp", "image/webp"},
        {".gif", "image/gif"}, {".woff2", "font/woff2"}, {".woff", "font/woff"}, {".ttf", "font/ttf"},
        {".pdf", "application/pdf"}, {".txt", "text/plain; charset=utf-8"}, {".wasm", "application/wasm"},
        {".map", "application/json"}, {".webmanifest", "application/manifest+json"},
    };
    for (auto [ext, type] : kTypes) {
        std::string e = ext;
        if (path.size() >= e.size() && path.compare(path.size() - e.size(), e.size(), e) == 0) return type;
    }
    return "application/octet-stream";
}

bool is_script(const std::string& path) {
    auto ends = [&](const char* e) {
        std::string s = e;
        return path.size() >= s.size() && path.compare(path.size() - s.size(), s.size(), s) == 0;
    };
    return ends(".js") || ends(".mjs");
}

std::string sha256_base64(const std::string& bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    unsigned char out[64];
    int n = EVP_EncodeBlock(out, digest, SHA256_DIGEST_LENGTH);
    return std::string(reinterpret_cast<char*>(out), static_cast<std::size_t>(n));
}

std::string c_string(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c < 0x20 || c >= 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out + "\"";
}

std::string pack(const std::string& plain) {
    std::size_t cap = BrotliEncoderMaxCompressedSize(plain.size());
    if (cap == 0) cap = plain.size() + 1024;
    std::string out(cap, '\0');
    std::size_t size = cap;
    int quality = plain.size() > (4u << 20) ? 9 : BROTLI_MAX_QUALITY;
    if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                               reinterpret_cast<const std::uint8_t*>(plain.data()), &size,
                               reinterpret_cast<std::uint8_t*>(out.data()))) {
        std::cerr << "brotli failed\n";
        std::exit(1);
    }
    out.resize(size);
    return out;
}

void write_if_changed(const fs::path& p, const std::string& content) {
    std::ifstream in(p, std::ios::binary);
    if (in) {
        std::stringstream ss;
        ss << in.rdbuf();
        if (ss.str() == content) return;
    }
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << content;
}

// "/icon-192.png" -> "icon_192_png": a C identifier from a file's path.
std::string identifier(const std::string& path) {
    std::string id;
    for (unsigned char c : path.substr(1)) id.push_back(std::isalnum(c) ? static_cast<char>(c) : '_');
    if (id.empty() || std::isdigit(static_cast<unsigned char>(id[0]))) id.insert(id.begin(), '_');
    return id;
}

bool valid_name(const std::string& name) {
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
    return std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::islower(c) || std::isdigit(c) || c == '_'; });
}

// The plain-bytes table: every file under `dist` as a symbol of its own.
int write_plain_table(const fs::path& dist, const fs::path& out, const std::string& name,
                      const std::vector<fs::path>& paths) {
    std::ostringstream s, h;
    s << "    .section .rodata\n";
    h << "// Generated by vt_embed from " << dist.generic_string() << ". Do not edit.\n"
      << "#pragma once\n\n#include <string_view>\n\nextern \"C\" {\n";
    std::ostringstream views;
    std::vector<std::string> seen;
    std::uintmax_t total = 0;
    for (const auto& p : paths) {
        const std::string path = "/" + fs::relative(p, dist).generic_string();
        const std::string id = identifier(path);
        if (std::find(seen.begin(), seen.end(), id) != seen.end()) {
            std::cerr << "vt_embed: two files give the name " << id << "\n";
            return 1;
        }
        seen.push_back(id);
        const auto size = fs::file_size(p);
        total += size;
        const std::string symbol = "vt_" + name + "_" + id;
        s << "    .global " << symbol << "\n    .balign 16\n" << symbol << ":\n    .incbin \""
          << fs::absolute(p).generic_string() << "\"\n";
        // An empty file still gets one byte, so that its array has a size.
        if (size == 0) s << "    .byte 0\n";
        h << "extern const char " << symbol << "[" << std::max<std::uintmax_t>(size, 1) << "];\n";
        views << "// " << path << " (" << content_type(path) << ")\n"
              << "inline constexpr std::string_view " << id << "{" << symbol << ", " << size << "u};\n";
        std::ifstream in(p, std::ios::binary);
        std::stringstream plain;
        plain << in.rdbuf();
        const std::string packed = pack(plain.str());
        if (packed.size() < size) {
            const fs::path br = out / (name + "_br") / (id + ".br");
            fs::create_directories(br.parent_path());
            write_if_changed(br, packed);
            s << "    .global " << symbol << "_br\n" << symbol << "_br:\n    .incbin \"" << fs::absolute(br).generic_string()
              << "\"\n";
            h << "extern const char " << symbol << "_br[" << packed.size() << "];\n";
            views << "inline constexpr std::string_view " << id << "_br{" << symbol << "_br, " << packed.size() << "u};\n";
        } else {
            views << "inline constexpr std::string_view " << id << "_br{};\n";
        }
    }
    s << "    .section .note.GNU-stack,\"\",@progbits\n";
    h << "}\n\nnamespace vt::assets::" << name << " {\n\n" << views.str() << "\n}  // namespace vt::assets::" << name
      << "\n";
    write_if_changed(out / (name + "_files.S"), s.str());
    write_if_changed(out / (name + "_files.h"), h.str());
    std::cout << "vt_embed: " << name << ": " << paths.size() << " files, " << total << " bytes\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::cerr << "usage: vt_embed <dist> <out> [<table name>]\n";
        return 2;
    }
    fs::path dist = argv[1], out = argv[2];
    const std::string name = argc == 4 ? argv[3] : "";
    if (argc == 4 && !valid_name(name)) {
        std::cerr << "vt_embed: the table name must be lower-case letters, digits and '_': " << name << "\n";
        return 2;
    }
    fs::create_directories(out);
    // The front-end starts from its index.html; a table needs one file at least.
    std::vector<fs::path> paths;
    if (fs::is_directory(dist))
        for (auto& e : fs::recursive_directory_iterator(dist))
            if (e.is_regular_file()) paths.push_back(e.path());
    const bool index_page = fs::exists(dist / "index.html");
    if (name.empty() ? !index_page : paths.empty()) {
        std::cerr << "vt_embed: " << (name.empty() ? dist / "index.html" : dist) << " is missing: build "
                  << (name.empty() ? "the front-end" : name) << " first\n";
        return 1;
    }
    std::sort(paths.begin(), paths.end());
    if (!name.empty()) return write_plain_table(dist, out, name, paths);

    std::vector<File> files;
    for (const auto& p : paths) {
        File f;
        f.path = "/" + fs::relative(p, dist).generic_string();
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        f.plain = ss.str();
        f.packed = pack(f.plain);
        f.type = content_type(f.path);
        files.push_back(std::move(f));
    }
    std::vector<std::string> keys;
    for (const auto& f : files) keys.push_back(f.path);
    auto table = vt::assets::phf_build(keys);
    if (!table) {
        std::cerr << "vt_embed: duplicate paths\n";
        return 1;
    }

    std::string blob;
    std::vector<std::uint32_t> offsets;
    for (const auto& f : files) {
        offsets.push_back(static_cast<std::uint32_t>(blob.size()));
        blob += f.packed;
    }
    write_if_changed(out / "assets.blob", blob);

    std::string blob_path = fs::absolute(out / "assets.blob").string();
    std::ostringstream s;
    s << "    .section .rodata\n    .global vt_assets_blob\n    .balign 16\nvt_assets_blob:\n    .incbin \""
      << blob_path << "\"\n    .byte 0\n    .section .note.GNU-stack,\"\",@progbits\n";
    write_if_changed(out / "assets_blob.S", s.str());

    std::ostringstream c;
    c << "// Generated by vt_embed from the front-end build. Do not edit.\n"
      << "#include \"assets/assets.h\"\n\nextern \"C\" const unsigned char vt_assets_blob[];\n\n"
      << "namespace vt::assets {\nnamespace {\n";
    c << "const AssetEntry kEntries[] = {\n";
    for (std::uint32_t slot = 0; slot < table->order.size(); ++slot) {
        const auto i = table->order[slot];
        const auto& f = files[i];
        c << "    {" << c_string(f.path) << ", " << f.path.size() << "u, " << offsets[i] << "u, " << f.packed.size()
          << "u, " << f.plain.size() << "u, " << c_string(f.type) << "},\n";
    }
    c << "};\nconst std::uint32_t kDisplacements[] = {";
    for (std::size_t i = 0; i < table->displacements.size(); ++i) c << (i ? ", " : "") << table->displacements[i] << "u";
    c << "};\nconst char* const kScriptHashes[] = {\n";
    std::size_t scripts = 0;
    for (const auto& f : files) {
        if (!is_script(f.path)) continue;
        c << "    \"'sha256-" << sha256_base64(f.plain) << "'\",\n";
        ++scripts;
    }
    if (scripts == 0) c << "    nullptr,\n";
    c << "};\n}  // namespace\n\nconst AssetTable& embedded_assets() {\n"
      << "    static const AssetTable table{kEntries, " << files.size() << "u, kDisplacements, "
      << table->displacements.size() / 2 << "u, " << table->seed << "ull, vt_assets_blob, kScriptHashes, " << scripts
      << "u};\n    return table;\n}\n\n}  // namespace vt::assets\n";
    write_if_changed(out / "assets_table.cpp", c.str());
    std::cout << "vt_embed: " << files.size() << " files, " << scripts << " scripts, " << blob.size()
              << " bytes compressed\n";
    return 0;
}
