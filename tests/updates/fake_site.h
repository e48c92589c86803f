// Test helpers for the updater: a certificate authority made on the spot, a
// small HTTPS site on 127.0.0.1 that serves fixed answers, and a minisign
// signer with a fresh Ed25519 key.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "updates/minisign.h"

namespace vt::test {

// ---- certificates -----------------------------------------------------------

struct Pki {
    std::string ca_pem;    // what the client is told to trust
    std::string cert_pem;  // the server's, for 127.0.0.1, signed by the authority
    std::string key_pem;
};

namespace detail {

inline EVP_PKEY* new_ec_key() { return EVP_EC_gen("P-256"); }

// The bytes belong to the BIO, so they are copied into the string before BIO_free.
inline std::string pem_of(X509* x) {
    BIO* b = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(b, x);
    char* p = nullptr;
    long n = BIO_get_mem_data(b, &p);
    std::string s(p, static_cast<std::size_t>(n));
    BIO_free(b);
    return s;
}

inline std::string pem_of(EVP_PKEY* k) {
    BIO* b = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(b, k, nullptr, nullptr, 0, nullptr, nullptr);
    char* p = nullptr;
    long n = BIO_get_mem_data(b, &p);
    std::string s(p, static_cast<std::size_t>(n));
    BIO_free(b);
    return s;
}

// The context names both certificates because the values "hash" and "keyid" are computed from
// their keys. The subject's public key must therefore be set before this is called.
inline void add_ext(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) throw std::runtime_error("extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// Makes a certificate for `key`. With a null issuer it is self-signed: its own name is used as
// issuer and its own key signs it. The caller frees the result.
inline X509* make_cert(EVP_PKEY* key, const char* cn, X509* issuer, EVP_PKEY* issuer_key, long serial, bool ca) {
    X509* x = X509_new();
    // X.509 numbers its versions from zero, so 2 means version 3, the one that may carry
    // extensions.
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), serial);
    // The validity starts an hour back, so a certificate made this second is already valid, and
    // ends 24 hours from now.
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 3600L * 24);
    X509_set_pubkey(x, key);
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
    X509_set_issuer_name(x, issuer ? X509_get_subject_name(issuer) : name);
    X509* iss = issuer ? issuer : x;
    if (ca) {
        add_ext(x, iss, NID_basic_constraints, "critical,CA:TRUE");
        add_ext(x, iss, NID_key_usage, "critical,keyCertSign,cRLSign");
        // The authority needs this identifier before a leaf is made, since the leaf's "keyid" is
        // copied from it.
        add_ext(x, iss, NID_subject_key_identifier, "hash");
    } else {
        add_ext(x, iss, NID_basic_constraints, "critical,CA:FALSE");
        add_ext(x, iss, NID_key_usage, "critical,digitalSignature");
        add_ext(x, iss, NID_ext_key_usage, "serverAuth");
        // Clients connect to base(), which holds the numeric address, and host checks compare that
        // with an IP entry, not with a DNS name.
        add_ext(x, iss, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
        add_ext(x, iss, NID_authority_key_identifier, "keyid");
    }
    // Signing comes last because the signature covers the fields and extensions set above.
    X509_sign(x, issuer_key ? issuer_key : key, EVP_sha256());
    return x;
}

}  // namespace detail

// Makes a new authority and one server certificate under it. The authority's key is freed here and
// not returned, so nothing more can be signed with it, and a client that trusts one Pki refuses a
// site that uses another.
inline Pki make_pki() {
    EVP_PKEY* ca_key = detail::new_ec_key();
    EVP_PKEY* leaf_key = detail::new_ec_key();
    X509* ca = detail::make_cert(ca_key, "vt test authority", nullptr, nullptr, 1, true);
    X509* leaf = detail::make_cert(leaf_key, "127.0.0.1", ca, ca_key, 2, false);
    Pki p{detail::pem_of(ca), detail::pem_of(leaf), detail::pem_of(leaf_key)};
    X509_free(leaf);
    X509_free(ca);
    EVP_PKEY_free(leaf_key);
    EVP_PKEY_free(ca_key);
    return p;
}

// ---- the site -----------------------------------------------------------------

struct Route {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    bool content_length = true;                // false: the body ends with the connection
    // The body is still sent at its real size. With a body of 10 bytes and 20 announced, the
    // client sees the connection end 10 bytes short.
    std::optional<std::uint64_t> announced;    // Content-Length to send in place of the body's size
    std::chrono::milliseconds delay{0};        // before the answer is sent
    // Must be above zero, as it is the step of the loop that sends the body.
    std::size_t chunk = 16 * 1024;             // bytes per write
    // After this many body bytes the site sends nothing more until
    // release_stalls() (then it closes the connection) or its end.
    std::optional<std::size_t> stall_after;
};

// One thread accepts connections and each connection gets a thread of its own running serve(). mu_
// guards the flag, the counters, the routes, the request list and conns_. cv_ is shared by three
// kinds of waiter (a delayed answer, a stalled answer and wait_stalls), so it is signalled with
// notify_all and each waiter checks its own condition.
class FakeSite {
public:
    explicit FakeSite(const Pki& pki) {
        ctx_ = SSL_CTX_new(TLS_server_method());
        BIO* cb = BIO_new_mem_buf(pki.cert_pem.data(), static_cast<int>(pki.cert_pem.size()));
        X509* cert = PEM_read_bio_X509(cb, nullptr, nullptr, nullptr);
        BIO_free(cb);
        BIO* kb = BIO_new_mem_buf(pki.key_pem.data(), static_cast<int>(pki.key_pem.size()));
        EVP_PKEY* key = PEM_read_bio_PrivateKey(kb, nullptr, nullptr, nullptr);
        BIO_free(kb);
        if (!cert || !key || SSL_CTX_use_certificate(ctx_, cert) != 1 || SSL_CTX_use_PrivateKey(ctx_, key) != 1)
            throw std::runtime_error("server certificate");
        // The context holds its own references to the certificate and the key, so the local ones
        // can go.
        X509_free(cert);
        EVP_PKEY_free(key);

        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system pick a free port, which getsockname reads back below, so several
        // sites can run side by side.
        a.sin_port = 0;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 16) != 0)
            throw std::runtime_error("listen");
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        // Started last, since the loop uses fd_ and its connections use ctx_.
        accept_thread_ = std::thread([this] { accept_loop(); });
    }

    // The order matters. stopping_ is set before the wake-up, so delayed and stalled answers see
    // it and leave. The shutdown makes the blocked accept4 return, and the socket is closed after
    // the join so that the loop cannot use a descriptor number already given to something else.
    ~FakeSite() {
        {
            std::lock_guard lk(mu_);
            stopping_ = true;
        }
        cv_.notify_all();
        ::shutdown(fd_, SHUT_RDWR);
        accept_thread_.join();
        ::close(fd_);
        // The accept thread has ended, so conns_ grows no more. The threads are joined without the
        // lock because serve() may still need mu_ to finish.
        std::vector<std::thread> conns;
        {
            std::lock_guard lk(mu_);
            conns.swap(conns_);
        }
        for (auto& t : conns) t.join();
        SSL_CTX_free(ctx_);
    }

    FakeSite(const FakeSite&) = delete;
    FakeSite& operator=(const FakeSite&) = delete;

    std::string base() const { return "https://127.0.0.1:" + std::to_string(port_); }
    std::string url(const std::string& path) const { return base() + path; }

    // Replaces the whole Route instead of changing it, so an answer under way keeps the one it
    // started with. The path is compared exactly with the request's target, query included.
    void set(const std::string& path, Route r) {
        std::lock_guard lk(mu_);
        routes_[path] = std::make_shared<const Route>(std::move(r));
    }

    // Ends every answer that is stalled now: its connection closes.
    void release_stalls() {
        {
            std::lock_guard lk(mu_);
            // A count and not a flag: each stalled answer waits for a change from the value it
            // saw, so an earlier release does not let a later stall through.
            ++releases_;
        }
        cv_.notify_all();
    }

    // Waits until `n` answers have reached their stall point; false when
    // that did not happen within `max`.
    bool wait_stalls(int n, std::chrono::milliseconds max = std::chrono::seconds(30)) {
        // stalls_ is a running total that releases do not lower. After two stalls already
        // released, waiting for one more takes n = 3.
        std::unique_lock lk(mu_);
        return cv_.wait_for(lk, max, [&] { return stalls_ >= n; });
    }

    // Paths requested so far, in order.
    std::vector<std::string> requests() const {
        // serve() records a path before the delay and the answer, so a request can show up here
        // while its client is still waiting. Paths without a route are listed too.
        std::lock_guard lk(mu_);
        return requested_;
    }

private:
    void accept_loop() {
        for (;;) {
            int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) {
                std::lock_guard lk(mu_);
                if (stopping_) return;
                if (errno == EINTR || errno == ECONNABORTED) continue;
                return;
            }
            std::lock_guard lk(mu_);
            // A connection can be accepted after stopping_ is set and before the shutdown. It is
            // closed here, so no thread is added once the destructor has begun.
            if (stopping_) {
                ::close(c);
                return;
            }
            conns_.emplace_back([this, c] { serve(c); });
        }
    }

    // Sends the `n` bytes in as many writes as it takes. False means that the connection failed,
    // and serve() then sends no more.
    static bool write_all(SSL* ssl, const char* p, std::size_t n) {
        while (n > 0) {
            int w = SSL_write(ssl, p, static_cast<int>(n));
            if (w <= 0) return false;
            p += w;
            n -= static_cast<std::size_t>(w);
        }
        return true;
    }

    // Handles one request on one connection: handshake, request header, route, delay, answer. It
    // owns `c` and closes it on each way out, also when the handshake fails.
    void serve(int c) {
        SSL* ssl = SSL_new(ctx_);
        SSL_set_fd(ssl, c);
        if (SSL_accept(ssl) == 1) {
            std::string req;
            char buf[4096];
            // Reads up to the blank line that ends the header, or stops once 64 KiB have come in.
            // A request body is not waited for.
            while (req.find("\r\n\r\n") == std::string::npos && req.size() < 65536) {
                int n = SSL_read(ssl, buf, sizeof buf);
                if (n <= 0) break;
                req.append(buf, static_cast<std::size_t>(n));
            }
            std::string path;
            // For "GET /1/latest.json HTTP/1.1" the spaces are at 3 and 18, so the path is the 14
            // characters from 4. Without a space it stays empty.
            if (auto sp = req.find(' '); sp != std::string::npos) {
                auto sp2 = req.find(' ', sp + 1);
                path = req.substr(sp + 1, sp2 == std::string::npos ? std::string::npos : sp2 - sp - 1);
            }
            std::shared_ptr<const Route> r;
            {
                std::lock_guard lk(mu_);
                requested_.push_back(path);
                // The shared pointer keeps the Route alive after the lock is released, even if
                // set() replaces it.
                if (auto it = routes_.find(path); it != routes_.end()) r = it->second;
            }
            if (!r) r = std::make_shared<const Route>(Route{404, "not found"});
            bool go = true;
            if (r->delay.count() > 0) {
                std::unique_lock lk(mu_);
                // wait_for gives the condition's value: false when the delay has run out, so the
                // answer is sent, and true when the site is stopping, so it is dropped.
                go = !cv_.wait_for(lk, r->delay, [this] { return stopping_; });
            }
            if (go) {
                std::string head = "HTTP/1.1 " + std::to_string(r->status) + " X\r\nConnection: close\r\n";
                for (const auto& [k, v] : r->headers) head += k + ": " + v + "\r\n";
                // HTTP gives 204 and 304 answers no body, so no length is announced for them.
                if (r->content_length && r->status != 204 && r->status != 304)
                    head += "Content-Length: " + std::to_string(r->announced.value_or(r->body.size())) + "\r\n";
                head += "\r\n";
                bool ok = write_all(ssl, head.data(), head.size());
                // With a body of 100000 bytes, stall_after 40000 and the default chunk, the writes
                // are 16384, 16384 and 7232 bytes, then the answer stalls. A stall_after at or
                // beyond the body's size has no effect.
                const std::size_t end = std::min(r->body.size(), r->stall_after.value_or(r->body.size()));
                for (std::size_t at = 0; ok && at < end; at += r->chunk)
                    ok = write_all(ssl, r->body.data() + at, std::min(r->chunk, end - at));
                if (ok && end < r->body.size()) {
                    std::unique_lock lk(mu_);
                    ++stalls_;
                    // Read under the same lock that raises stalls_, so a test that calls
                    // release_stalls() right after wait_stalls() is not missed.
                    const int seen = releases_;
                    cv_.notify_all();
                    cv_.wait(lk, [&] { return stopping_ || releases_ != seen; });
                } else if (ok) {
                    // Sends TLS's closing notice, which marks the body's end as intended. A
                    // stalled answer skips it, so its client sees a cut connection.
                    SSL_shutdown(ssl);
                }
            }
        }
        // SSL_free does not close a descriptor given with SSL_set_fd, hence the separate close.
        SSL_free(ssl);
        ::close(c);
    }

    SSL_CTX* ctx_ = nullptr;
    int fd_ = -1;
    int port_ = 0;
    std::thread accept_thread_;
    mutable std::mutex mu_;
    std::condition_variable cv_;
    bool stopping_ = false;
    std::vector<std::thread> conns_;
    std::map<std::string, std::shared_ptr<const Route>> routes_;
    std::vector<std::string> requested_;
    int releases_ = 0;
    int stalls_ = 0;
};

// ---- minisign -----------------------------------------------------------------

// How a signature is to be spoiled.
enum class Spoil { None, KeyId, TrustedComment, GlobalSignature };

// Signs as minisign does, with a key pair and key id made anew for each object, so a second Signer
// serves as a wrong key.
class Signer {
public:
    Signer() {
        key_ = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
        if (!key_) throw std::runtime_error("ed25519 key");
        // In: the room in pk_; out: the bytes written. A raw Ed25519 public key fills the 32
        // exactly.
        std::size_t len = pk_.size();
        EVP_PKEY_get_raw_public_key(key_, pk_.data(), &len);
        // The id is random and not derived from the key; it just has to be the same in the public
        // key and the signature.
        RAND_bytes(key_id_.data(), static_cast<int>(key_id_.size()));
    }
    ~Signer() { EVP_PKEY_free(key_); }
    Signer(const Signer&) = delete;
    Signer& operator=(const Signer&) = delete;

    const aggiornamenti::KeyId& key_id() const { return key_id_; }

    // The configured form: base64 of the two-line public-key file.
    std::string pubkey_config() const { return aggiornamenti::base64_encode(pubkey_file()); }

    std::string pubkey_file() const {
        // The decoded line is the tag, the key id and the raw key joined without separators, so
        // their order is the format.
        std::string raw = "Ed";
        raw.append(reinterpret_cast<const char*>(key_id_.data()), key_id_.size());
        raw.append(reinterpret_cast<const char*>(pk_.data()), pk_.size());
        return "untrusted comment: minisign public key " + aggiornamenti::key_id_text(key_id_) + "\n" +
               aggiornamenti::base64_encode(raw) + "\n";
    }

    // The manifest's form: base64 of the four-line signature file.
    std::string sign(const std::string& data, bool prehashed, Spoil spoil = Spoil::None,
                     const std::string& trusted = "timestamp:1700000000\tfile:ventora-studio") const {
        std::string message = data;
        // In this form the signature is over the 64-byte BLAKE2b-512 digest instead of the data,
        // and the tag "ED" below tells the verifier so.
        if (prehashed) {
            std::array<unsigned char, 64> d{};
            EVP_Digest(data.data(), data.size(), d.data(), nullptr, EVP_blake2b512(), nullptr);
            message.assign(reinterpret_cast<const char*>(d.data()), d.size());
        }
        std::string sig = raw_sign(message);
        // The global signature covers the first signature and the trusted comment, but neither the
        // tag nor the key id.
        std::string global = raw_sign(sig + trusted);
        aggiornamenti::KeyId id = key_id_;
        // Each spoiling comes after the signing and touches one part. Here both signatures stay
        // valid and just the id differs by a bit; a changed trusted comment or global signature
        // leaves the signature over the data good.
        if (spoil == Spoil::KeyId) id[0] ^= 0x01;
        std::string tc = spoil == Spoil::TrustedComment ? trusted + " (changed)" : trusted;
        if (spoil == Spoil::GlobalSignature) global[5] ^= 0x20;
        std::string line = prehashed ? "ED" : "Ed";
        line.append(reinterpret_cast<const char*>(id.data()), id.size());
        line += sig;
        std::string file = "untrusted comment: signature from minisign secret key\n" + aggiornamenti::base64_encode(line) +
                           "\ntrusted comment: " + tc + "\n" + aggiornamenti::base64_encode(global) + "\n";
        return aggiornamenti::base64_encode(file);
    }

private:
    std::string raw_sign(const std::string& msg) const {
        // Ed25519 does its own hashing, so no digest is named and the message goes in with a
        // single call. A signature is 64 bytes.
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        std::string out(64, '\0');
        std::size_t len = out.size();
        EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key_);
        EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(out.data()), &len,
                       reinterpret_cast<const unsigned char*>(msg.data()), msg.size());
        EVP_MD_CTX_free(ctx);
        return out;
    }

    EVP_PKEY* key_ = nullptr;
    std::array<std::uint8_t, 32> pk_{};
    aggiornamenti::KeyId key_id_{};
};

}  // namespace vt::test
