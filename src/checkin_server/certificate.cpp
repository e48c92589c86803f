// The local certificate authority and the server certificate over OpenSSL 3:
// P-256 keys, the two certificates with their extensions in order, serials
// and key identifiers from SHA-256, PEM with CR LF, the reuse rules and the
// replace-by-rename writes.
#include "checkin_server/certificate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <chrono>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "common/text.h"
#include "checkin_server/request.h"
#include "wire/digest.h"

namespace vt::ingressi {

namespace {

// Builds and reuses a two-level chain: a self-signed root and a server certificate signed by it,
// both kept as PEM pairs in one folder. The load-or-create functions read the stored pairs, test
// them through the parsing and verification helpers, and fall through to generation and file
// replacement when a test fails. The root is settled before the server certificate, because the
// server's issuer, authority key identifier and signature come from it. Apart from OpenSSL's
// per-thread error queue, which the helpers drain, state lives in those files, and the caller
// passes in the current time. Failures travel back as text through the results.
template <class T, void (*F)(T*)>
struct Deleter {
    void operator()(T* p) const { F(p); }
};
using X509Ptr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using BnPtr = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;
using ExtPtr = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION, X509_EXTENSION_free>>;
using StorePtr = std::unique_ptr<X509_STORE, Deleter<X509_STORE, X509_STORE_free>>;
using StoreCtxPtr = std::unique_ptr<X509_STORE_CTX, Deleter<X509_STORE_CTX, X509_STORE_CTX_free>>;
using NamesPtr = std::unique_ptr<GENERAL_NAMES, Deleter<GENERAL_NAMES, GENERAL_NAMES_free>>;

constexpr const char* kUnreadable = "certificato illeggibile: {}";

// The text of OpenSSL's most recent error (and the queue emptied), or
// `fallback` when it has none.
std::string openssl_error(std::string_view fallback) {
    unsigned long e = ERR_peek_last_error();
    std::string out;
    if (e != 0) {
        const char* reason = ERR_reason_error_string(e);
        // OpenSSL has no reason text for some codes and then returns null; the numeric form goes
        // into a fixed buffer, cut to its size if need be.
        if (reason) {
            out = reason;
        } else {
            char buf[256];
            ERR_error_string_n(e, buf, sizeof buf);
            out = buf;
        }
    }
    ERR_clear_error();
    return out.empty() ? std::string(fallback) : out;
}

std::string sys_error(int err) { return std::strerror(err); }

// LF line ends become CR LF (OpenSSL writes LF only).
std::string crlf(std::string_view pem) {
    std::string out;
    // Base64 PEM lines hold 64 characters, so one extra byte per 60 leaves room for each added CR
    // without a second allocation.
    out.reserve(pem.size() + pem.size() / 60 + 4);
    for (std::size_t i = 0; i < pem.size(); ++i) {
        // An LF that already follows a CR is left alone, so "a\nb" becomes "a\r\nb" while "a\r\nb"
        // stays as it is.
        if (pem[i] == '\n' && (i == 0 || pem[i - 1] != '\r')) out.push_back('\r');
        out.push_back(pem[i]);
    }
    return out;
}

std::string bio_text(BIO* bio) {
    char* data = nullptr;
    // The data pointer belongs to the BIO, so the bytes are copied out before the caller's BIO
    // goes away.
    const long n = BIO_get_mem_data(bio, &data);
    return std::string(data, n > 0 ? static_cast<std::size_t>(n) : 0);
}

// The BIO reads the caller's bytes in place without copying them, so the text must outlive it. The
// explicit length means that no terminating NUL is needed.
BioPtr mem_bio(std::string_view text) {
    return BioPtr(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
}

std::string sha256(const unsigned char* data, std::size_t len) {
    const wire::Digest md = wire::sha256(data, len);
    return std::string(reinterpret_cast<const char*>(md.data()), md.size());
}

// The content of the subjectPublicKey bit string of an X509_PUBKEY.
std::string pubkey_bits(X509_PUBKEY* xpk) {
    // OpenSSL hands out a pointer into the key structure itself, hence the copy. Any failure gives
    // an empty string, which callers must not take for a key.
    const unsigned char* pk = nullptr;
    int len = 0;
    if (!xpk || X509_PUBKEY_get0_param(nullptr, &pk, &len, nullptr, xpk) != 1 || !pk) return {};
    return std::string(reinterpret_cast<const char*>(pk), static_cast<std::size_t>(len));
}

// Puts a bare key through the same X509_PUBKEY encoding a certificate uses, so that its bits can
// be compared byte for byte with the public key of a certificate.
std::string key_pubkey_bits(EVP_PKEY* key) {
    X509_PUBKEY* xpk = nullptr;
    if (X509_PUBKEY_set(&xpk, key) != 1) return {};
    std::string out = pubkey_bits(xpk);
    X509_PUBKEY_free(xpk);
    return out;
}

// First 20 bytes of SHA-256 over the DER of the SubjectPublicKeyInfo.
std::string key_identifier(X509* x) {
    // With a null pointer OpenSSL allocates the output buffer itself, and it has to go back
    // through OPENSSL_free.
    unsigned char* der = nullptr;
    const int len = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(x), &der);
    if (len <= 0) return {};
    // The 32-byte digest is cut to 20. The hash covers the algorithm identifier as well as the key
    // bits, so it differs from the serial number, which hashes the point alone.
    std::string id = sha256(der, static_cast<std::size_t>(len)).substr(0, 20);
    OPENSSL_free(der);
    return id;
}

Result<X509Ptr, std::string> parse_cert(std::string_view pem) {
    auto der = certificate_der(pem);
    if (!der) return std::unexpected(der.error());
    // The parser advances the pointer it is given, so it gets a separate one and the DER string
    // keeps its own.
    const auto* p = reinterpret_cast<const unsigned char*>(der->data());
    X509* x = d2i_X509(nullptr, &p, static_cast<long>(der->size()));
    if (!x) return std::unexpected(fill(kUnreadable, {openssl_error("certificato X.509 non valido")}));
    return X509Ptr(x);
}

// Reads the first private key block in the text. On failure it returns OpenSSL's bare reason,
// without the "certificate unreadable" wording, and the caller adds its own context.
Result<KeyPtr, std::string> parse_key(std::string_view pem) {
    auto bio = mem_bio(pem);
    EVP_PKEY* k = bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr;
    if (!k) return std::unexpected(openssl_error("nessuna chiave privata"));
    return KeyPtr(k);
}

std::int64_t asn1_seconds(const ASN1_TIME* t) {
    std::tm tm{};
    // Given a null time, ASN1_TIME_to_tm would convert the current time, so null is caught first.
    // Null and unreadable times give 0, the 1970 epoch, which counts as expired for a present-day
    // clock.
    if (!t || ASN1_TIME_to_tm(t, &tm) != 1) return 0;
    // The broken-down time is UTC; timegm keeps the process's time zone out of the result.
    return static_cast<std::int64_t>(timegm(&tm));
}

Result<std::string, std::string> pem_of_cert(X509* x) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_X509(bio.get(), x) != 1) return std::unexpected(openssl_error("scrittura PEM fallita"));
    return crlf(bio_text(bio.get()));
}

// No cipher is passed, so the key text is unencrypted. Its protection on disk is the owner-only
// mode that write_pem_pair asks for.
Result<std::string, std::string> pem_of_key(EVP_PKEY* k) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), k, nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return std::unexpected(openssl_error("scrittura PEM fallita"));
    return crlf(bio_text(bio.get()));
}

// The parts both certificates share: version 3, the serial from the key,
// the validity, the public key.
Result<X509Ptr, std::string> new_certificate(EVP_PKEY* key, std::int64_t now, std::int64_t days) {
    X509Ptr x(X509_new());
    // The version field counts from zero, so 2 means version 3, which extensions require.
    if (!x || X509_set_version(x.get(), 2) != 1) return std::unexpected(openssl_error("certificato non creato"));
    // The public key has to be set before the serial is made, because the serial is hashed from
    // the key as stored in the certificate.
    if (X509_set_pubkey(x.get(), key) != 1) return std::unexpected(openssl_error("chiave pubblica non impostata"));
    // Serial: SHA-256 of the uncompressed point, first 20 bytes, top bit
    // cleared; through a BIGNUM so that its DER stays minimal.
    const std::string point = pubkey_bits(X509_get_X509_PUBKEY(x.get()));
    std::string digest = sha256(reinterpret_cast<const unsigned char*>(point.data()), point.size()).substr(0, 20);
    // A cleared top bit keeps the number positive within 20 bytes: a first byte of F3 becomes 73.
    // The same key gives the same serial, and a new key a new one.
    digest[0] = static_cast<char>(static_cast<unsigned char>(digest[0]) & 0x7F);
    BnPtr bn(BN_bin2bn(reinterpret_cast<const unsigned char*>(digest.data()), 20, nullptr));
    ASN1_INTEGER* serial = bn ? BN_to_ASN1_INTEGER(bn.get(), nullptr) : nullptr;
    // The certificate takes a copy of the serial, so the local one is freed on both paths; freeing
    // null is harmless.
    if (!serial || X509_set_serialNumber(x.get(), serial) != 1) {
        ASN1_INTEGER_free(serial);
        return std::unexpected(openssl_error("numero di serie non impostato"));
    }
    ASN1_INTEGER_free(serial);
    const auto [nb, na] = validity_days(now, days);
    if (!ASN1_TIME_set(X509_getm_notBefore(x.get()), static_cast<time_t>(nb)) ||
        !ASN1_TIME_set(X509_getm_notAfter(x.get()), static_cast<time_t>(na)))
        return std::unexpected(openssl_error("validita' non impostata"));
    return x;
}

Result<void, std::string> add_conf_ext(X509* x, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
    // OpenSSL parses the value in its configuration-file syntax, where a leading "critical," sets
    // the critical flag.
    ExtPtr ext(X509V3_EXT_nconf_nid(nullptr, &ctx, nid, value));
    // Position -1 appends, so the order of the calls is the order of the extensions in the
    // certificate. The certificate gets a copy and ExtPtr frees the local one.
    if (!ext || X509_add_ext(x, ext.get(), -1) != 1) return std::unexpected(openssl_error("estensione non valida"));
    return {};
}

// Writes one of two extensions: the subject key identifier for that NID and the authority key
// identifier for any other. Both are appended as non-critical.
Result<void, std::string> add_key_id(X509* x, int nid, const std::string& id) {
    if (nid == NID_subject_key_identifier) {
        ASN1_OCTET_STRING* os = ASN1_OCTET_STRING_new();
        if (!os || ASN1_OCTET_STRING_set(os, reinterpret_cast<const unsigned char*>(id.data()),
                                         static_cast<int>(id.size())) != 1 ||
            X509_add1_ext_i2d(x, nid, os, 0, X509V3_ADD_APPEND) != 1) {
            ASN1_OCTET_STRING_free(os);
            return std::unexpected(openssl_error("identificativo della chiave non impostato"));
        }
        ASN1_OCTET_STRING_free(os);
        return {};
    }
    AUTHORITY_KEYID* akid = AUTHORITY_KEYID_new();
    if (!akid) return std::unexpected(openssl_error("identificativo dell'autorita' non impostato"));
    // Only the key identifier is filled in; the optional issuer and serial fields stay unset. From
    // here on the structure owns the octet string, and freeing the structure frees both.
    akid->keyid = ASN1_OCTET_STRING_new();
    const bool ok = akid->keyid &&
                    ASN1_OCTET_STRING_set(akid->keyid, reinterpret_cast<const unsigned char*>(id.data()),
                                          static_cast<int>(id.size())) == 1 &&
                    X509_add1_ext_i2d(x, NID_authority_key_identifier, akid, 0, X509V3_ADD_APPEND) == 1;
    AUTHORITY_KEYID_free(akid);
    if (!ok) return std::unexpected(openssl_error("identificativo dell'autorita' non impostato"));
    return {};
}

Result<void, std::string> add_utf8_entry(X509_NAME* name, int nid, std::string_view value) {
    // The explicit string type makes the entry a UTF8String, where a generic type would let
    // OpenSSL choose a narrower one. The last two arguments append the entry as a name component
    // of its own, so call order is name order.
    if (X509_NAME_add_entry_by_NID(name, nid, V_ASN1_UTF8STRING,
                                   reinterpret_cast<const unsigned char*>(value.data()), static_cast<int>(value.size()),
                                   -1, 0) != 1)
        return std::unexpected(openssl_error("nome non valido"));
    return {};
}

Result<KeyPtr, std::string> new_p256_key() {
    EVP_PKEY* k = EVP_EC_gen("P-256");
    if (!k) return std::unexpected(openssl_error("generazione della chiave fallita"));
    return KeyPtr(k);
}

// Leaves the enclosing function with the error text when a step fails. It evaluates its argument
// once, and the do/while form makes it a single statement, so it can stand after an if without
// braces.
#define VT_TRY(expr)                                              \
    do {                                                          \
        if (auto _r = (expr); !_r) return std::unexpected(_r.error()); \
    } while (0)

}  // namespace

std::int64_t unix_seconds_now() {
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    // A clock set before 1970 gives 0 instead of a negative time.
    return s.count() < 0 ? 0 : s.count();
}

// Whole UTC days: from midnight at the start of yesterday to midnight `days` after the start of
// today. For now = 100000 and days = 30, today is day 1 and the result is 0 and 2678400. The span
// is therefore days + 1 days long, and a client whose clock runs a day behind still finds the
// certificate valid.
std::pair<std::int64_t, std::int64_t> validity_days(std::int64_t now, std::int64_t days) {
    // Integer division rounds towards zero, so negative times are shifted first to round down: -1
    // gives day -1, not day 0.
    const std::int64_t today = (now >= 0 ? now : now - 86399) / 86400;
    return {(today - 1) * 86400, (today + days) * 86400};
}

Text certificate_der(std::string_view pem) {
    auto bio = mem_bio(pem);
    unsigned char* data = nullptr;
    long len = 0;
    char* name = nullptr;
    char* header = nullptr;
    // The first block whose type is CERTIFICATE, decoded, not parsed.
    while (bio) {
        // Each call yields the next PEM block, whatever its type, so a key placed before the
        // certificate is passed over. Running out of blocks counts as a failure, which ends the
        // loop with an error.
        if (PEM_read_bio(bio.get(), &name, &header, &data, &len) != 1) {
            return std::unexpected(fill(kUnreadable, {openssl_error("nessun blocco CERTIFICATE")}));
        }
        // The label must match in full; related labels such as "TRUSTED CERTIFICATE" are skipped.
        const bool match = std::strcmp(name, "CERTIFICATE") == 0;
        std::string out;
        // The bytes are copied before the block's three buffers are released, which happens for
        // matching and skipped blocks alike.
        if (match) out.assign(reinterpret_cast<char*>(data), static_cast<std::size_t>(len));
        OPENSSL_free(name);
        OPENSSL_free(header);
        OPENSSL_free(data);
        name = header = nullptr;
        data = nullptr;
        if (match) {
            ERR_clear_error();
            return out;
        }
    }
    // Reached only when the memory BIO could not be created, since the loop itself leaves by
    // returning.
    return std::unexpected(fill(kUnreadable, {"memoria esaurita"}));
}

std::string certificate_fingerprint(std::string_view der) {
    const std::string md = sha256(reinterpret_cast<const unsigned char*>(der.data()), der.size());
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // 32 digest bytes give 64 hexadecimal digits and 31 colons, 95 characters in all. A byte 0xAB
    // is written as "AB".
    out.reserve(95);
    for (std::size_t i = 0; i < md.size(); ++i) {
        if (i) out.push_back(':');
        const auto b = static_cast<unsigned char>(md[i]);
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 15]);
    }
    return out;
}

Text pem_fingerprint(std::string_view pem) {
    auto der = certificate_der(pem);
    if (!der) return std::unexpected(der.error());
    return certificate_fingerprint(*der);
}

Result<CertificateFacts, std::string> certificate_validity(std::string_view pem) {
    auto x = parse_cert(pem);
    if (!x) return std::unexpected(x.error());
    CertificateFacts f;
    // The raw content of the bit string, in the same form key_pubkey_bits gives for a private key,
    // so that the two can be compared.
    const ASN1_BIT_STRING* bits = X509_get0_pubkey_bitstr(x->get());
    if (bits) f.public_key.assign(reinterpret_cast<const char*>(ASN1_STRING_get0_data(bits)),
                                  static_cast<std::size_t>(ASN1_STRING_length(bits)));
    f.not_before = asn1_seconds(X509_get0_notBefore(x->get()));
    f.not_after = asn1_seconds(X509_get0_notAfter(x->get()));
    auto count = [&](int nid) {
        int n = 0;
        // The search resumes after the previous hit, and -1 starts it at the beginning, so
        // repeated extensions are counted too.
        for (int pos = -1; (pos = X509_get_ext_by_NID(x->get(), nid, pos)) >= 0;) ++n;
        return n;
    };
    // An extension that is absent, repeated or undecodable leaves its flag at the initial value
    // and doesn't fail the whole call.
    if (count(NID_ext_key_usage) == 1) {
        auto* eku = static_cast<EXTENDED_KEY_USAGE*>(X509_get_ext_d2i(x->get(), NID_ext_key_usage, nullptr, nullptr));
        if (eku) {
            for (int i = 0; i < sk_ASN1_OBJECT_num(eku); ++i)
                if (OBJ_obj2nid(sk_ASN1_OBJECT_value(eku, i)) == NID_server_auth) f.has_server_auth = true;
            EXTENDED_KEY_USAGE_free(eku);
        }
    }
    if (count(NID_basic_constraints) == 1) {
        auto* bc = static_cast<BASIC_CONSTRAINTS*>(X509_get_ext_d2i(x->get(), NID_basic_constraints, nullptr, nullptr));
        if (bc) {
            f.is_ca = bc->ca != 0;
            BASIC_CONSTRAINTS_free(bc);
        }
    }
    // Extensions that failed to decode may have left errors in the queue, though the call
    // succeeds.
    ERR_clear_error();
    return f;
}

Text expiry_date_text(std::string_view pem) {
    auto f = certificate_validity(pem);
    if (!f) return std::unexpected(f.error());
    // Rounds down to the UTC day, with the same shift for negative times as validity_days. An end
    // of 2678400 is day 31, so the text is 1970-02-01.
    const auto days = std::chrono::sys_days(std::chrono::days((f->not_after >= 0 ? f->not_after : f->not_after - 86399) / 86400));
    const std::chrono::year_month_day ymd(days);
    // Years outside 0 to 9999 would break the fixed ten-character form, so they are refused.
    if (!ymd.ok() || static_cast<int>(ymd.year()) < 0 || static_cast<int>(ymd.year()) > 9999)
        return std::unexpected(std::string("data fuori scala"));
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()));
    return std::string(buf);
}

bool key_matches_certificate(std::string_view cert_pem, std::string_view key_pem) {
    auto f = certificate_validity(cert_pem);
    if (!f) return false;
    auto k = parse_key(key_pem);
    if (!k) return false;
    const std::string bits = key_pubkey_bits(k->get());
    // Failed extraction gives empty bits; without the first test two empty values would count as a
    // match.
    return !bits.empty() && bits == f->public_key;
}

std::vector<IpAddr> certificate_ip_addresses(const std::vector<IpAddr>& addresses) {
    std::vector<IpAddr> out{IpAddr::v4(127, 0, 0, 1)};
    for (const auto& a : addresses)
        if (std::find(out.begin(), out.end(), a) == out.end()) out.push_back(a);
    return out;
}

// Verifies the certificate as a connecting client would, with the given root as sole trust anchor,
// once for "localhost" and once for each address. Every one must pass. Addresses the certificate
// names beyond these do no harm, so a machine that loses an address keeps its certificate.
bool certificate_covers_addresses(std::string_view cert_pem, std::string_view root_pem,
                                  const std::vector<IpAddr>& addresses, std::int64_t now) {
    auto cert = parse_cert(cert_pem);
    auto root = parse_cert(root_pem);
    if (!cert || !root) return false;
    StorePtr store(X509_STORE_new());
    if (!store || X509_STORE_add_cert(store.get(), root->get()) != 1) {
        ERR_clear_error();
        return false;
    }
    auto verify = [&](const std::optional<IpAddr>& ip) {
        // Each name gets a fresh context, because a context serves one verification and an
        // expected host or address stays set in it.
        StoreCtxPtr ctx(X509_STORE_CTX_new());
        if (!ctx || X509_STORE_CTX_init(ctx.get(), store.get(), cert->get(), nullptr) != 1) return false;
        X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx.get());
        X509_VERIFY_PARAM_set_purpose(param, X509_PURPOSE_SSL_SERVER);
        // Validity is judged at the caller's time, not the system clock, in line with the other
        // checks on stored certificates.
        X509_VERIFY_PARAM_set_time(param, static_cast<time_t>(now));
        if (ip) {
            if (X509_VERIFY_PARAM_set1_ip(param, ip->bytes.data(), ip->v6 ? 16 : 4) != 1) return false;
        } else if (X509_VERIFY_PARAM_set1_host(param, "localhost", 0) != 1) {
            return false;
        }
        const bool ok = X509_verify_cert(ctx.get()) == 1;
        ERR_clear_error();
        return ok;
    };
    if (!verify(std::nullopt)) return false;
    for (const auto& ip : certificate_ip_addresses(addresses))
        if (!verify(ip)) return false;
    return true;
}

Result<CertificatePair, std::string> generate_root_certificate(std::int64_t now) {
    auto key = new_p256_key();
    if (!key) return std::unexpected(key.error());
    auto x = new_certificate(key->get(), now, kRootDays);
    if (!x) return std::unexpected(x.error());
    X509_NAME* name = X509_get_subject_name(x->get());
    VT_TRY(add_utf8_entry(name, NID_commonName, "ventora Studio"));
    VT_TRY(add_utf8_entry(name, NID_organizationName, "ventora"));
    // Issuer equal to subject makes the certificate self-signed; the name must be complete before
    // it is copied here.
    if (X509_set_issuer_name(x->get(), name) != 1) return std::unexpected(openssl_error("emittente non impostato"));
    VT_TRY(add_conf_ext(x->get(), NID_key_usage, "critical,keyCertSign,cRLSign"));
    VT_TRY(add_conf_ext(x->get(), NID_name_constraints,
                        "critical,permitted;IP:10.0.0.0/255.0.0.0,permitted;IP:172.16.0.0/255.240.0.0,"
                        "permitted;IP:192.168.0.0/255.255.0.0,permitted;IP:127.0.0.0/255.0.0.0,"
                        "permitted;DNS:localhost"));
    VT_TRY(add_key_id(x->get(), NID_subject_key_identifier, key_identifier(x->get())));
    // A path length of 0 lets the root sign end certificates but no further authority beneath it.
    VT_TRY(add_conf_ext(x->get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0"));
    // The signature covers all the fields and extensions, so it comes after the last of them.
    // X509_sign returns the signature's size, and 0 means failure.
    if (X509_sign(x->get(), key->get(), EVP_sha256()) <= 0) return std::unexpected(openssl_error("firma fallita"));
    auto cert = pem_of_cert(x->get());
    if (!cert) return std::unexpected(cert.error());
    auto kp = pem_of_key(key->get());
    if (!kp) return std::unexpected(kp.error());
    return CertificatePair{std::move(*cert), std::move(*kp)};
}

// Makes a new key and certificate signed by the root. The root's two halves are taken as belonging
// together; that is tested when a stored root is loaded, not here.
Result<CertificatePair, std::string> generate_server_certificate(const std::vector<IpAddr>& addresses,
                                                                 std::string_view root_cert_pem,
                                                                 std::string_view root_key_pem, std::int64_t now) {
    auto root_key = parse_key(root_key_pem);
    if (!root_key) return std::unexpected(fill("chiave della radice illeggibile: {}", {root_key.error()}));
    auto root = parse_cert(root_cert_pem);
    if (!root) return std::unexpected(fill("radice illeggibile: {}", {root.error()}));
    std::string root_id;
    // The root's own identifier is preferred, so that the link between the two certificates
    // matches what the root states; computing it is the fallback for a root without that
    // extension.
    if (const ASN1_OCTET_STRING* skid = X509_get0_subject_key_id(root->get()))
        root_id.assign(reinterpret_cast<const char*>(ASN1_STRING_get0_data(skid)),
                       static_cast<std::size_t>(ASN1_STRING_length(skid)));
    else
        root_id = key_identifier(root->get());
    ERR_clear_error();

    auto key = new_p256_key();
    if (!key) return std::unexpected(key.error());
    auto x = new_certificate(key->get(), now, kServerDays);
    if (!x) return std::unexpected(x.error());
    VT_TRY(add_utf8_entry(X509_get_subject_name(x->get()), NID_commonName, "ventora Studio - ingressi"));
    if (X509_set_issuer_name(x->get(), X509_get_subject_name(root->get())) != 1)
        return std::unexpected(openssl_error("emittente non impostato"));

    VT_TRY(add_key_id(x->get(), NID_authority_key_identifier, root_id));
    NamesPtr names(GENERAL_NAMES_new());
    // Ownership moves inward: the string passes to the general name, then the name to the list,
    // which NamesPtr frees. Before each handover a failure has to free the pieces by hand.
    auto push = [&](int type, const unsigned char* data, int len) {
        GENERAL_NAME* gn = GENERAL_NAME_new();
        if (!gn) return false;
        if (type == GEN_DNS) {
            ASN1_IA5STRING* s = ASN1_IA5STRING_new();
            if (!s || ASN1_STRING_set(s, data, len) != 1) {
                ASN1_IA5STRING_free(s);
                GENERAL_NAME_free(gn);
                return false;
            }
            GENERAL_NAME_set0_value(gn, GEN_DNS, s);
        } else {
            ASN1_OCTET_STRING* s = ASN1_OCTET_STRING_new();
            if (!s || ASN1_OCTET_STRING_set(s, data, len) != 1) {
                ASN1_OCTET_STRING_free(s);
                GENERAL_NAME_free(gn);
                return false;
            }
            GENERAL_NAME_set0_value(gn, GEN_IPADD, s);
        }
        return sk_GENERAL_NAME_push(names.get(), gn) > 0;
    };
    bool ok = names && push(GEN_DNS, reinterpret_cast<const unsigned char*>("localhost"), 9);
    // Once one push fails, `ok` stops the remaining calls; it also keeps them from running when
    // the list itself wasn't allocated. Addresses go in as raw bytes, 4 for IPv4 and 16 for IPv6.
    for (const auto& ip : certificate_ip_addresses(addresses)) ok = ok && push(GEN_IPADD, ip.bytes.data(), ip.v6 ? 16 : 4);
    if (!ok || X509_add1_ext_i2d(x->get(), NID_subject_alt_name, names.get(), 0, X509V3_ADD_APPEND) != 1)
        return std::unexpected(openssl_error("nomi alternativi non impostati"));
    VT_TRY(add_conf_ext(x->get(), NID_key_usage, "critical,digitalSignature"));
    VT_TRY(add_conf_ext(x->get(), NID_ext_key_usage, "serverAuth"));
    VT_TRY(add_key_id(x->get(), NID_subject_key_identifier, key_identifier(x->get())));
    VT_TRY(add_conf_ext(x->get(), NID_basic_constraints, "critical,CA:FALSE"));
    if (X509_sign(x->get(), root_key->get(), EVP_sha256()) <= 0) return std::unexpected(openssl_error("firma fallita"));
    auto cert = pem_of_cert(x->get());
    if (!cert) return std::unexpected(cert.error());
    auto kp = pem_of_key(key->get());
    if (!kp) return std::unexpected(kp.error());
    return CertificatePair{std::move(*cert), std::move(*kp)};
}

// Stays in the target's folder, so the rename doesn't cross file systems. Only the last extension
// is replaced: "a.pem" gives "a.tmp" and "a.pem.bak" gives "a.pem.tmp".
fs::path temporary_path(const fs::path& path) {
    fs::path tmp = path;
    tmp.replace_extension("tmp");
    return tmp;
}

// Readers of the path see the old content or the new, not a half-written file, because the bytes
// go to a temporary file that is then renamed over the target.
Result<void, std::string> write_file_replacing(const fs::path& path, std::string_view bytes, bool private_file) {
    const fs::path tmp = temporary_path(path);
    ::unlink(tmp.c_str());
    // Exclusive creation guarantees a new file, so the mode given here applies from the first
    // byte; an existing file would keep its old mode. The unlink before it removes what an
    // interrupted run left, which would make this open fail.
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, private_file ? 0600 : 0644);
    if (fd < 0) return std::unexpected(tmp.string() + ": " + sys_error(errno));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Closing may overwrite errno, so it is saved first.
            const int err = errno;
            ::close(fd);
            return std::unexpected(sys_error(err));
        }
        // A write may take fewer bytes than offered; the loop carries on from where it stopped.
        done += static_cast<std::size_t>(n);
    }
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    if (::fsync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        return std::unexpected(sys_error(err));
    }
    ::close(fd);
    if (::rename(tmp.c_str(), path.c_str()) != 0) return std::unexpected(path.string() + ": " + sys_error(errno));
    return {};
}

Result<void, std::string> write_pem_pair(const fs::path& folder, const char* cert_name, const char* key_name,
                                         std::string_view cert_pem, std::string_view key_pem) {
    // Two renames can't be one atomic step. An interruption between them leaves a new key beside
    // the old certificate, which the key match test at the next load detects, so the pair is made
    // again.
    VT_TRY(write_file_replacing(folder / key_name, key_pem, true));
    VT_TRY(write_file_replacing(folder / cert_name, cert_pem, false));
    return {};
}

Result<std::optional<StoredText>, std::string> read_text_if_present(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A missing file is an ordinary result. Other errors are reported, so that a root file
        // that can't be opened isn't mistaken for an absent one and replaced.
        if (errno == ENOENT) return std::optional<StoredText>();
        return std::unexpected(path.string() + ": " + sys_error(errno));
    }
    StoredText t;
    char buf[8192];
    while (true) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            return std::unexpected(path.string() + ": " + sys_error(err));
        }
        if (n == 0) break;
        t.bytes.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    // Tested on the whole content, because a multi-byte character may straddle two reads.
    t.utf8 = valid_utf8(t.bytes);
    return std::optional<StoredText>(std::move(t));
}

// Has three outcomes: an error text when a file can't be read, the pair when it is usable, or the
// old contents of both files so that create_root can back them up.
RootState load_root(const fs::path& folder, std::int64_t now) {
    auto cert = read_text_if_present(folder / kRootCertFile);
    if (!cert) return cert.error();
    auto key = read_text_if_present(folder / kRootKeyFile);
    if (!key) return key.error();
    RootUnusable unusable{*cert, *key};
    if (!*cert || !*key) return unusable;
    const std::string cert_text = (*cert)->text(), key_text = (*key)->text();
    auto facts = certificate_validity(cert_text);
    // A root is expired from the very second of its end time. Both halves must parse and share one
    // public key, and the certificate must be marked as an authority.
    if (!facts || !facts->is_ca || !(now < facts->not_after) || !key_matches_certificate(cert_text, key_text))
        return unusable;
    return RootUsable{{cert_text, key_text}};
}

// Backups are written before anything is replaced, so a failure in generation leaves the previous
// files in place. Each backup overwrites the one before, so one earlier generation is kept.
Result<CertificatePair, std::string> create_root(const fs::path& folder, const std::optional<StoredText>& old_cert,
                                                 const std::optional<StoredText>& old_key, std::int64_t now) {
    // The previous files go to the backups as they were, byte for byte.
    if (old_key) VT_TRY(write_file_replacing(folder / (std::string(kRootKeyFile) + ".bak"), old_key->bytes, true));
    if (old_cert) VT_TRY(write_file_replacing(folder / (std::string(kRootCertFile) + ".bak"), old_cert->bytes, false));
    auto pair = generate_root_certificate(now);
    if (!pair) return std::unexpected(pair.error());
    VT_TRY(write_pem_pair(folder, kRootCertFile, kRootKeyFile, pair->cert_pem, pair->key_pem));
    return pair;
}

namespace {
Result<void, std::string> ensure_folder(const fs::path& folder) {
    std::error_code ec;
    // With an error code this overload doesn't throw, and a folder that already exists is not an
    // error.
    fs::create_directories(folder, ec);
    if (ec) return std::unexpected(sys_error(ec.value()));
    return {};
}
}  // namespace

Result<RootLoaded, std::string> load_or_create_root(const fs::path& folder, std::int64_t now) {
    VT_TRY(ensure_folder(folder));
    RootState st = load_root(folder, now);
    // A read failure stops here without touching the files; only a root found missing or unusable
    // is replaced.
    if (auto* err = std::get_if<std::string>(&st)) return std::unexpected(*err);
    // The flag tells the caller whether the root is new, in which case certificates signed by an
    // earlier root are of no use.
    if (auto* ok = std::get_if<RootUsable>(&st)) return RootLoaded{std::move(ok->pair), false};
    auto& old = std::get<RootUnusable>(st);
    auto pair = create_root(folder, old.cert, old.key, now);
    if (!pair) return std::unexpected(pair.error());
    return RootLoaded{std::move(*pair), true};
}

Result<ServerCertificates, std::string> create_server_certificate(const fs::path& folder,
                                                                  const std::vector<IpAddr>& addresses,
                                                                  const CertificatePair& root, std::int64_t now) {
    auto pair = generate_server_certificate(addresses, root.cert_pem, root.key_pem, now);
    if (!pair) return std::unexpected(pair.error());
    VT_TRY(write_pem_pair(folder, kServerCertFile, kServerKeyFile, pair->cert_pem, pair->key_pem));
    return ServerCertificates{root.cert_pem, std::move(pair->cert_pem), std::move(pair->key_pem)};
}

Result<ServerCertificates, std::string> load_or_create_server_certificate(const fs::path& folder,
                                                                           const std::vector<IpAddr>& addresses,
                                                                           std::int64_t now) {
    auto root = load_or_create_root(folder, now);
    if (!root) return std::unexpected(root.error());
    // A root made just now can't have signed the stored server certificate, so reading it is
    // skipped.
    if (!root->created) {
        auto cert = read_text_if_present(folder / kServerCertFile);
        auto key = read_text_if_present(folder / kServerKeyFile);
        // Unlike for the root, a failed read here just leads to a new certificate, since replacing
        // this pair doesn't disturb clients that trust the root.
        if (cert && key && *cert && *key) {
            const std::string c = (*cert)->text(), k = (*key)->text();
            auto f = certificate_validity(c);
            // Reuse needs every test to hold: the server purpose, enough time left before expiry,
            // a total span within the limit, a matching key, and a chain to the current root that
            // covers today's addresses. The full verification, the costliest test, runs last.
            if (f && f->has_server_auth && f->not_after > now + kRenewBeforeSeconds &&
                f->not_after - f->not_before <= kMaxServerSpanSeconds && key_matches_certificate(c, k) &&
                certificate_covers_addresses(c, root->pair.cert_pem, addresses, now))
                return ServerCertificates{root->pair.cert_pem, c, k};
        }
    }
    return create_server_certificate(folder, addresses, root->pair, now);
}

// Issues a new server pair even if the stored one is good, but keeps a usable root, so clients
// that already trust it need no change.
Result<ServerCertificates, std::string> regenerate_server_certificate(const fs::path& folder,
                                                                       const std::vector<IpAddr>& addresses,
                                                                       std::int64_t now) {
    auto root = load_or_create_root(folder, now);
    if (!root) return std::unexpected(root.error());
    return create_server_certificate(folder, addresses, root->pair, now);
}

Result<ServerCertificates, std::string> regenerate_root(const fs::path& folder, const std::vector<IpAddr>& addresses,
                                                        std::int64_t now) {
    VT_TRY(ensure_folder(folder));
    // Reads the files directly instead of through load_root, because here even a usable root is to
    // be backed up and replaced.
    auto cert = read_text_if_present(folder / kRootCertFile);
    if (!cert) return std::unexpected(cert.error());
    auto key = read_text_if_present(folder / kRootKeyFile);
    if (!key) return std::unexpected(key.error());
    auto pair = create_root(folder, *cert, *key, now);
    if (!pair) return std::unexpected(pair.error());
    // The server certificate has to follow at once, as the stored one was signed by the root just
    // replaced.
    return create_server_certificate(folder, addresses, *pair, now);
}

// Looks without creating or changing files: a root that is missing, expired or mismatched gives
// none, and a read failure gives the error.
Result<std::optional<std::string>, std::string> usable_root_certificate(const fs::path& folder, std::int64_t now) {
    RootState st = load_root(folder, now);
    if (auto* err = std::get_if<std::string>(&st)) return std::unexpected(*err);
    if (auto* ok = std::get_if<RootUsable>(&st)) return std::optional<std::string>(ok->pair.cert_pem);
    return std::optional<std::string>();
}

}  // namespace vt::ingressi
