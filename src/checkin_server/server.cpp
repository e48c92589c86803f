// The TLS configuration, the all-or-nothing binding of the listeners, the
// accept loops with their caps and the connection threads.
#include "checkin_server/server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "common/text.h"
#include "checkin_server/http.h"

namespace vt::ingressi {

// Accepts TLS connections on LAN addresses and runs each on a pooled thread. Startup checks the
// addresses and builds the TLS configuration before it opens sockets, then gives each listener its
// own accept loop. A loop drops blocked, non-LAN and over-cap peers, takes a place in the shared
// counts, and hands a job owning the socket and that place to the thread pool. Shared pointers
// keep the context, TLS configuration and counts alive for jobs that outlast the server object.
// Stopping sets one shared flag and joins the accept loops, not the connection threads.
bool ConnectionCounts::admit(const IpAddr& peer) {
    std::lock_guard lk(mu);
    auto [it, inserted] = per_address.try_emplace(peer, 0);
    if (total >= kMaxConnections) {
        // The lookup above may just have created this peer's entry with 0; erasing it keeps
        // refused peers from piling up in the map.
        if (it->second == 0) per_address.erase(it);
        return false;
    }
    // A fifth connection from one peer is refused even when the total is only 4. A freshly created
    // entry holds 0 and cannot stop here, so no empty entry is left behind.
    if (it->second >= kMaxPerPeer) return false;
    it->second += 1;
    total += 1;
    return true;
}

void ConnectionCounts::release(const IpAddr& peer) {
    std::lock_guard lk(mu);
    if (total > 0) total -= 1;
    auto it = per_address.find(peer);
    if (it != per_address.end()) {
        // The last connection of a peer removes its entry, so the map never outgrows the number of
        // open connections.
        if (it->second <= 1)
            per_address.erase(it);
        else
            it->second -= 1;
    }
}

std::size_t ConnectionCounts::open() {
    std::lock_guard lk(mu);
    return total;
}

std::size_t ConnectionCounts::open_from(const IpAddr& peer) {
    std::lock_guard lk(mu);
    auto it = per_address.find(peer);
    return it == per_address.end() ? 0 : it->second;
}

ConnectionPermit::ConnectionPermit(std::shared_ptr<ConnectionCounts> counts, IpAddr peer)
    : counts_(std::move(counts)), peer_(peer) {}

// Moving empties the source's pointer, so the source's destructor gives nothing back and the place
// is counted once.
ConnectionPermit::ConnectionPermit(ConnectionPermit&& o) noexcept : counts_(std::move(o.counts_)), peer_(o.peer_) {}

ConnectionPermit::~ConnectionPermit() { release(); }

// Dropping the pointer makes a second call do nothing; the destructor can therefore follow an
// explicit release without lowering the counts twice.
void ConnectionPermit::release() {
    if (counts_) {
        counts_->release(peer_);
        counts_.reset();
    }
}

ConnectionThreads::ConnectionThreads(ThreadStarter start, std::chrono::milliseconds idle)
    : start_(std::move(start)), idle_(idle) {}

bool ConnectionThreads::run(std::function<void()> job) {
    {
        std::lock_guard lk(mu_);
        // A queued job is already promised to one waiting thread, so only the surplus counts. With
        // 2 waiting and 1 queued the job joins the queue; with 2 and 2 it needs a new thread, or
        // it would sit behind a connection of unknown length.
        if (waiting_ > jobs_.size()) {
            jobs_.push_back(std::move(job));
            cv_.notify_one();
            return true;
        }
    }
    // The thread's own reference keeps the mutex, queue and condition alive until it ends, even if
    // the server is destroyed first. This needs the object to be held by a shared_ptr.
    auto self = shared_from_this();
    return start_(kConnectionThreadName, [self, job = std::move(job)]() mutable { self->serve(std::move(job)); });
}

std::size_t ConnectionThreads::waiting() {
    std::lock_guard lk(mu_);
    return waiting_;
}

void ConnectionThreads::serve(std::function<void()> job) {
    while (job) {
        job();
        // Destroys what the finished job captured before the wait, so an idle thread does not hold
        // on to a connection's context or TLS configuration.
        job = nullptr;
        std::unique_lock lk(mu_);
        ++waiting_;
        // The predicate is checked under the lock, also at the time-out, so a job queued at the
        // last moment is still taken. The waiting count and the queue then shrink together, which
        // keeps queued jobs from outnumbering waiting threads. With no job, the loop ends and so
        // does the thread.
        cv_.wait_for(lk, idle_, [&] { return !jobs_.empty(); });
        --waiting_;
        if (!jobs_.empty()) {
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
    }
}

namespace {

// Takes the newest error of this thread's OpenSSL queue, then empties the queue so that a later
// failure cannot report an old reason. The fallback serves when there is no error or no text for
// it.
std::string ssl_error_text(std::string_view fallback) {
    const unsigned long e = ERR_peek_last_error();
    std::string out;
    if (e) {
        const char* r = ERR_reason_error_string(e);
        if (r) out = r;
    }
    ERR_clear_error();
    return out.empty() ? std::string(fallback) : out;
}

// The caller owns the returned certificate and must free it with X509_free.
Result<X509*, std::string> cert_of(const std::string& pem) {
    auto der = certificate_der(pem);
    if (!der) return std::unexpected(der.error());
    const auto* p = reinterpret_cast<const unsigned char*>(der->data());
    X509* x = d2i_X509(nullptr, &p, static_cast<long>(der->size()));
    if (!x) return std::unexpected(ssl_error_text("certificato non valido"));
    return x;
}

// The socket of a connection until it is handed on; closed if never.
struct OwnedSocket {
    int fd = -1;
    explicit OwnedSocket(int f) : fd(f) {}
    OwnedSocket(const OwnedSocket&) = delete;
    ~OwnedSocket() {
        if (fd >= 0) ::close(fd);
    }
    // After this the destructor closes nothing; the caller owns the descriptor.
    int take() {
        const int f = fd;
        fd = -1;
        return f;
    }
};

struct AcceptArgs {
    int listener;
    std::shared_ptr<ContestoIngressi> context;
    TlsConfig tls;
    std::shared_ptr<std::atomic<bool>> stop_flag;
    std::shared_ptr<ConnectionCounts> counts;
    std::shared_ptr<ConnectionThreads> threads;
};

void accept_loop(AcceptArgs a) {
    while (!a.stop_flag->load()) {
        // Waiting on the listener (at most 50 ms) instead of sleeping takes a
        // new connection at once and still sees the stop flag every 50 ms.
        pollfd p{a.listener, POLLIN, 0};
        const int ready = ::poll(&p, 1, kAcceptWaitMs);
        if (ready <= 0) continue;
        sockaddr_storage ss{};
        socklen_t len = sizeof ss;
        const int fd = ::accept4(a.listener, reinterpret_cast<sockaddr*>(&ss), &len, SOCK_CLOEXEC);
        if (fd < 0) {
            // Errors such as running out of descriptors leave the connection pending, so poll
            // would return at once and the loop would spin; the pause prevents that. The three
            // exempted errors only mean there is nothing to take now.
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                std::this_thread::sleep_for(std::chrono::milliseconds(kAcceptWaitMs));
            continue;
        }
        auto sock = std::make_shared<OwnedSocket>(fd);
        const auto peer = from_sockaddr(reinterpret_cast<const sockaddr*>(&ss));
        if (!peer) continue;
        if (a.context->guardie.is_blocked(peer->ip, a.context->unix_now())) continue;
        if (!is_lan_address(peer->ip)) continue;
        if (!a.counts->admit(peer->ip)) continue;
        // Held through shared_ptr, like the socket, because std::function needs a copyable
        // callable and neither of them can be copied. From here on, dropping the job gives the
        // place back.
        auto permit = std::make_shared<ConnectionPermit>(a.counts, peer->ip);
        auto body = [permit, sock, peer = *peer, ctx = a.context, tls = a.tls]() mutable {
            try {
                handle_connection(sock->take(), peer, *ctx, tls.get());
            } catch (...) {
                // The connection ends; its place is given back below.
            }
            permit->release();
        };
        // A thread that cannot start drops `body`: socket closed, place
        // given back.
        a.threads->run(std::move(body));
    }
    ::close(a.listener);
}

void close_all(std::vector<int>& fds) {
    for (int fd : fds) ::close(fd);
    fds.clear();
}

}  // namespace

Result<TlsConfig, std::string> build_tls_config(const ServerCertificates& certs) {
    auto fail = [](const std::string& e) { return std::unexpected(fill("certificato: {}", {e})); };
    TlsConfig ctx(SSL_CTX_new(TLS_server_method()), &SSL_CTX_free);
    if (!ctx) return fail(ssl_error_text("contesto TLS non creato"));
    if (SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION) != 1 ||
        SSL_CTX_set_max_proto_version(ctx.get(), TLS1_3_VERSION) != 1)
        return fail(ssl_error_text("versioni TLS non impostate"));
    SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_NONE, nullptr);
    auto server = cert_of(certs.server_pem);
    if (!server) return fail(server.error());
    std::unique_ptr<X509, decltype(&X509_free)> server_x(*server, &X509_free);
    auto root = cert_of(certs.root_pem);
    if (!root) return fail(root.error());
    std::unique_ptr<X509, decltype(&X509_free)> root_x(*root, &X509_free);

    // The BIO reads the PEM text in place without copying it, so the text must outlive the BIO.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(certs.server_key_pem.data(), static_cast<int>(certs.server_key_pem.size())), &BIO_free);
    EVP_PKEY* key = bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr;
    if (!key) return fail(fill("chiave illeggibile: {}", {ssl_error_text("nessuna chiave privata")}));
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_p(key, &EVP_PKEY_free);

    // The context takes its own references to both certificates and the key, so the local owners
    // can free theirs on return. The final check refuses a key that does not belong to the server
    // certificate.
    if (SSL_CTX_use_certificate(ctx.get(), server_x.get()) != 1 ||
        SSL_CTX_add1_chain_cert(ctx.get(), root_x.get()) != 1 || SSL_CTX_use_PrivateKey(ctx.get(), key) != 1 ||
        SSL_CTX_check_private_key(ctx.get()) != 1)
        return fail(ssl_error_text("certificato e chiave rifiutati"));
    return ctx;
}

ServerIngressi::~ServerIngressi() {
    // A default-constructed server has no flag yet. Setting it before the first join lets all
    // loops wind down together, each noticing it after at most one 50 ms wait.
    if (stop_flag) stop_flag->store(true, std::memory_order_seq_cst);
    for (auto& t : accept_threads)
        if (t.joinable()) t.join();
}

Result<std::unique_ptr<ServerIngressi>, std::string> start_listeners(std::shared_ptr<ContestoIngressi> context,
                                                                     const std::vector<IpAddr>& addresses,
                                                                     std::uint16_t port,
                                                                     const ServerCertificates& certs,
                                                                     const ListenSocket& listen) {
    // These checks and the TLS setup come before any bind, so their failures leave no socket to
    // close.
    if (addresses.empty()) return std::unexpected(std::string("nessun indirizzo su cui ascoltare"));
    for (const auto& ip : addresses)
        if (!is_lan_address(ip)) return std::unexpected(fill("{} non e' un indirizzo di rete locale", {to_text(ip)}));
    auto tls = build_tls_config(certs);
    if (!tls) return std::unexpected(tls.error());

    auto server = std::make_unique<ServerIngressi>();
    server->stop_flag = std::make_shared<std::atomic<bool>>(false);
    server->counts = std::make_shared<ConnectionCounts>();
    server->threads = std::make_shared<ConnectionThreads>(context->start_thread, context->deadlines.thread_idle);
    std::vector<int> listeners;
    for (const auto& ip : addresses) {
        auto fd = listen(ip, port);
        // Port 0 lets the system choose for the first address; the others
        // then take the same port.
        if (fd && port == 0) {
            // If the system picks 49152 for the first address, port becomes 49152 and the later
            // addresses are asked for that same number.
            sockaddr_storage ss{};
            socklen_t len = sizeof ss;
            if (::getsockname(*fd, reinterpret_cast<sockaddr*>(&ss), &len) == 0)
                if (auto sa = from_sockaddr(reinterpret_cast<const sockaddr*>(&ss))) port = sa->port;
        }
        if (!fd) {
            close_all(listeners);
            const int err = fd.error();
            const std::string where = to_text(ip) + ":" + std::to_string(port) + ": " + std::strerror(err);
            if (err == EADDRINUSE || err == EACCES) return std::unexpected("porta occupata: " + where);
            return std::unexpected(where);
        }
        listeners.push_back(*fd);
        // A client can vanish between poll and accept; on a blocking socket accept4 would then
        // hang and the loop would miss the stop flag. The descriptor is already in the list, so
        // the failure path closes it too.
        const int flags = ::fcntl(*fd, F_GETFL);
        if (flags < 0 || ::fcntl(*fd, F_SETFL, flags | O_NONBLOCK) != 0) {
            const int err = errno;
            close_all(listeners);
            return std::unexpected(std::string(std::strerror(err)));
        }
    }
    for (int fd : listeners) {
        sockaddr_storage ss{};
        socklen_t len = sizeof ss;
        // Reads the bound address back, so the list shows the real port even when 0 was asked for.
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0) continue;
        if (auto sa = from_sockaddr(reinterpret_cast<const sockaddr*>(&ss))) server->addresses.push_back(*sa);
    }
    server->context = context;
    for (std::size_t i = 0; i < listeners.size(); ++i) {
        try {
            server->accept_threads.emplace_back(accept_loop,
                                                AcceptArgs{listeners[i], context, *tls, server->stop_flag, server->counts,
                                                          server->threads});
        } catch (const std::system_error& e) {
            // The threads that run close their own listeners when stopped;
            // the others are closed here.
            for (std::size_t k = i; k < listeners.size(); ++k) ::close(listeners[k]);
            // With three listeners and a failure at index 1, listeners 1 and 2 are closed above,
            // while this sets the flag and joins loop 0, which closes its own. Closing listener 0
            // here as well would close its descriptor twice.
            server.reset();
            return std::unexpected(std::string(e.what()));
        }
    }
    return server;
}

}  // namespace vt::ingressi
