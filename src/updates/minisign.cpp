/*
 * Reads minisign public keys and signatures and checks a package against them with OpenSSL. The
 * parse functions decode the outer base64, split the text into lines and decode the inner values;
 * verify, verify_digest and verify_file then differ only in how they come by the signed bytes.
 * Each first compares key ids through check_key_id and ends in check_signed, where two Ed25519
 * signatures must hold. A prehashed signature covers the BLAKE2b-512 digest of the package, the
 * other kind the package itself. Blake2b512 computes that digest piece by piece for verify_digest.
 */
#include "updates/minisign.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>

#include "common/text.h"

namespace vt::aggiornamenti {

namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

// The file's lines without their line ends; trailing empty lines dropped.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    // The "<=" lets a text that ends in a line end yield one last empty line, which is dropped
    // again below. Empty lines in the middle stay and count, so the parsers can insist on an exact
    // number of lines. The lines are views into `text`.
    while (start <= text.size()) {
        auto nl = text.find('\n', start);
        std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        out.push_back(line);
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
}

// A view, not a copy: the decoded bytes must outlive it and the lines cut from it.
std::string_view as_text(const std::vector<std::uint8_t>& b) {
    return {reinterpret_cast<const char*>(b.data()), b.size()};
}

Error bad(std::string message) { return Error{"signature", std::move(message)}; }

struct PkeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};

// `sig` must point to 64 bytes. A key that OpenSSL refuses or a failed allocation gives false,
// just as a wrong signature does.
bool ed25519_verify(const std::array<std::uint8_t, 32>& pk, const std::uint8_t* sig, const std::uint8_t* msg,
                    std::size_t len) {
    std::unique_ptr<EVP_PKEY, PkeyFree> key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, pk.data(), pk.size()));
    if (!key) return false;
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    // No digest is named, because Ed25519 does its own hashing and OpenSSL refuses one here. For
    // the same reason the message goes in whole, in one call.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
    // OpenSSL answers 0 for a mismatch and may answer a negative number for an error, so only 1
    // counts as valid.
    return EVP_DigestVerify(ctx.get(), sig, 64, msg, len) == 1;
}

// The checks that follow the message's own: key id first, then the global
// signature over the signature and the trusted comment.
Result<void> check_key_id(const PublicKey& key, const Signature& sig) {
    // Compared before the costly work, so that a package signed with another key is reported by
    // both ids rather than as a mere mismatch.
    if (sig.key_id != key.key_id)
        return std::unexpected(bad(fill("firma fatta con la chiave {}, attesa la chiave {}",
                                        {key_id_text(sig.key_id), key_id_text(key.key_id)})));
    return {};
}

Result<void> check_signed(const PublicKey& key, const Signature& sig, const std::uint8_t* msg, std::size_t len) {
    if (!ed25519_verify(key.key, sig.signature.data(), msg, len))
        return std::unexpected(bad("la firma non corrisponde al pacchetto"));
    // The second signature covers the 64 bytes of the first followed directly by the trusted
    // comment without its prefix. It ties the comment to this package: a comment taken from
    // another signature fails here.
    std::vector<std::uint8_t> global(sig.signature.begin(), sig.signature.end());
    global.insert(global.end(), sig.trusted_comment.begin(), sig.trusted_comment.end());
    if (!ed25519_verify(key.key, sig.global_signature.data(), global.data(), global.size()))
        return std::unexpected(bad("la firma globale non corrisponde al commento fidato"));
    return {};
}

std::optional<std::array<std::uint8_t, 64>> blake2b512(std::istream& in, std::uint64_t max_bytes, std::string& why) {
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_blake2b512(), nullptr) != 1) {
        why = "BLAKE2b-512 non disponibile";
        return std::nullopt;
    }
    std::vector<char> buf(1 << 16);
    std::uint64_t total = 0;
    // The last read usually comes up short and sets the stream's fail state, yet its bytes count,
    // so gcount is used before the loop tests the stream again. A file of 100000 bytes gives
    // 65536, then 34464. When the size is a multiple of the buffer, a final read of 0 bytes ends
    // the loop.
    while (in) {
        in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        auto n = static_cast<std::size_t>(in.gcount());
        total += n;
        // Counted while reading, so the limit holds whatever size the file system reports.
        if (total > max_bytes) {
            why = "pacchetto troppo grande";
            return std::nullopt;
        }
        if (n && EVP_DigestUpdate(ctx.get(), buf.data(), n) != 1) {
            why = "calcolo dell'impronta non riuscito";
            return std::nullopt;
        }
    }
    // Reaching the end sets eofbit and failbit too; only badbit tells a real read error, after
    // which the digest would cover part of the file.
    if (in.bad()) {
        why = "lettura del pacchetto non riuscita";
        return std::nullopt;
    }
    std::array<std::uint8_t, 64> out{};
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(ctx.get(), out.data(), &len) != 1 || len != out.size()) {
        why = "calcolo dell'impronta non riuscito";
        return std::nullopt;
    }
    return out;
}

}  // namespace

std::string key_id_text(const KeyId& id) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // The id is stored with its lowest byte first, so it is written from byte 7 down. Bytes 2A 01
    // followed by six zeros give "000000000000012A", shown as "12A"; an id of zeros shows as "0".
    for (int i = 7; i >= 0; --i) {
        out.push_back(kHex[id[i] >> 4]);
        out.push_back(kHex[id[i] & 15]);
    }
    // The tool prints the number without leading zeros.
    const auto first = out.find_first_not_of('0');
    return first == std::string::npos ? std::string("0") : out.substr(first);
}

Result<PublicKey> parse_public_key(std::string_view configured) {
    auto file = base64_decode(configured);
    if (!file) return fail("pubkey", "il valore non e' base64");
    // The lines point into `file`, which therefore stays in scope until the end.
    auto lines = lines_of(as_text(*file));
    if (lines.size() != 2 || !lines[0].starts_with(kUntrusted))
        return fail("pubkey", "il valore non e' un file di chiave pubblica minisign");
    auto raw = base64_decode(lines[1]);
    // 42 bytes are 2 for the algorithm, 8 for the key id and 32 for the key. The exact size is
    // what keeps the copies below within `raw`.
    if (!raw || raw->size() != 42) return fail("pubkey", "la chiave non ha la lunghezza di una chiave minisign");
    if ((*raw)[0] != 'E' || (*raw)[1] != 'd') return fail("pubkey", "algoritmo della chiave non supportato");
    PublicKey k;
    std::copy_n(raw->begin() + 2, 8, k.key_id.begin());
    std::copy_n(raw->begin() + 10, 32, k.key.begin());
    // OpenSSL must accept the bytes as an Ed25519 public key.
    std::unique_ptr<EVP_PKEY, PkeyFree> pk(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, k.key.data(), k.key.size()));
    if (!pk) return fail("pubkey", "la chiave non e' una chiave Ed25519");
    return k;
}

Result<Signature> parse_signature(std::string_view encoded) {
    auto file = base64_decode(encoded);
    if (!file) return std::unexpected(bad("la firma non e' base64"));
    auto lines = lines_of(as_text(*file));
    // The four lines are the untrusted comment, the signature, the trusted comment and the global
    // signature. The untrusted comment is only checked for its prefix and then ignored, as no
    // signature covers it.
    if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
        return std::unexpected(bad("la firma non e' un file di firma minisign"));
    auto raw = base64_decode(lines[1]);
    // 2 bytes of algorithm, 8 of key id and 64 of signature make 74.
    if (!raw || raw->size() != 74) return std::unexpected(bad("la firma ha una lunghezza sbagliata"));
    Signature s;
    // The case of the second letter decides what was signed: "Ed" the message itself, "ED" its
    // digest.
    if ((*raw)[0] == 'E' && (*raw)[1] == 'd') s.prehashed = false;
    else if ((*raw)[0] == 'E' && (*raw)[1] == 'D') s.prehashed = true;
    else return std::unexpected(bad("algoritmo della firma non supportato"));
    std::copy_n(raw->begin() + 2, 8, s.key_id.begin());
    std::copy_n(raw->begin() + 10, 64, s.signature.begin());
    // Stored without the prefix, since check_signed feeds exactly these bytes to the global
    // signature; a changed blank would make it fail.
    s.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
    auto global = base64_decode(lines[3]);
    if (!global || global->size() != 64) return std::unexpected(bad("la firma globale ha una lunghezza sbagliata"));
    std::copy_n(global->begin(), 64, s.global_signature.begin());
    return s;
}

// For a message already in memory. The kind of signature picks the bytes to check: the 64-byte
// digest or the message as it stands.
Result<void> verify(const PublicKey& key, const Signature& sig, std::string_view message) {
    if (auto ok = check_key_id(key, sig); !ok) return ok;
    if (sig.prehashed) {
        std::array<std::uint8_t, 64> digest{};
        std::size_t len = digest.size();
        if (EVP_Digest(message.data(), message.size(), digest.data(), nullptr, EVP_blake2b512(), nullptr) != 1)
            return std::unexpected(bad("calcolo dell'impronta non riuscito"));
        return check_signed(key, sig, digest.data(), len);
    }
    return check_signed(key, sig, reinterpret_cast<const std::uint8_t*>(message.data()), message.size());
}

// Owned by the Blake2b512 object. `md` may be null after a failed allocation; ok_ is then false,
// which keeps update and finish from using it.
struct Blake2b512::Ctx {
    EVP_MD_CTX* md = nullptr;
};

Blake2b512::Blake2b512() : ctx_(new Ctx), ok_(false) {
    ctx_->md = EVP_MD_CTX_new();
    ok_ = ctx_->md && EVP_DigestInit_ex(ctx_->md, EVP_blake2b512(), nullptr) == 1;
}

Blake2b512::~Blake2b512() {
    // EVP_MD_CTX_free accepts null, so this also holds when the constructor got no context.
    EVP_MD_CTX_free(ctx_->md);
    delete ctx_;
}

void Blake2b512::update(const void* data, std::size_t size) {
    // A failure sticks: later pieces are skipped and finish gives nothing, so a digest with a gap
    // is never returned.
    if (ok_ && size) ok_ = EVP_DigestUpdate(ctx_->md, data, size) == 1;
}

std::optional<std::array<std::uint8_t, 64>> Blake2b512::finish() {
    std::array<std::uint8_t, 64> out{};
    unsigned int len = 0;
    if (!ok_ || EVP_DigestFinal_ex(ctx_->md, out.data(), &len) != 1 || len != out.size()) return std::nullopt;
    // OpenSSL's context cannot go on after the final step. Once a digest has been handed out, a
    // second finish returns nothing and further updates do nothing.
    ok_ = false;
    return out;
}

Result<void> verify_digest(const PublicKey& key, const Signature& sig, const std::array<std::uint8_t, 64>& digest) {
    if (auto ok = check_key_id(key, sig); !ok) return ok;
    // A signature of the other kind covers the package's own bytes, which cannot be checked from a
    // digest.
    if (!sig.prehashed) return std::unexpected(bad("la firma non e' del tipo con impronta"));
    return check_signed(key, sig, digest.data(), digest.size());
}

Result<void> verify_file(const PublicKey& key, const Signature& sig, const std::filesystem::path& path,
                         std::uint64_t max_bytes) {
    if (auto ok = check_key_id(key, sig); !ok) return ok;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected(bad(fill("pacchetto {} non leggibile", {path.string()})));
    // A prehashed package is read in pieces and never held whole; the other kind must be in memory
    // completely for the single verify call.
    if (sig.prehashed) {
        std::string why;
        auto digest = blake2b512(in, max_bytes, why);
        if (!digest) return std::unexpected(bad(why));
        return check_signed(key, sig, digest->data(), digest->size());
    }
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    if (ec) return std::unexpected(bad(fill("pacchetto {} non leggibile", {path.string()})));
    // Tested before the buffer is allocated, so the limit also bounds the memory used.
    if (size > max_bytes) return std::unexpected(bad("pacchetto troppo grande"));
    std::string whole(size, '\0');
    // A file that turns out shorter than its reported size fails this read. An empty file skips
    // it, and its signature is checked over zero bytes.
    if (size && !in.read(whole.data(), static_cast<std::streamsize>(size)))
        return std::unexpected(bad("lettura del pacchetto non riuscita"));
    return check_signed(key, sig, reinterpret_cast<const std::uint8_t*>(whole.data()), whole.size());
}

}  // namespace vt::aggiornamenti
