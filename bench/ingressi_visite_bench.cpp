// The check-in path on a studio of 5,000 members and 500,000 visits, over
// loopback: signed POST /api/visit per second from 8 devices with p50/p99,
// against nginx serving a tablet file (kiosk.js) with the same certificate
// chain and key at the same concurrency (started here as in
// ingressi_bench, and ended by its pid), and as a second figure against the
// same server's plain GET of that file; the disk's time to sync one appended
// page from 8 threads, which bounds how soon a durable check-in can be
// answered; a 500-item batch over HTTPS against the same batch job run
// alone on the CRM runner; and crm_visits_day while batches arrive, against
// the same command on an idle server. The server runs in this process, on
// the program's one database connection and lock, as in the program.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "collector.h"
#include "nginx.h"
#include "crm/devices/devices.h"
#include "crm/devices/jobs.h"
#include "crm/dispatch/entry.h"
#include "crm/install.h"
#include "crm/time.h"
#include "checkin_server/startup.h"
#include "checkin_server/certificate.h"
#include "checkin_server/signature.h"
#include "checkin_server/routes.h"
#include "store/db.h"
#include "store/runner.h"

namespace {

using vt::bench::free_loopback_port;
using vt::bench::percentile;
using vt::bench::stop_nginx;
namespace fs = std::filesystem;
using namespace vt::ingressi;
using json = nlohmann::json;
using Steady = std::chrono::steady_clock;

constexpr int kMembers = 5000;
constexpr int kVisits = 500000;
constexpr int kDevices = 8;
constexpr int kBatchItems = 500;
// The number of requests a client sends before it changes its source address, to stay clear of the
// server's per-address limits. The HTTP loops run 60 requests per thread and round, so with these
// counts each keeps one address for a round.
constexpr int kRequestsPerAddress = 100;

// A code of the issued form (20 letters of the check-in alphabet, which has
// no 0 and no 1), one per member.
std::string member_code(int i) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "BENCH%015d", i);
    std::string code = buf;
    // The swap is one to one, since the padded number holds digits only, so distinct members keep
    // distinct codes: 1203 is padded to 000000000001203 and gives BENCHAAAAAAAAAAAB2A3.
    for (char& c : code) c = c == '0' ? 'A' : c == '1' ? 'B' : c;
    return code;
}

// Ends the process on failure, so the figures are not taken on a half-filled studio.
void exec(sqlite3* conn, const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(conn, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "seed failed: %s\n", err ? err : "?");
        std::exit(1);
    }
}

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What a tablet holds to sign its requests: the bearer token, the signing key and the last
// sequence number used. The number lives as long as the rig, so it goes on rising from one
// benchmark to the next. The atomic makes the type impossible to move, hence the unique_ptr in the
// rig's list.
struct Device {
    std::int64_t id = 0;
    std::string token;
    Digest key{};
    std::atomic<std::int64_t> seq{0};
};

// Owns what the benchmarks share: the folder, the database, the server, nginx, the TLS client
// context and the devices. The constructor's order matters: the database is managed and filled
// before the server starts, and nginx comes after the server, whose certificate files it reads.
struct Rig {
    fs::path dir;
    vt::AppHandle app;
    std::uint16_t port = 0;
    std::uint16_t nginx_port = 0;
    pid_t nginx = -1;
    SSL_CTX* client = nullptr;
    // Devices 0 to 7 sign for the eight visit threads. Device 0 also sends the timed HTTPS
    // batches, device 1 the background ones, and the ninth is kept for the batch job run alone.
    std::vector<std::unique_ptr<Device>> devices;
    std::atomic<std::uint32_t> next_address{0};
    // Counts batch items over the whole program, so that no two batches, through the server or
    // not, share an item id.
    std::atomic<std::int64_t> next_item{0};
    Guardie pin_window;  // for the batch job run alone

    Rig() {
        // Writing to a connection the peer has closed would otherwise end the whole process;
        // ignored, the signal leaves an ordinary error from the write.
        std::signal(SIGPIPE, SIG_IGN);
        char tmpl[] = "/tmp/vt-visite-bench-XXXXXX";
        // mkdtemp writes the final name over the X's, so the template has to be a writable array.
        dir = ::mkdtemp(tmpl);
        vt::crm::install();
        app.states = std::make_shared<vt::States>();
        app.states->manage(vt::store::new_db_state(vt::Result<fs::path>(dir / "studio.db")));
        // seed uses the connection without taking a lock, which holds only because the server has
        // not started yet.
        seed();
        Ambiente a;
        a.addresses = [] { return std::vector<std::string>{"127.0.0.1"}; };
        a.data_dir = [d = dir]() -> vt::Result<fs::path, std::string> { return d / "dati"; };
        app.states->manage(std::make_unique<Stato>(a));
        Stato& stato = app.states->get<Stato>();
        // Held for the restart and for reading the address back. Port 0 is asked for, so the real
        // port is known only from the running server.
        std::lock_guard lk(stato.server_mu);
        if (auto r = restart_server(stato, 0, app); !r) {
            std::fprintf(stderr, "server not started: %s\n", r.error().c_str());
            std::exit(1);
        }
        port = stato.server->addresses.at(0).port;
        start_nginx();
        client = SSL_CTX_new(TLS_client_method());
        // With no cache, no ticket and no session set on a connection, each request pays for a
        // full handshake. The server's certificate is not verified, so the client needs no root of
        // its own.
        SSL_CTX_set_session_cache_mode(client, SSL_SESS_CACHE_OFF);
        SSL_CTX_set_options(client, SSL_OP_NO_TICKET);
        SSL_CTX_set_verify(client, SSL_VERIFY_NONE, nullptr);
    }
    // nginx on the server's own chain and key, serving the same kiosk.js.
    void start_nginx() {
        const fs::path data = dir / "dati";
        const fs::path www = dir / "www";
        fs::create_directories(www);
        std::ofstream(www / "kiosk.js", std::ios::binary) << tablet::kKioskJs;
        // The server's certificate has to come first in the chain, before the root. Each stream is
        // a temporary, closed at the end of its statement, so the files are complete before nginx
        // starts.
        std::ofstream(dir / "chain.pem", std::ios::binary)
            << read_all(data / kServerCertFile) << read_all(data / kRootCertFile);
        nginx_port = free_loopback_port();
        nginx = vt::bench::start_nginx(dir, dir / "chain.pem", data / kServerKeyFile, www, nginx_port);
    }

    // The rig is a static, so this runs at exit. Both servers stop before their folder goes. The
    // database is destroyed only after this body, and Linux lets files still open be removed; the
    // error_code keeps a failed removal from throwing out of the destructor.
    ~Rig() {
        stop_nginx(nginx);
        stop_server(app.states->get<Stato>());
        SSL_CTX_free(client);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    vt::store::Db& db() { return app.states->get<vt::store::Db>(); }

    void seed() {
        sqlite3* conn = db().conn;
        // One transaction for the whole seed: on their own, the more than 500,000 inserts would
        // each be a commit.
        exec(conn, "BEGIN");
        for (int i = 0; i < kMembers; ++i)
            exec(conn, "INSERT INTO members (first_name, last_name, created_at, checkin_code) VALUES ('M" +
                           std::to_string(i) + "', 'Banco', '2024-01-01T00:00:00Z', '" + member_code(i) + "')");
        // 500,000 visits over the last 400 days, in and out by turns.
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(conn,
                           "INSERT INTO crm_visits (member_id, at, direction, source, created_at) "
                           "VALUES (?1, ?2, ?3, 'reception', '2024-01-01T00:00:00Z')",
                           -1, &st, nullptr);
        const auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()).time_since_epoch().count();
        for (int v = 0; v < kVisits; ++v) {
            // The days run from yesterday back to 400 days ago, 1,250 visits on each, and leave
            // the current UTC day empty. Visit 403, for example, falls four days back at 18:13,
            // going out, for member id 404.
            const std::int64_t day = today - 1 - v % 400;
            // 10 + v % 50 stays within 10 to 59, so the minutes have two digits without padding.
            const std::string at = vt::crm::format_day(day) + "T" + (v % 2 ? "18" : "09") + ":" +
                                   std::to_string(10 + v % 50) + ":00";
            // Relies on the members table having been empty, so that the rows inserted above have
            // the ids 1 to 5000.
            sqlite3_bind_int64(st, 1, 1 + v % kMembers);
            // The text is a local of this pass, so SQLite is told to copy it; the direction below
            // is a literal and needs no copy.
            sqlite3_bind_text(st, 2, at.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 3, v % 2 ? "out" : "in", -1, SQLITE_STATIC);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        exec(conn, "INSERT OR REPLACE INTO crm_settings (key, value) VALUES ('checkin_tablet_enabled', '1')");
        // One device more than there are threads, for the batch job run alone.
        for (int d = 0; d < kDevices + 1; ++d) {
            auto dev = std::make_unique<Device>();
            dev->token = random_hex(&system_random, 32);
            const std::string secret = random_hex(&system_random, 32);
            auto made = vt::crm::create_device(conn, "Banco " + std::to_string(d), dev->token, secret,
                                               "2024-01-01T00:00:00Z");
            if (!made) std::exit(1);
            dev->id = made->id;
            // The device is registered with the secret as hex text, while requests are signed with
            // its decoded bytes.
            dev->key = *decode_hex32(secret);
            devices.push_back(std::move(dev));
        }
        exec(conn, "COMMIT");
    }

    std::uint32_t take_address() { return 0x7F010001u + next_address.fetch_add(1); }

    // The next batch's items: fresh ids, members in turn, times a minute apart.
    json batch_items(const std::string& local_now) {
        json items = json::array();
        // local_now has to be in the form local_now_text gives, since the parsed time is used
        // without a check.
        const auto now = parse_device_time(local_now);
        for (int k = 0; k < kBatchItems; ++k) {
            const std::int64_t g = next_item.fetch_add(1);
            // Item 0 lies 60 seconds back, item 1 180 seconds, item 499 59,940 seconds. After all
            // 5,000 members the offsets start over with a minute added, so item 5000 lies 120
            // seconds back. Item 3560 is the first to reach a member used by the signed visits,
            // but almost five days back, far from their own times.
            const auto at = *now - std::chrono::seconds(60 + (g % kMembers) * 120 + (g / kMembers % 2) * 60);
            // Members from the end of the list: the signed visits check in the first ones moments before,
            // and an item of the same member within minutes would be refused as a duplicate.
            items.push_back({{"id", "b" + std::to_string(g)}, {"code", member_code(kMembers - 1 - static_cast<int>(g % kMembers))},
                             {"deviceAt", local_time_text(at)}});
        }
        return items;
    }
};

// Built on the first call. main makes that call before the benchmarks run, so seeding and starting
// the servers are in no figure.
Rig& rig() {
    static Rig r;
    return r;
}

// Reads the server code's own clock, so signed times and batch times agree with it. The first ten
// characters are the date, which visits_day_loop relies on.
std::string local_now_text() {
    const Clock c = system_clock();
    return local_time_text(c.local_now());
}

// The signature covers the method, path, time, sequence number and body, so the headers must carry
// the very strings that were signed. The caller passes the time because a batch repeats it in its
// body as deviceNow. Sequence numbers start at 1.
std::string signed_post(Device& d, const std::string& path, const std::string& body, const std::string& time) {
    const std::string seq = std::to_string(d.seq.fetch_add(1) + 1);
    const Digest mac = hmac_sha256(d.key, signing_text("POST", path, time, seq, body));
    return "POST " + path + " HTTP/1.1\r\nHost: tablet\r\nAuthorization: Bearer " + d.token + "\r\nX-VT-Time: " + time +
           "\r\nX-VT-Seq: " + seq + "\r\nX-VT-Signature: " + lower_hex(mac.data(), mac.size()) +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// One new connection, the request, the whole answer; its status (0 on failure).
int exchange(SSL_CTX* ctx, std::uint32_t source, std::uint16_t port, const std::string& request,
             std::string* body = nullptr) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The source port stays 0, so the kernel picks a free one; binding before connect is what
    // fixes the source address.
    sockaddr_in from{}, to{};
    from.sin_family = to.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(source);
    to.sin_addr.s_addr = htonl(0x7F000001);
    to.sin_port = htons(port);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return 0;
    }
    SSL* ssl = SSL_new(ctx);
    SSL_set_fd(ssl, fd);
    // On a blocking socket SSL_write returns only when everything is written, so a positive result
    // means the whole request went out, a batch of 500 items included.
    bool ok = SSL_connect(ssl) == 1 && SSL_write(ssl, request.data(), static_cast<int>(request.size())) > 0;
    std::string all;
    char buf[16384];
    // Reads until the peer closes, without looking at the answer's length, so a connection held
    // open would keep the loop waiting. The close is thus part of the measured time.
    while (ok) {
        const int n = SSL_read(ssl, buf, sizeof buf);
        if (n <= 0) break;
        all.append(buf, static_cast<std::size_t>(n));
    }
    // SSL_set_fd leaves the socket to its caller, so freeing the SSL object does not close it.
    SSL_free(ssl);
    ::close(fd);
    // OpenSSL queues errors per thread; cleared, those of a failed request are not taken for the
    // next one's.
    ERR_clear_error();
    // Nine characters of protocol and three of status are the least that can be read: from
    // "HTTP/1.1 200 OK", characters 9 to 11 give 200.
    if (!ok || all.size() < 12 || !all.starts_with("HTTP/1.1 ")) return 0;
    if (body) *body = all.substr(std::min(all.size(), all.find("\r\n\r\n") + 4));
    return std::atoi(all.substr(9, 3).c_str());
}

// Guards both maps while benchmark threads run; main reads them without it, after the threads have
// finished. Latencies of all rounds gather under one key such as "visit", while rates are kept per
// round, as "visit/0".
std::mutex g_mu;
std::map<std::string, std::vector<double>> g_latencies_ms;
std::map<std::string, double> g_rates;

// Called once by each thread after its loop, so waiting for the lock does not enter a measured
// latency.
void record(const std::string& key, const std::vector<double>& lat) {
    std::lock_guard lk(g_mu);
    auto& v = g_latencies_ms[key];
    v.insert(v.end(), lat.begin(), lat.end());
}

// The loop shared by the HTTP benchmarks: each thread sends what make returns for its index, one
// connection per request, and stops at the first answer it cannot accept.
template <class Request>
void http_loop(benchmark::State& state, const std::string& key, Request make, bool to_nginx = false) {
    Rig& r = rig();
    const std::uint16_t port = to_nginx ? r.nginx_port : r.port;
    std::vector<double> lat;
    std::uint32_t source = r.take_address();
    int used = 0;
    const auto start = Steady::now();
    for (auto _ : state) {
        // The request that changes the address is the first on the new one, hence used = 1:
        // requests 1 to 100 share an address and request 101 takes the next.
        if (used++ == kRequestsPerAddress) {
            source = r.take_address();
            used = 1;
        }
        // Built before the latency clock starts but after start, so signing and JSON work lower
        // the rate without adding to the latency.
        const std::string request = make(state.thread_index());
        const auto t = Steady::now();
        std::string body;
        const int status = exchange(r.client, source, port, request, &body);
        lat.push_back(std::chrono::duration<double, std::milli>(Steady::now() - t).count());
        // A check-in can be refused inside a 200 answer. These two results also end the run, so
        // that quick refusals are not measured as check-ins.
        if (status != 200 || body.find("\"esito\":\"unknown\"") != std::string::npos ||
            body.find("\"esito\":\"out-of-range\"") != std::string::npos) {
            state.SkipWithError(("status " + std::to_string(status) + " " + body.substr(0, 80)).c_str());
            break;
        }
    }
    const double seconds = std::chrono::duration<double>(Steady::now() - start).count();
    record(key, lat);
    std::lock_guard lk(g_mu);
    // Summed over the threads of one round.
    g_rates[key + "/" + std::to_string(state.range(0))] += static_cast<double>(lat.size()) / seconds;
}

void BM_PlainGet(benchmark::State& state) {
    static const std::string get = "GET /kiosk.js HTTP/1.1\r\nHost: tablet\r\n\r\n";
    http_loop(state, "get", [](int) { return get; });
}

void BM_NginxGet(benchmark::State& state) {
    static const std::string get = "GET /kiosk.js HTTP/1.1\r\nHost: tablet\r\n\r\n";
    http_loop(state, "nginx", [](int) { return get; }, true);
}

void BM_SignedVisit(benchmark::State& state) {
    std::atomic<int>* next = nullptr;
    // Shared by the eight threads and kept over the rounds. Three rounds of 8 x 60 visits use
    // members 0 to 1439, so nobody is checked in twice and refused as a duplicate.
    static std::atomic<int> member{0};
    next = &member;
    http_loop(state, "visit", [next](int thread) {
        // One device per thread, so a device's sequence numbers are taken and sent by a single
        // thread, in order.
        Device& d = *rig().devices[static_cast<std::size_t>(thread)];
        const std::string body = json({{"code", member_code(next->fetch_add(1) % kMembers)}}).dump();
        return signed_post(d, "/api/visit", body, local_now_text());
    });
}

// What the disk asks of every acknowledged check-in: one page appended to a
// file in the studio's folder and synced, as a commit in WAL mode syncs its
// log, from the same eight threads. No commit can be answered sooner.
void BM_SyncedAppend(benchmark::State& state) {
    // One file per thread, appended to in every round. It lies in the rig's folder, so it is on
    // the studio's own disk and goes when the rig does.
    const fs::path file = rig().dir / ("sync-" + std::to_string(state.thread_index()));
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    const std::string page(4096, 'x');
    std::vector<double> lat;
    for (auto _ : state) {
        const auto t = Steady::now();
        // The short circuit keeps a failed open from reaching write, and a short write counts as a
        // failure too.
        if (fd < 0 || ::write(fd, page.data(), page.size()) != static_cast<ssize_t>(page.size()) || ::fdatasync(fd) != 0) {
            state.SkipWithError("write or fdatasync failed");
            break;
        }
        lat.push_back(std::chrono::duration<double, std::milli>(Steady::now() - t).count());
    }
    if (fd >= 0) ::close(fd);
    record("sync", lat);
}

void BM_Batch500Https(benchmark::State& state) {
    http_loop(state, "batch", [](int) {
        Device& d = *rig().devices[0];
        // One reading of the clock serves as signed time, as deviceNow and as the base of the item
        // times, so the three cannot disagree.
        const std::string now = local_now_text();
        return signed_post(d, "/api/visits/batch", json({{"deviceNow", now}, {"items", rig().batch_items(now)}}).dump(),
                           now);
    });
}

// The same kind of batch through the CRM runner, without the server.
void BM_Batch500JobAlone(benchmark::State& state) {
    Rig& r = rig();
    std::vector<double> lat;
    for (auto _ : state) {
        const std::string now = local_now_text();
        const json items = r.batch_items(now);
        std::vector<vt::crm::Voce> voci;
        // The same items as over HTTPS, turned into the job's own type before the clock starts, so
        // JSON work stays out of the job's figure.
        for (const auto& i : items) voci.push_back({i["id"], i["code"].get<std::string>(), std::nullopt, i["deviceAt"]});
        // Set by hand here, as no request comes in: the times of now, the text the items were
        // built from, and the rig's own window, which outlives the job.
        vt::crm::BatchContext ctx;
        ctx.now = static_cast<std::uint64_t>(unix_seconds_now());
        ctx.now_text = vt::crm::format_epoch_seconds(unix_seconds_now());
        ctx.local_now = now;
        ctx.pin_window = &r.pin_window;
        const auto t = Steady::now();
        vt::crm::JobResult<std::vector<vt::crm::VoceResult>> slot;
        // Takes the server's own database and lock. The answer arrives through slot, which has to
        // outlive the call.
        auto ran = vt::crm::with_db_locked(r.db(), vt::crm::one_shot_job(slot, &vt::crm::process_device_batch, voci,
                                                                         r.devices[kDevices]->id, ctx));
        lat.push_back(std::chrono::duration<double, std::milli>(Steady::now() - t).count());
        // Checked from the outside in: the job did not run, left no answer, or answered with an
        // error. After that the number of items must match, and the first one stands for the rest.
        if (!ran || !slot || !*slot || (**slot).size() != voci.size() || (**slot).front().esito != "ok") {
            const std::string why = !ran || !slot || !*slot ? "no answer"
                : (**slot).size() != voci.size()           ? "answered " + std::to_string((**slot).size()) + " items"
                                                            : "the first item: " + (**slot).front().esito;
            state.SkipWithError(("batch job failed: " + why).c_str());
            break;
        }
    }
    record("batch-job", lat);
}

void visits_day_loop(benchmark::State& state, const std::string& key) {
    Rig& r = rig();
    // Read once per run, so every call in it asks for the same day.
    const std::string today = local_now_text().substr(0, 10);
    std::vector<double> lat;
    for (auto _ : state) {
        const auto t = Steady::now();
        // Called directly on the database the server uses, so under load it competes with the
        // batches for the same connection and lock.
        auto out = vt::crm::crm(r.db(), "crm_visits_day", {{"date", today}},
                                [] { return std::chrono::system_clock::now(); });
        lat.push_back(std::chrono::duration<double, std::milli>(Steady::now() - t).count());
        if (!out) {
            state.SkipWithError("crm_visits_day failed");
            break;
        }
    }
    record(key, lat);
}

void BM_VisitsDayIdle(benchmark::State& state) { visits_day_loop(state, "day-idle"); }

// A second thread posts batches one after another while the loop measures. Their answers are not
// looked at: they are only load.
void BM_VisitsDayUnderBatches(benchmark::State& state) {
    std::atomic<bool> stop{false};
    std::thread sender([&] {
        Rig& r = rig();
        Device& d = *r.devices[1];
        int n = 0;
        while (!stop.load()) {
            const std::string now = local_now_text();
            const std::string req =
                signed_post(d, "/api/visits/batch", json({{"deviceNow", now}, {"items", r.batch_items(now)}}).dump(), now);
            exchange(r.client, 0x7F020001u + static_cast<std::uint32_t>(n++ / kRequestsPerAddress), r.port, req);
        }
    });
    // Gives the sender time to have batches under way before the first measurement.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    visits_day_loop(state, "day-busy");
    // visits_day_loop returns normally even after a failed call, so this point is reached. The
    // sender finishes the batch it is on, and must be joined before stop, which it holds by
    // reference, goes out of scope.
    stop = true;
    sender.join();
}

// Each pair measured in turn over three rounds, so that a passing load on
// the machine touches both sides of a ratio alike; the medians are over
// all rounds.
constexpr int kRounds = 3;
// Runs before main, and the benchmarks run in the order registered here, so a round finishes both
// sides of a ratio before the next begins. The Arg is the round number, which http_loop puts in
// the rate's key. Fixed iteration counts keep the samples known: 1,440 for the visits, 6 for each
// kind of batch, 45 for each day query.
const bool g_registered = [] {
    for (int round = 0; round < kRounds; ++round) {
        benchmark::RegisterBenchmark("BM_NginxGet", &BM_NginxGet)->Arg(round)->Threads(kDevices)->Iterations(60)->UseRealTime();
        benchmark::RegisterBenchmark("BM_PlainGet", &BM_PlainGet)->Arg(round)->Threads(kDevices)->Iterations(60)->UseRealTime();
        benchmark::RegisterBenchmark("BM_SignedVisit", &BM_SignedVisit)->Arg(round)->Threads(kDevices)->Iterations(60)->UseRealTime();
        benchmark::RegisterBenchmark("BM_SyncedAppend", &BM_SyncedAppend)->Arg(round)->Threads(kDevices)->Iterations(20)->UseRealTime();
    }
    for (int round = 0; round < kRounds; ++round) {
        benchmark::RegisterBenchmark("BM_Batch500JobAlone", &BM_Batch500JobAlone)->Arg(round)->Iterations(2)->UseRealTime();
        benchmark::RegisterBenchmark("BM_Batch500Https", &BM_Batch500Https)->Arg(round)->Iterations(2)->UseRealTime();
    }
    for (int round = 0; round < kRounds; ++round) {
        benchmark::RegisterBenchmark("BM_VisitsDayIdle", &BM_VisitsDayIdle)->Arg(round)->Iterations(15)->UseRealTime();
        benchmark::RegisterBenchmark("BM_VisitsDayUnderBatches", &BM_VisitsDayUnderBatches)->Arg(round)->Iterations(15)->UseRealTime();
    }
    return true;
}();

}  // namespace

// The middle of the three rounds. A round that did not run, for instance because of a filter flag,
// is created here as 0 and counted as such.
double median_rate(const std::string& key) {
    std::vector<double> v;
    for (int round = 0; round < kRounds; ++round) v.push_back(g_rates[key + "/" + std::to_string(round)]);
    return percentile(v, 0.5);
}

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    rig();
    vt::bench::Collector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A benchmark left out by a filter has an empty list here, which percentile reports as 0.
    auto& L = g_latencies_ms;
    std::printf("\nstudio of %d members and %d visits, %d devices, over loopback\n", kMembers, kVisits, kDevices);
    std::printf("signed /api/visit: %.0f req/s, p50 %.2f ms, p99 %.2f ms (target p99 under 50 ms%s)\n", median_rate("visit"),
                percentile(L["visit"], 0.5), percentile(L["visit"], 0.99), percentile(L["visit"], 0.99) < 50 ? "" : ", MISSED");
    std::printf("the disk's own floor for an acknowledged write, a 4 KiB append and fdatasync in the studio's folder: p50"
                " %.2f ms, p99 %.2f ms\n",
                percentile(L["sync"], 0.5), percentile(L["sync"], 0.99));
    std::printf("nginx GET kiosk.js: %.0f req/s, p50 %.2f ms, p99 %.2f ms; signed visits against it %.2fx (target at least"
                " 0.50x, goal 0.90x)\n",
                median_rate("nginx"), percentile(L["nginx"], 0.5), percentile(L["nginx"], 0.99),
                median_rate("visit") / median_rate("nginx"));
    std::printf("the server's own GET kiosk.js: %.0f req/s, p50 %.2f ms, p99 %.2f ms; signed visits against it %.2fx\n",
                median_rate("get"), percentile(L["get"], 0.5), percentile(L["get"], 0.99),
                median_rate("visit") / median_rate("get"));
    // With six samples the median is the fourth smallest, since 0.5 x 5 + 0.5 gives index 3. So
    // few cannot support a p99, hence the maximum in the line below.
    const double batch = percentile(L["batch"], 0.5), job = percentile(L["batch-job"], 0.5);
    std::printf("500-item batch over HTTPS: p50 %.1f ms, max %.1f ms (target under 2000 ms%s); the job alone: p50 %.1f ms;"
                " ratio %.2fx\n",
                batch, percentile(L["batch"], 1.0), percentile(L["batch"], 1.0) < 2000 ? "" : ", MISSED", job, batch / job);
    // With 45 samples the p99 printed below is index 44, the slowest call.
    const double idle = percentile(L["day-idle"], 0.5), busy = percentile(L["day-busy"], 0.5);
    std::printf("crm_visits_day: p50 %.2f ms idle, %.2f ms under batches (p99 %.2f ms); ratio %.2fx\n", idle, busy,
                percentile(L["day-busy"], 0.99), busy / idle);
    benchmark::Shutdown();
    return 0;
}
