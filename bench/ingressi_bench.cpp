// The check-in server against nginx, over loopback: requests per second of a
// new TLS connection plus GET of a tablet file at 1, 4 and 16 concurrent
// clients, with p50 and p99 latency. nginx serves the same bytes with the
// same certificate chain and key, from its own configuration on a loopback
// port, started here and ended by its pid. No session is resumed: the
// clients keep no session and offer no ticket. Each client takes a fresh
// 127.x.y.z source address every 100 requests, so that the per-address caps
// and the rate guard never refuse one.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "collector.h"
#include "nginx.h"
#include "checkin_server/startup.h"
#include "checkin_server/certificate.h"
#include "checkin_server/routes.h"

namespace {

using vt::bench::free_loopback_port;
using vt::bench::percentile;
using vt::bench::stop_nginx;
namespace fs = std::filesystem;
using namespace vt::ingressi;
using Clock = std::chrono::steady_clock;

constexpr const char* kPath = "/kiosk.js";
constexpr int kRequestsPerAddress = 100;

// Every address of this program is in 127.0.0.0/8.
sockaddr_in loopback(std::uint32_t host_order, std::uint16_t port) {
    if ((host_order >> 24) != 127) std::abort();
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(host_order);
    return a;
}

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Rig {
    fs::path dir;
    pid_t server = -1;
    std::uint16_t ours = 0;
    std::uint16_t theirs = 0;
    pid_t nginx = -1;
    SSL_CTX* client = nullptr;
    std::atomic<std::uint32_t> next_address{0};

    Rig() {
        std::signal(SIGPIPE, SIG_IGN);
        char tmpl[] = "/tmp/vt-ingressi-bench-XXXXXX";
        dir = ::mkdtemp(tmpl);
        start_ours();
        start_nginx();
        client = SSL_CTX_new(TLS_client_method());
        SSL_CTX_set_session_cache_mode(client, SSL_SESS_CACHE_OFF);
        SSL_CTX_set_options(client, SSL_OP_NO_TICKET);
        SSL_CTX_set_verify(client, SSL_VERIFY_NONE, nullptr);
    }

    // The server runs in a child process of its own, as nginx does, so that
    // the clients' TLS work shares no process with either server.
    void start_ours() {
        int pipefd[2];
        if (::pipe(pipefd) != 0) std::exit(1);
        const pid_t parent = ::getpid();
        server = ::fork();
        if (server == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent) ::_exit(1);
            ::close(pipefd[0]);
            Ambiente a;
            a.addresses = [] { return std::vector<std::string>{"127.0.0.1"}; };
            a.data_dir = [d = dir]() -> vt::Result<fs::path, std::string> { return d / "dati"; };
            Stato stato(a);
            std::uint16_t port = 0;
            {
                std::lock_guard lk(stato.server_mu);
                auto r = restart_server(stato, 0, vt::AppHandle{});
                if (!r) {
                    std::fprintf(stderr, "server not started: %s\n", r.error().c_str());
                    ::_exit(1);
                }
                port = stato.server->addresses.at(0).port;
            }
            if (::write(pipefd[1], &port, sizeof port) != sizeof port) ::_exit(1);
            for (;;) ::pause();
        }
        ::close(pipefd[1]);
        if (server < 0 || ::read(pipefd[0], &ours, sizeof ours) != sizeof ours) {
            std::fprintf(stderr, "the check-in server did not start\n");
            std::exit(1);
        }
        ::close(pipefd[0]);
    }

    void start_nginx() {
        const fs::path data = dir / "dati";
        const fs::path www = dir / "www";
        fs::create_directories(www);
        std::ofstream(www / "kiosk.js", std::ios::binary) << tablet::kKioskJs;
        std::ofstream(dir / "chain.pem", std::ios::binary)
            << read_all(data / kServerCertFile) << read_all(data / kRootCertFile);
        theirs = free_loopback_port();
        nginx = vt::bench::start_nginx(dir, dir / "chain.pem", data / kServerKeyFile, www, theirs);
    }

    ~Rig() {
        stop_nginx(nginx);
        if (server > 0) {
            ::kill(server, SIGTERM);
            int st = 0;
            ::waitpid(server, &st, 0);
        }
        SSL_CTX_free(client);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // A fresh source address: 127.1.0.1 onward.
    std::uint32_t take_address() { return 0x7F010001u + next_address.fetch_add(1); }
};

}  // namespace

namespace {

Rig& rig() {
    static Rig r;
    return r;
}

// One new connection, handshake, GET, the whole answer, close; false on
// any failure or an answer that is not 200 with the file's bytes.
bool one_request(SSL_CTX* ctx, std::uint32_t source, std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in from = loopback(source, 0), to = loopback(0x7F000001, port);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return false;
    }
    SSL* ssl = SSL_new(ctx);
    SSL_set_fd(ssl, fd);
    bool ok = SSL_connect(ssl) == 1;
    static const std::string req = std::string("GET ") + kPath + " HTTP/1.1\r\nHost: tablet\r\nConnection: close\r\n\r\n";
    ok = ok && SSL_write(ssl, req.data(), static_cast<int>(req.size())) > 0;
    std::string all;
    char buf[16384];
    while (ok) {
        const int n = SSL_read(ssl, buf, sizeof buf);
        if (n <= 0) break;
        all.append(buf, static_cast<std::size_t>(n));
    }
    ok = ok && all.starts_with("HTTP/1.1 200 ") && all.ends_with(tablet::kKioskJs);
    SSL_free(ssl);
    ::close(fd);
    ERR_clear_error();
    return ok;
}

struct Figures {
    std::mutex mu;
    std::vector<double> latencies_ms;
    std::vector<double> rates;  // requests per second of each round
};
std::map<std::string, Figures> g_figures;
struct Round {
    Clock::time_point first, last;
    std::size_t requests = 0;
    std::size_t threads_done = 0;
};
std::map<std::string, Round> g_rounds;
std::mutex g_figures_mu;

void run(benchmark::State& state, bool nginx) {
    Rig& r = rig();
    const std::uint16_t port = nginx ? r.theirs : r.ours;
    const std::string key = std::string(nginx ? "nginx" : "ingressi") + "/" + std::to_string(state.threads());
    Figures* fig;
    {
        std::lock_guard lk(g_figures_mu);
        fig = &g_figures[key];
    }
    std::vector<double> lat;
    lat.reserve(static_cast<std::size_t>(state.max_iterations));
    std::uint32_t source = r.take_address();
    int used = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        if (used++ == kRequestsPerAddress) {
            source = r.take_address();
            used = 1;
        }
        const auto t = Clock::now();
        if (!one_request(r.client, source, port)) {
            state.SkipWithError("request failed");
            break;
        }
        lat.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
    }
    const auto end = Clock::now();
    std::lock_guard lk(fig->mu);
    fig->latencies_ms.insert(fig->latencies_ms.end(), lat.begin(), lat.end());
    // One round: from the first thread's start to the last thread's end.
    auto& round = g_rounds[key + "/" + std::to_string(state.range(0))];
    if (round.threads_done == 0) round = {start, end, 0, 0};
    round.first = std::min(round.first, start);
    round.last = std::max(round.last, end);
    round.requests += lat.size();
    if (++round.threads_done == static_cast<std::size_t>(state.threads()))
        fig->rates.push_back(static_cast<double>(round.requests) /
                             std::chrono::duration<double>(round.last - round.first).count());
    state.SetItemsProcessed(static_cast<std::int64_t>(lat.size()));
}

void BM_Ingressi(benchmark::State& state) { run(state, false); }
void BM_Nginx(benchmark::State& state) { run(state, true); }

// Three rounds, each server in turn at each concurrency with the same fixed
// counts, so that a passing load on the machine touches both alike; the
// figure of each is the median of its rounds.
constexpr int kRounds = 3;
const bool g_registered = [] {
    for (int round = 0; round < kRounds; ++round)
        for (auto [threads, per_thread] : {std::pair{1, 600}, std::pair{4, 400}, std::pair{16, 150}}) {
            for (auto [name, fn] : {std::pair{"BM_Ingressi", &BM_Ingressi}, std::pair{"BM_Nginx", &BM_Nginx}})
                benchmark::RegisterBenchmark(name, fn)->Arg(round)->Threads(threads)->Iterations(per_thread)->UseRealTime();
        }
    return true;
}();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    rig();
    vt::bench::Collector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nnew TLS connection + GET %s over loopback, median of %d rounds (target: at least 0.90x nginx at "
                "each concurrency)\n",
                kPath, kRounds);
    std::printf("%-12s %14s %14s %8s %20s %20s\n", "concurrency", "ingressi req/s", "nginx req/s", "ratio",
                "ingressi p50/p99 ms", "nginx p50/p99 ms");
    for (int c : {1, 4, 16}) {
        Figures& o = g_figures["ingressi/" + std::to_string(c)];
        Figures& n = g_figures["nginx/" + std::to_string(c)];
        if (o.rates.empty() || n.rates.empty()) continue;
        const double ro = percentile(o.rates, 0.5), rn = percentile(n.rates, 0.5);
        const double ratio = ro / rn;
        std::printf("%-12d %14.0f %14.0f %7.2fx %9.2f / %-8.2f %9.2f / %-8.2f%s\n", c, ro, rn, ratio,
                    percentile(o.latencies_ms, 0.5), percentile(o.latencies_ms, 0.99), percentile(n.latencies_ms, 0.5),
                    percentile(n.latencies_ms, 0.99), ratio >= 0.9 ? "" : "  BELOW TARGET");
    }
    benchmark::Shutdown();
    return 0;
}
