// The running check-in server: the TLS configuration, the listeners on the
// LAN addresses (all or none), one accept loop per listener, the connection
// caps (32 in all, 4 per peer) and one "ingressi-conn" thread per admitted
// connection.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "common/result.h"
#include "checkin_server/certificate.h"
#include "checkin_server/context.h"
#include "checkin_server/guards.h"
#include "checkin_server/network.h"

struct ssl_ctx_st;

namespace vt::ingressi {

inline constexpr std::size_t kMaxConnections = 32;
inline constexpr std::size_t kMaxPerPeer = 4;
inline constexpr int kAcceptWaitMs = 50;
inline constexpr const char* kConnectionThreadName = "ingressi-conn";

// Connections admitted and not yet released, in all and per peer address.
struct ConnectionCounts {
    std::mutex mu;
    std::size_t total = 0;
    std::unordered_map<IpAddr, std::size_t, KeyedHash> per_address;

    // Step 6 of the accept loop: true when the peer takes a place.
    bool admit(const IpAddr& peer);
    void release(const IpAddr& peer);
    std::size_t open();
    std::size_t open_from(const IpAddr& peer);
};

// A connection's place in the counts, given back exactly once.
class ConnectionPermit {
public:
    ConnectionPermit(std::shared_ptr<ConnectionCounts> counts, IpAddr peer);
    ConnectionPermit(ConnectionPermit&&) noexcept;
    ConnectionPermit& operator=(ConnectionPermit&&) = delete;
    ~ConnectionPermit();
    void release();

private:
    std::shared_ptr<ConnectionCounts> counts_;
    IpAddr peer_;
};

// The "ingressi-conn" threads of one server. Each runs one connection at a
// time; one that finished waits a little for the next admitted connection
// instead of ending at once, so that a connection is handed to a thread
// that is already running rather than to one the system must create and
// schedule first. Idle threads end on their own.
class ConnectionThreads : public std::enable_shared_from_this<ConnectionThreads> {
public:
    ConnectionThreads(ThreadStarter start, std::chrono::milliseconds idle);
    // Runs `job` on a waiting thread, else on a new one; false (and `job`
    // dropped) when the system refuses the new thread.
    bool run(std::function<void()> job);
    std::size_t waiting();

private:
    void serve(std::function<void()> first);

    ThreadStarter start_;
    std::chrono::milliseconds idle_;
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> jobs_;
    std::size_t waiting_ = 0;
};

// The shared, read-only TLS server configuration.
using TlsConfig = std::shared_ptr<ssl_ctx_st>;

// TLS 1.3 and 1.2, no client certificate, the chain server then root, the
// first key of the key PEM, no ALPN; "certificato: {}" on failure.
Result<TlsConfig, std::string> build_tls_config(const ServerCertificates& certs);

struct ServerIngressi {
    std::vector<std::thread> accept_threads;
    std::vector<SocketAddr> addresses;
    std::shared_ptr<ContestoIngressi> context;
    std::shared_ptr<std::atomic<bool>> stop_flag;
    std::shared_ptr<ConnectionCounts> counts;
    std::shared_ptr<ConnectionThreads> threads;

    ServerIngressi() = default;
    ServerIngressi(const ServerIngressi&) = delete;
    ServerIngressi& operator=(const ServerIngressi&) = delete;
    // Stopping: the flag, then the join of each accept thread in order.
    // Connections go on to their own deadlines.
    ~ServerIngressi();
};

// Binds every address on `port` (none when one fails) and starts one accept
// thread per listener.
Result<std::unique_ptr<ServerIngressi>, std::string> start_listeners(std::shared_ptr<ContestoIngressi> context,
                                                                     const std::vector<IpAddr>& addresses,
                                                                     std::uint16_t port,
                                                                     const ServerCertificates& certs,
                                                                     const ListenSocket& listen);

}  // namespace vt::ingressi
