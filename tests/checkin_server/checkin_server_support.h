// Shared pieces of the check-in server tests: a server started on loopback
// addresses through the injected parts (a temporary data folder, a clock that
// can be moved on), and a small TLS client that binds its own 127.0.0.x
// source address. Every address here is in 127.0.0.0/8; `loopback` refuses
// any other.
#pragma once

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <atomic>
#include <csignal>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "checkin_server/startup.h"
#include "checkin_server/certificate.h"
#include "support/store_support.h"

namespace vt::test::ingressi {

using namespace vt::ingressi;
using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

// The test clients write to sockets that the server may have closed
// (refused peers); a write there must fail, not end the test program.
inline const bool kClientsIgnoreSigpipe = (std::signal(SIGPIPE, SIG_IGN), true);

// The address as a value, refused unless it is in 127.0.0.0/8.
inline IpAddr loopback(const std::string& text) {
    auto ip = parse_ip(text);
    if (!ip || ip->v6 || ip->bytes[0] != 127) {
        ADD_FAILURE() << "not a loopback address: " << text;
        std::abort();
    }
    return *ip;
}

// 127.a.b.c for a running number (1 .. 16 million).
inline std::string loopback_n(std::uint32_t n, std::uint8_t a = 20) {
    return "127." + std::to_string(a) + "." + std::to_string((n >> 8) & 0xFF) + "." + std::to_string(n & 0xFF);
}

// The system clock moved on by an offset the test sets.
struct MovableClock {
    std::shared_ptr<std::atomic<std::int64_t>> offset = std::make_shared<std::atomic<std::int64_t>>(0);
    std::shared_ptr<const Clock> clock() const {
        auto real = system_clock();
        Clock c;
        c.unix_now = [real, off = offset] { return static_cast<std::uint64_t>(real.unix_now() + off->load()); };
        c.local_now = real.local_now;
        return std::make_shared<const Clock>(c);
    }
    void advance(std::int64_t seconds) const { offset->fetch_add(seconds); }
};

// Threads named "ingressi-conn" in this process, all threads, open descriptors.
inline int count_threads(const char* name = nullptr) {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
        if (!name) {
            ++n;
            continue;
        }
        std::ifstream in(e.path() / "comm");
        std::string comm;
        std::getline(in, comm);
        if (comm == name) ++n;
    }
    return n;
}
inline int count_fds() {
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n - 1;  // the iterator's own
}

// Waits until `done` holds or `limit` passes; true when it held.
template <class F>
bool wait_until(F done, std::chrono::milliseconds limit) {
    const auto end = Steady::now() + limit;
    while (Steady::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return done();
}

// A server on loopback addresses, started and stopped by the test.
class TestServer {
public:
    explicit TestServer(std::vector<std::string> addresses = {"127.0.0.1"}) { ambiente.addresses = [addresses] { return addresses; }; configure(); }

    Ambiente ambiente;
    MovableClock clock;
    TempDir dir;
    std::unique_ptr<Stato> stato;

    void configure() {
        ambiente.clock = clock.clock();
        // Idle connection threads end soon, so that each test ends quickly.
        ambiente.deadlines.thread_idle = 100ms;
        ambiente.data_dir = [d = dir.path()]() -> Result<std::filesystem::path, std::string> { return d / "dati"; };
        ambiente.database = [](const AppHandle&, const ConnJob&) -> Result<void, std::string> {
            return std::unexpected(std::string("database non registrato"));
        };
        ambiente.shared_database = {};  // signed requests go through `database` too
    }

    Result<void, std::string> start(std::uint16_t port = 0) {
        stato = std::make_unique<Stato>(ambiente);
        std::lock_guard lk(stato->server_mu);
        return restart_server(*stato, port, AppHandle{});
    }
    void stop() {
        if (stato) stop_server(*stato);
    }
    ~TestServer() {
        stop();
        // Connections run on detached threads; let them end before the
        // process or the next test goes on.
        wait_until([] { return count_threads(kConnectionThreadName) == 0; }, 20s);
    }

    ServerIngressi& server() { return *stato->server; }
    SocketAddr address(std::size_t i = 0) { return stato->server->addresses.at(i); }
    ContestoIngressi& context() { return *stato->server->context; }
    std::string root_pem() {
        std::ifstream in(dir.path() / "dati" / kRootCertFile, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

// A TCP connection from `source` (127/8) to `to`; -1 on failure.
inline int tcp_connect(const std::string& source, const SocketAddr& to, int rcvbuf = 0) {
    const IpAddr src = loopback(source);
    if (to.ip.bytes[0] != 127 || to.ip.v6) std::abort();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (rcvbuf > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    std::memcpy(&a.sin_addr, src.bytes.data(), 4);
    sockaddr_in b{};
    b.sin_family = AF_INET;
    b.sin_port = htons(to.port);
    std::memcpy(&b.sin_addr, to.ip.bytes.data(), 4);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&b), sizeof b) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// True when the peer closes within `limit` without sending a byte.
inline bool closed_without_bytes(int fd, std::chrono::milliseconds limit) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0) return false;
    char c;
    const ssize_t n = ::recv(fd, &c, 1, 0);
    return n == 0 || (n < 0 && errno == ECONNRESET);
}

// Reads until the peer closes or `limit` passes; the bytes read.
inline std::string read_until_closed(int fd, std::chrono::milliseconds limit) {
    std::string out;
    const auto end = Steady::now() + limit;
    char buf[16384];
    while (Steady::now() < end) {
        pollfd p{fd, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Steady::now()).count();
        if (::poll(&p, 1, static_cast<int>(std::max<long>(left, 1))) <= 0) break;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

struct Answer {
    bool handshake = false;  // TLS handshake completed
    int status = 0;          // 0: no response
    std::string head;
    std::string body;
    std::string header(const std::string& name) const {
        const std::string key = "\r\n" + name + ": ";
        const auto p = head.find(key);
        if (p == std::string::npos) return {};
        const auto e = head.find("\r\n", p + key.size());
        return head.substr(p + key.size(), e - p - key.size());
    }
};

// A TLS client connection over a connected socket; the root, when given,
// is the one trust anchor and the peer name is checked against `host`.
class TlsConn {
public:
    TlsConn(int fd, const std::string& root_pem = {}, const std::string& host = {}) : fd_(fd) {
        ctx_ = SSL_CTX_new(TLS_client_method());
        SSL_CTX_set_session_cache_mode(ctx_, SSL_SESS_CACHE_OFF);
        SSL_CTX_set_options(ctx_, SSL_OP_NO_TICKET);
        if (!root_pem.empty()) {
            BIO* b = BIO_new_mem_buf(root_pem.data(), static_cast<int>(root_pem.size()));
            X509* x = PEM_read_bio_X509(b, nullptr, nullptr, nullptr);
            BIO_free(b);
            X509_STORE_add_cert(SSL_CTX_get_cert_store(ctx_), x);
            X509_free(x);
            SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, nullptr);
        }
        ssl_ = SSL_new(ctx_);
        SSL_set_fd(ssl_, fd_);
        if (!host.empty()) {
            if (auto ip = parse_ip(host))
                X509_VERIFY_PARAM_set1_ip(SSL_get0_param(ssl_), ip->bytes.data(), 4);
            else
                SSL_set1_host(ssl_, host.c_str());
        }
    }
    ~TlsConn() {
        SSL_free(ssl_);
        SSL_CTX_free(ctx_);
        if (fd_ >= 0) ::close(fd_);
        ERR_clear_error();
    }
    bool handshake() { return SSL_connect(ssl_) == 1; }
    long verify_result() { return SSL_get_verify_result(ssl_); }
    bool send(std::string_view bytes) {
        return bytes.empty() || SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size())) > 0;
    }
    // Reads the whole response (until close or `limit`).
    Answer read_answer(std::chrono::milliseconds limit = 15s) {
        Answer a;
        a.handshake = true;
        std::string all;
        timeval tv{static_cast<time_t>(limit.count() / 1000), static_cast<suseconds_t>((limit.count() % 1000) * 1000)};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        char buf[16384];
        while (true) {
            const int n = SSL_read(ssl_, buf, sizeof buf);
            if (n <= 0) break;
            all.append(buf, static_cast<std::size_t>(n));
        }
        ERR_clear_error();
        const auto end = all.find("\r\n\r\n");
        if (end == std::string::npos) return a;
        a.head = all.substr(0, end + 2);
        a.body = all.substr(end + 4);
        if (a.head.size() > 12) a.status = std::atoi(a.head.substr(9, 3).c_str());
        return a;
    }
    int fd() const { return fd_; }
    SSL* ssl() { return ssl_; }

private:
    int fd_;
    SSL_CTX* ctx_ = nullptr;
    SSL* ssl_ = nullptr;
};

// One whole exchange: connect from `source`, handshake, send, read.
inline Answer exchange(const SocketAddr& to, const std::string& source, std::string_view bytes,
                       const std::string& root_pem = {}) {
    const int fd = tcp_connect(source, to);
    if (fd < 0) return {};
    TlsConn c(fd, root_pem, root_pem.empty() ? std::string() : to_text(to.ip));
    if (!c.handshake()) return {};
    if (!c.send(bytes)) return {};
    return c.read_answer();
}

inline std::string get(const std::string& target) { return "GET " + target + " HTTP/1.1\r\nHost: tablet\r\n\r\n"; }

}  // namespace vt::test::ingressi
