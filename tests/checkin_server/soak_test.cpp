// Long runs of the check-in server with its real deadlines (10 s to read, 5 s
// per receive, 5 s to write), each its own test: 32 connections held for 9 s
// with the 33rd and a 5th from one address closed before any byte; slow
// clients cut at their deadlines while others are served; and 10,000
// connections after which threads and descriptors return to where they were.
// Clients come from distinct 127.x.y.z addresses.
#include <gtest/gtest.h>

#include <openssl/ssl.h>

#include <future>
#include <mutex>
#include <thread>

#include "checkin_server_support.h"

namespace vt::test::ingressi {
namespace {

double seconds_since(Steady::time_point t) { return std::chrono::duration<double>(Steady::now() - t).count(); }

// A client is cut at its deadline: never before it, and soon after it even on a
// busy machine (a missing deadline would hold the client far longer).
void expect_cut_at(double seconds, double deadline) {
    EXPECT_GE(seconds, deadline - 0.2);
    EXPECT_LE(seconds, deadline + 2.5);
}

// The first flight of a TLS client (its ClientHello), as bytes.
std::string client_hello() {
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    SSL* ssl = SSL_new(ctx);
    BIO* rbio = BIO_new(BIO_s_mem());
    BIO* wbio = BIO_new(BIO_s_mem());
    SSL_set_bio(ssl, rbio, wbio);
    SSL_connect(ssl);
    char* data;
    const long n = BIO_get_mem_data(wbio, &data);
    std::string out(data, static_cast<std::size_t>(n));
    SSL_free(ssl);
    SSL_CTX_free(ctx);
    ERR_clear_error();
    return out;
}

TEST(IngressiSoak, HoldsThirtyTwoForNineSecondsAndRefusesTheRest) {
    TestServer s;
    s.ambiente.deadlines = Deadlines{};
    ASSERT_TRUE(s.start());
    const auto addr = s.address();
    const std::string request = get("/kiosk.css");
    struct Held {
        std::string from;
        std::unique_ptr<TlsConn> conn;
    };
    std::vector<Held> held;
    const auto t0 = Steady::now();
    for (int a = 0; a < 8; ++a)
        for (int k = 0; k < 4; ++k) {
            const std::string from = "127.0.2." + std::to_string(a + 1);
            auto c = std::make_unique<TlsConn>(tcp_connect(from, addr), s.root_pem(), "127.0.0.1");
            ASSERT_TRUE(c->handshake());
            ASSERT_TRUE(c->send(request.substr(0, 1)));
            held.push_back({from, std::move(c)});
        }
    ASSERT_TRUE(wait_until([&] { return s.server().counts->open() == 32; }, 2s));
    // The 33rd, from a new address, and a 5th from a held one.
    for (const char* from : {"127.0.2.100", "127.0.2.1"}) {
        const int fd = tcp_connect(from, addr);
        EXPECT_TRUE(closed_without_bytes(fd, 2s)) << from;
        ::close(fd);
    }
    EXPECT_EQ(s.server().counts->open_from(loopback("127.0.2.100")), 0u);
    // One of them goes: the next is admitted and served.
    held.pop_back();
    ASSERT_TRUE(wait_until([&] { return s.server().counts->open() == 31; }, 2s));
    EXPECT_EQ(exchange(addr, "127.0.2.101", request, s.root_pem()).status, 200);
    // A byte every 4 s keeps each within its budgets; at 9 s the rest.
    std::this_thread::sleep_until(t0 + 4s);
    for (auto& h : held) ASSERT_TRUE(h.conn->send(request.substr(1, 1)));
    std::this_thread::sleep_until(t0 + 8s);
    for (auto& h : held) ASSERT_TRUE(h.conn->send(request.substr(2, 1)));
    std::this_thread::sleep_until(t0 + 9s);
    EXPECT_EQ(s.server().counts->open(), 31u);
    for (auto& h : held) ASSERT_TRUE(h.conn->send(request.substr(3)));
    for (auto& h : held) EXPECT_EQ(h.conn->read_answer(3s).status, 200) << h.from;
    EXPECT_TRUE(wait_until([&] { return s.server().counts->open() == 0; }, 2s));
}

TEST(IngressiSoak, SlowClientsAreCutAtTheirDeadlinesWhileOthersAreServed) {
    TestServer s;
    s.ambiente.replaced_handlers["/api/visit"] = [](const Richiesta&, ContestoIngressi&, std::int64_t) {
        return Esito{static_response(std::string(32u << 20, 'v'), "text/plain"), false};
    };
    s.ambiente.deadlines = Deadlines{};
    ASSERT_TRUE(s.start());
    const auto addr = s.address();
    auto released = [&](const char* from) {
        return [&s, ip = loopback(from)] { return s.server().counts->open_from(ip) == 0; };
    };

    // Idle before the handshake: closed about 5 s later, no byte, no refusal.
    auto idle = std::async(std::launch::async, [&] {
        const auto t = Steady::now();
        const int fd = tcp_connect("127.0.3.1", addr);
        const bool quiet = closed_without_bytes(fd, 8s);
        ::close(fd);
        return std::pair{quiet, seconds_since(t)};
    });
    // Half a ClientHello, then nothing: cut about 5 s after the last byte.
    auto half = std::async(std::launch::async, [&] {
        const std::string hello = client_hello();
        const int fd = tcp_connect("127.0.3.2", addr);
        ::send(fd, hello.data(), hello.size() / 2, MSG_NOSIGNAL);
        const auto t = Steady::now();
        const bool quiet = closed_without_bytes(fd, 8s);
        ::close(fd);
        return std::pair{quiet, seconds_since(t)};
    });
    // One byte of the head every 4 s: 408 once 10 s have passed.
    auto dribble = std::async(std::launch::async, [&] {
        const auto t = Steady::now();
        TlsConn c(tcp_connect("127.0.3.3", addr), s.root_pem(), "127.0.0.1");
        if (!c.handshake()) return std::pair{0, 0.0};
        const std::string req = get("/");
        for (std::size_t i = 0; i < 3; ++i) {
            if (i) std::this_thread::sleep_for(4s);
            c.send(req.substr(i, 1));
        }
        const auto a = c.read_answer(5s);
        return std::pair{a.status, seconds_since(t)};
    });
    // A reader that never reads a 32 MiB answer: the server gives up on the
    // write after 5 s.
    auto stalled = std::async(std::launch::async, [&] {
        TlsConn c(tcp_connect("127.0.3.4", addr, 4096), s.root_pem(), "127.0.0.1");
        if (!c.handshake()) return -1.0;
        const auto t = Steady::now();
        c.send("POST /api/visit HTTP/1.1\r\n\r\n");
        wait_until(released("127.0.3.4"), 12s);
        return seconds_since(t);
    });

    // Meanwhile others are served at once.
    std::this_thread::sleep_for(1s);
    for (int i = 0; i < 20; ++i) {
        const auto t = Steady::now();
        EXPECT_EQ(exchange(addr, "127.0.3.10", get("/kiosk.js"), s.root_pem()).status, 200);
        EXPECT_LT(seconds_since(t), 3.0);  // not held behind the slow ones (5-10 s)
    }
    const auto [idle_quiet, idle_s] = idle.get();
    EXPECT_TRUE(idle_quiet);
    expect_cut_at(idle_s, 5.0);
    const auto [half_quiet, half_s] = half.get();
    EXPECT_TRUE(half_quiet);
    expect_cut_at(half_s, 5.0);
    const auto [status, dribble_s] = dribble.get();
    EXPECT_EQ(status, 408);
    expect_cut_at(dribble_s, 10.0);
    expect_cut_at(stalled.get(), 5.0);
    // Only the answered framing error counts as a refusal.
    const auto refusals = s.context().guardie.refusal_entries();
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_EQ(refusals[0].first, loopback("127.0.3.3"));
}

TEST(IngressiSoak, TenThousandConnectionsLeaveNoThreadOrDescriptorBehind) {
    TestServer s;
    s.ambiente.deadlines = Deadlines{};
    ASSERT_TRUE(s.start());
    const auto addr = s.address();
    const std::string root = s.root_pem();
    const int threads_at_start = count_threads();
    const int fds_at_start = count_fds();

    constexpr int kWorkers = 10;
    constexpr int kPerWorker = 999;  // with 10 slow ones, 10,000 in all
    std::atomic<int> ok{0}, bad_request{0}, other{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
        workers.emplace_back([&, w] {
            for (int i = 0; i < kPerWorker; ++i) {
                // Ten connections per address, one of them malformed.
                const std::string from = "127.40." + std::to_string(w) + "." + std::to_string(i / 10 + 1);
                const bool malformed = i % 10 == 9;
                const auto a = exchange(addr, from, malformed ? "get / HTTP/1.1\r\n\r\n" : get("/kiosk.css"),
                                        i % 7 == 0 ? root : std::string());
                if (a.status == 200 && !malformed)
                    ++ok;
                else if (a.status == 400 && malformed)
                    ++bad_request;
                else
                    ++other;
            }
        });
    // Slow ones alongside: idle before the handshake, and half a head.
    std::vector<std::thread> slow;
    // Ten workers and ten slow ones stay well inside the cap of 32, also
    // while a finished connection's place is still being given back.
    for (int k = 0; k < 5; ++k) {
        slow.emplace_back([&, k] {
            const int fd = tcp_connect("127.41.0." + std::to_string(k + 1), addr);
            closed_without_bytes(fd, 8s);
            ::close(fd);
        });
        slow.emplace_back([&, k] {
            TlsConn c(tcp_connect("127.41.1." + std::to_string(k + 1), addr));
            if (c.handshake()) {
                c.send("GET /ki");
                c.read_answer(8s);
            }
        });
    }
    for (auto& t : workers) t.join();
    for (auto& t : slow) t.join();
    EXPECT_EQ(ok.load(), kWorkers * (kPerWorker - kPerWorker / 10));
    EXPECT_EQ(bad_request.load(), kWorkers * (kPerWorker / 10));
    EXPECT_EQ(other.load(), 0);
    // A thread of the test program that is not the server's may end in
    // the meantime; none may be added.
    const bool back = wait_until(
        [&] {
            return count_threads(kConnectionThreadName) == 0 && count_threads() <= threads_at_start &&
                   count_fds() <= fds_at_start;
        },
        15s);
    EXPECT_TRUE(back) << "threads " << count_threads() << " (start " << threads_at_start << "), descriptors "
                      << count_fds() << " (start " << fds_at_start << ")";
    EXPECT_EQ(s.server().counts->open(), 0u);
}

}  // namespace
}  // namespace vt::test::ingressi
