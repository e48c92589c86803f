/*
 * Answers one page request from the embedded asset table. The path is resolved to an entry, its
 * bytes are unpacked into the body, and an HTML page then gets its nonce placeholders filled and a
 * policy naming those same nonces. A failed lookup gives 404 and a failed unpacking 500, both as
 * plain text without a policy.
 */
#include "config/serve.h"

#include <openssl/rand.h>

#include "common/text.h"

namespace vt::config {

namespace {

bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string fresh_nonce() {
    // 16 random bytes become 32 lowercase hex digits; the byte 0xA7, for instance, is written as
    // a7.
    unsigned char raw[16];
    if (RAND_bytes(raw, sizeof raw) != 1) return {};
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : raw) {
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 15]);
    }
    return out;
}

// Replaces each occurrence of `token` with its own fresh nonce.
std::vector<std::string> replace_nonces(std::string& page, std::string_view token) {
    std::vector<std::string> nonces;
    for (auto pos = page.find(token); pos != std::string::npos; pos = page.find(token, pos)) {
        std::string n = fresh_nonce();
        page.replace(pos, token.size(), n);
        // The search resumes behind the inserted nonce, so new text is not scanned again.
        pos += n.size();
        nonces.push_back(std::move(n));
    }
    return nonces;
}

}  // namespace

Served serve_request(const AppConfig& config, std::string_view request_path) {
    Served out;
    const assets::AssetTable& t = *config.assets;
    const assets::AssetEntry* e = assets::resolve(t, request_path);
    if (!e) {
        out.status = 404;
        out.content_type = "text/plain; charset=utf-8";
        out.body = fill("asset not found: {}", {request_path});
        return out;
    }
    auto bytes = assets::plain_bytes(t, *e);
    if (!bytes) {
        out.status = 500;
        out.content_type = "text/plain; charset=utf-8";
        out.body = bytes.error().message;
        return out;
    }
    out.body.assign(bytes->data(), bytes->size());
    out.content_type = e->content_type;
    // The name of the entry found decides, not the requested path, so a page reached under another
    // path still gets its policy.
    std::string_view served(e->path, e->path_len);
    if (ends_with(served, ".html")) {
        std::vector<std::string> hashes(t.script_hashes, t.script_hashes + t.script_hash_count);
        // The replacements must come before form_policy, which needs the nonces now standing in
        // the body.
        auto script_nonces = replace_nonces(out.body, kScriptNoncePlaceholder);
        auto style_nonces = replace_nonces(out.body, kStyleNoncePlaceholder);
        out.policy = form_policy(config.csp, hashes, script_nonces, {}, style_nonces);
    }
    return out;
}

}  // namespace vt::config
