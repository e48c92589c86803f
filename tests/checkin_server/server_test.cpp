// The check-in server started and stopped on loopback addresses through its
// injected parts: what a start refuses and leaves behind, the routes and
// served files over TLS, the framing statuses, the guards seen from a
// client, the caps with short deadlines, and a refused thread start.
#include <gtest/gtest.h>

#include <brotli/decode.h>
#include <sys/stat.h>

#include <fstream>

#include "checkin_server/routes.h"
#include "checkin_server_support.h"

namespace vt::test::ingressi {
namespace {

// Builds a well-formed GET with exactly n header fields, so that only their number can upset the
// server. With n = 2 the head is the request line, "X-H0: v", "X-H1: v" and the blank line.
std::string head_lines(int n) {
    std::string s = "GET / HTTP/1.1\r\n";
    for (int i = 0; i < n; ++i) s += "X-H" + std::to_string(i) + ": v\r\n";
    // The blank line ends the head; without it the server would keep waiting for more fields
    // instead of judging these.
    return s + "\r\n";
}

TEST(IngressiServer, StartsOnTheInjectedAddressesAndStops) {
    // Counted before the TestServer exists, so the last check, made after the inner scope has
    // destroyed it, covers everything the server and its helper started.
    const int threads_before = count_threads();
    {
        TestServer s({"127.0.0.2", "127.0.0.3"});
        ASSERT_TRUE(s.start());
        ASSERT_EQ(s.server().addresses.size(), 2u);
        EXPECT_EQ(to_text(s.address(0).ip), "127.0.0.2");
        EXPECT_EQ(to_text(s.address(1).ip), "127.0.0.3");
        EXPECT_EQ(s.address(0).port, s.address(1).port);
        // The state keeps the port that was asked for, here 0, while the addresses carry the one
        // really bound, which both listeners share.
        EXPECT_EQ(s.stato->port, 0);
        EXPECT_EQ(count_threads(), threads_before + 2);  // one accept loop per address
        EXPECT_EQ(s.context().fingerprint, *pem_fingerprint(s.root_pem()));
        // The request goes to the second address, so the 200 shows that the other listener serves
        // too and not just the first.
        const auto a = exchange(s.address(1), "127.0.0.9", get("/"), s.root_pem());
        EXPECT_EQ(a.status, 200);
        // Copied before the stop, since stato->server is expected to be empty afterwards and the
        // old address is still needed for the last connection attempt.
        const SocketAddr was = s.address(1);
        const auto started = Steady::now();
        s.stop();
        EXPECT_LT(Steady::now() - started, 2s);  // prompt, even on a busy machine
        EXPECT_FALSE(s.stato->server);
        EXPECT_FALSE(s.stato->last_error);
        EXPECT_EQ(tcp_connect("127.0.0.9", was), -1);  // the listener is closed
    }
    EXPECT_EQ(count_threads(), threads_before);
}

// Each block breaks one stage of the start on a TestServer of its own: the address list, the data
// folder, the certificate files, then the bind. The texts are compared in full, so rewording a
// message means changing it here too.
TEST(IngressiServer, StartFailuresLeaveNothingBound) {
    {
        // The empty vector is spelled out because a default-constructed TestServer does have an
        // address to start on, as the tests further down show.
        TestServer s(std::vector<std::string>{});
        auto r = s.start();
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "nessun indirizzo di rete locale");
        EXPECT_EQ(s.stato->last_error, "nessun indirizzo di rete locale");
    }
    {
        // A link-local IPv6 address and a text that is no address are both dropped, which leaves
        // the same error as an empty list.
        TestServer s({"fe80::1", "no address"});
        EXPECT_EQ(s.start().error(), "nessun indirizzo di rete locale");
    }
    {
        TestServer s;
        s.ambiente.data_dir = nullptr;
        EXPECT_EQ(s.start().error(), "cartella dati non determinabile");
    }
    {
        // The data folder below a regular file: no socket is tried.
        TestServer s;
        // With "file" a regular file, creating "file/dati" fails with ENOTDIR, the source of the
        // "Not a directory" text below.
        std::ofstream(s.dir / "file") << "x";
        s.ambiente.data_dir = [d = s.dir.path()]() -> Result<std::filesystem::path, std::string> {
            return d / "file" / "dati";
        };
        // Set by the socket seam if it is ever called. The error text alone would not show whether
        // a socket had been tried before the certificate failed.
        bool listened = false;
        s.ambiente.listen = [&](const IpAddr&, std::uint16_t) -> Result<int, int> {
            listened = true;
            return std::unexpected(EINVAL);
        };
        EXPECT_EQ(s.start().error(), "certificato: Not a directory");
        EXPECT_FALSE(listened);
    }
    {
        // Access refused by the socket seam.
        TestServer s({"127.0.0.2"});
        s.ambiente.listen = [](const IpAddr&, std::uint16_t) -> Result<int, int> { return std::unexpected(EACCES); };
        // EACCES gets the same "porta occupata" prefix as a port in use; the EADDRNOTAVAIL case
        // below shows an error that gets only address, port and system text.
        EXPECT_EQ(s.start(8787).error(), "porta occupata: 127.0.0.2:8787: Permission denied");
        // The requested port stays recorded although the start failed.
        EXPECT_EQ(s.stato->port, 8787);
    }
    {
        // Another error of the bind.
        TestServer s({"127.0.0.2"});
        s.ambiente.listen = [](const IpAddr&, std::uint16_t) -> Result<int, int> {
            return std::unexpected(EADDRNOTAVAIL);
        };
        EXPECT_EQ(s.start(9000).error(), "127.0.0.2:9000: Cannot assign requested address");
    }
}

TEST(IngressiServer, SecondAddressBusyStopsTheWholeStart) {
    // Take a port on 127.0.0.5, then start on 127.0.0.4 and 127.0.0.5.
    const int busy = system_listen(loopback("127.0.0.5"), 0).value();
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    ::getsockname(busy, reinterpret_cast<sockaddr*>(&sa), &len);
    // The port in sockaddr_in is in network byte order and has to be converted before it is passed
    // on as a number.
    const std::uint16_t port = ntohs(sa.sin_port);
    // The free address comes first and the busy one second, so the failure strikes when there is
    // already a listener to undo.
    TestServer s({"127.0.0.4", "127.0.0.5"});
    auto r = s.start(port);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "porta occupata: 127.0.0.5:" + std::to_string(port) + ": Address already in use");
    // The first address is free again.
    auto again = system_listen(loopback("127.0.0.4"), port);
    ASSERT_TRUE(again);
    ::close(*again);
    ::close(busy);
}

// Calls start_listeners directly, because a full start makes its own certificates and could not be
// handed broken ones. The five calls share one socket seam, and the flag checked at the end proves
// that none of them reached it.
TEST(IngressiServer, UnusableKeyOrCertificateFailsBeforeAnyPort) {
    const std::vector<IpAddr> one{loopback("127.0.0.2")};
    TempDir d;
    const auto certs = *load_or_create_server_certificate(d.path(), one, unix_seconds_now());
    auto ctx = build_context("der", {}, {}, Ambiente(), {});
    bool listened = false;
    ListenSocket listen = [&](const IpAddr&, std::uint16_t) -> Result<int, int> {
        listened = true;
        return std::unexpected(EINVAL);
    };
    ServerCertificates no_key = certs;
    // The certificate text stands in the key's place: valid PEM, but with no private key in it.
    no_key.server_key_pem = certs.server_pem;
    auto r = start_listeners(ctx, one, 0, no_key, listen);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("certificato: chiave illeggibile: ")) << r.error();
    ServerCertificates bad_cert = certs;
    // The BEGIN and END markers are right and only the content between them cannot be decoded.
    bad_cert.server_pem = "-----BEGIN CERTIFICATE-----\r\nnot base64!\r\n-----END CERTIFICATE-----\r\n";
    r = start_listeners(ctx, one, 0, bad_cert, listen);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("certificato: certificato illeggibile: ")) << r.error();
    ServerCertificates other_key = certs;
    // This key is readable but belongs to a freshly made root, so each half parses and only the
    // match between key and certificate fails.
    other_key.server_key_pem = generate_root_certificate(unix_seconds_now())->key_pem;
    r = start_listeners(ctx, one, 0, other_key, listen);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("certificato: ")) << r.error();
    // An empty list is refused here as well, with a different text from the one a full start
    // gives.
    r = start_listeners(ctx, {}, 0, certs, listen);
    EXPECT_EQ(r.error(), "nessun indirizzo su cui ascoltare");
    // A public address is refused by name before any bind, which keeps the server on local
    // networks.
    r = start_listeners(ctx, {IpAddr::v4(8, 8, 8, 8)}, 0, certs, listen);
    EXPECT_EQ(r.error(), "8.8.8.8 non e' un indirizzo di rete locale");
    EXPECT_FALSE(listened);
}

TEST(IngressiServer, AStoredRootThatIsNotPemIsReplaced) {
    TestServer s;
    // The first start creates the certificate files in the data folder; the stop comes before one
    // of them is overwritten.
    ASSERT_TRUE(s.start());
    s.stop();
    // A root whose CERTIFICATE block does not decode, with its key intact,
    // is unusable and replaced; a server start then still succeeds.
    std::ofstream(s.dir / "dati" / kRootCertFile) << "-----BEGIN CERTIFICATE-----\r\n!!\r\n-----END CERTIFICATE-----\r\n";
    // The same TestServer starts again on the same data folder, so it meets the damaged root and
    // not an empty folder.
    EXPECT_TRUE(s.start());
}

// Every test of this fixture gets a freshly started server, so request counts, refusals and blocks
// do not carry over from one test to the next.
class IngressiRoutes : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
    // server that did not start.
    void SetUp() override { ASSERT_TRUE(s_.start()); }
    TestServer s_;
    // The guards count by client address. Tests that provoke refusals or the rate limit therefore
    // pass a source address of their own instead of the default.
    Answer ask(const std::string& bytes, const std::string& from = "127.0.0.7") {
        return exchange(s_.address(), from, bytes, s_.root_pem());
    }
};

TEST_F(IngressiRoutes, ServedFilesAndTheRootCertificate) {
    // Walks the server's own route table, so a newly added file is checked without touching this
    // test. Routes with another handler, such as the certificate, are passed over.
    for (const auto& route : routes()) {
        if (route.handler != &serve_file) continue;
        const auto a = ask(get(std::string(route.path)));
        EXPECT_EQ(a.status, 200) << route.path;
        EXPECT_EQ(a.body, route.bytes) << route.path;
        EXPECT_EQ(a.header("Content-Type"), route.content_type) << route.path;
        EXPECT_EQ(a.header("Cache-Control"), "no-cache") << route.path;
        EXPECT_EQ(a.header("Content-Length"), std::to_string(route.bytes.size()));
        EXPECT_EQ(a.header("Connection"), "close");
    }
    // The query plays no part in finding the page, and /abbina gives the same bytes as the root
    // path.
    EXPECT_EQ(ask(get("/abbina?t=abc&f=01:02")).body, ask(get("/")).body);
    const auto cert = ask(get("/certificato"));
    EXPECT_EQ(cert.status, 200);
    // The download is the binary DER form of the same root whose PEM text this client uses for its
    // TLS connection.
    EXPECT_EQ(cert.body, *certificate_der(s_.root_pem()));
    EXPECT_EQ(cert.header("Content-Type"), "application/x-x509-ca-cert");
    EXPECT_EQ(cert.header("Content-Disposition"), "attachment; filename=\"ventora-studio.crt\"");
    EXPECT_EQ(cert.header("Cache-Control"), "no-cache");
    // HTTP/1.0 is answered with an HTTP/1.1 status line.
    const auto old = ask("GET / HTTP/1.0\r\n\r\n");
    EXPECT_TRUE(old.head.starts_with("HTTP/1.1 200 OK\r\n"));
}

// A client that accepts brotli gets each file compressed, with the same bytes
// once decoded; one that does not, or refuses it with q=0, gets them as they
// are. Either answer names Accept-Encoding in Vary.
TEST_F(IngressiRoutes, FilesGoBrotliCompressedWhereTheClientAcceptsIt) {
    struct Case {
        const char* accept;  // the Accept-Encoding line, or none
        bool packed;
    };
    // The coding name is matched without regard to case and with spaces around the semicolon
    // allowed. A q of zero refuses it however many decimals it has, and "brotli" is not the
    // registered token "br".
    const Case cases[] = {
        {"gzip, deflate, br, zstd", true}, {"BR", true},         {"br;q=0.5", true},   {" gzip ;q=1, br ; q=1.0", true},
        {nullptr, false},                  {"gzip, deflate", false}, {"br;q=0", false}, {"br;q=0.000", false},
        {"brotli", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.accept ? c.accept : "(none)");
        for (const auto& route : routes()) {
            if (route.handler != &serve_file) continue;
            SCOPED_TRACE(std::string(route.path));
            std::string request = "GET " + std::string(route.path) + " HTTP/1.1\r\nHost: tablet\r\n";
            if (c.accept) request += std::string("Accept-Encoding: ") + c.accept + "\r\n";
            const auto a = ask(request + "\r\n");
            ASSERT_EQ(a.status, 200);
            EXPECT_EQ(a.header("Content-Type"), route.content_type);
            // A route without a compressed form goes out plain even to a client that accepts
            // brotli, and then carries no Vary either, since its answer never differs.
            const bool packed = c.packed && !route.brotli.empty();
            EXPECT_EQ(a.header("Content-Encoding"), packed ? "br" : "");
            EXPECT_EQ(a.header("Vary"), route.brotli.empty() ? "" : "Accept-Encoding");
            EXPECT_EQ(a.header("Content-Length"), std::to_string(a.body.size()));
            if (!packed) {
                EXPECT_EQ(a.body, route.bytes);
                continue;
            }
            EXPECT_LT(a.body.size(), route.bytes.size());
            std::string plain(route.bytes.size(), '\0');
            // Goes in as the room in the buffer and comes back as the decoded length. Output
            // longer than the original file would make the decoder fail instead of writing past
            // the end.
            std::size_t size = plain.size();
            ASSERT_EQ(BrotliDecoderDecompress(a.body.size(), reinterpret_cast<const std::uint8_t*>(a.body.data()), &size,
                                              reinterpret_cast<std::uint8_t*>(plain.data())),
                      BROTLI_DECODER_RESULT_SUCCESS);
            EXPECT_EQ(std::string_view(plain).substr(0, size), route.bytes);
            EXPECT_EQ(size, route.bytes.size());
        }
    }
    // The script and the page's style always have their compressed form.
    EXPECT_FALSE(find_route("/jsqr.js")->brotli.empty());
    EXPECT_FALSE(find_route("/kiosk.css")->brotli.empty());
}

TEST_F(IngressiRoutes, WrongMethodsUnknownPathsAndQueries) {
    struct Case {
        std::string bytes;
        int status;
        const char* code;
        const char* cache;
    };
    // Paths are matched exactly, so a trailing slash or capitals give 404, and a query on an /api/
    // path is a 400. The cache rule follows the path, not the status: below /api/ it is no-store
    // even for an unknown name, elsewhere no-cache.
    const std::vector<Case> cases = {
        {get("/api/visit"), 405, "method-not-allowed", "no-store"},
        {"POST /kiosk.js HTTP/1.1\r\n\r\n", 405, "method-not-allowed", "no-cache"},
        {"DELETE / HTTP/1.1\r\n\r\n", 405, "method-not-allowed", "no-cache"},
        {"HEAD /certificato HTTP/1.1\r\n\r\n", 405, "method-not-allowed", "no-cache"},
        {get("/favicon.ico"), 404, "not-found", "no-cache"},
        {get("/abbina/"), 404, "not-found", "no-cache"},
        {get("/KIOSK.JS"), 404, "not-found", "no-cache"},
        {"POST /api/visit?x=1 HTTP/1.1\r\n\r\n", 400, "bad-request", "no-store"},
        {"POST /api/nothing HTTP/1.1\r\n\r\n", 404, "not-found", "no-store"},
        // Without a database the endpoints cannot read the tablet switch.
        {"POST /api/pair HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}", 503, "unavailable", "no-store"},
    };
    for (const auto& c : cases) {
        const auto a = ask(c.bytes);
        EXPECT_EQ(a.status, c.status) << c.bytes;
        EXPECT_EQ(a.body, std::string(R"({"error":")") + c.code + "\"}") << c.bytes;
        EXPECT_EQ(a.header("Content-Type"), "application/json; charset=utf-8");
        EXPECT_EQ(a.header("Cache-Control"), c.cache) << c.bytes;
        EXPECT_EQ(a.header("X-Frame-Options"), "DENY");
    }
    // Ten error answers went to one address, and ten refusals would block it; none of these counts
    // as one, not even the 400.
    EXPECT_TRUE(s_.context().guardie.refusal_entries().empty());
}

TEST_F(IngressiRoutes, FramingErrorsAnswerBadRequestAndCountAsRefusals) {
    // In order: a lower-case method, an unsupported version, a transfer coding, too many header
    // fields, and a second request sent behind the first. The statuses differ, but the body is the
    // same "bad-request" for all.
    const std::vector<std::pair<std::string, int>> cases = {
        {"get / HTTP/1.1\r\n\r\n", 400},
        {"GET / HTTP/2.0\r\n\r\n", 505},
        {"GET / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", 501},
        {head_lines(33), 431},
        {"GET / HTTP/1.1\r\n\r\nGET / HTTP/1.1\r\n\r\n", 400},
    };
    for (const auto& [bytes, status] : cases) {
        const auto a = ask(bytes, "127.0.0.8");
        EXPECT_EQ(a.status, status) << bytes;
        EXPECT_EQ(a.body, R"({"error":"bad-request"})");
        EXPECT_EQ(a.header("Cache-Control"), "no-store");
    }
    const auto e = s_.context().guardie.refusal_entries();
    ASSERT_EQ(e.size(), 1u);
    // One entry stands for the address and carries the count, here five. That is below the ten
    // that block, so the last case still gets its answer.
    EXPECT_EQ(e[0].second, cases.size());
}

TEST_F(IngressiRoutes, OversizedBodyIsDrainedThenAnswered413) {
    // Driven by hand rather than through ask, because head and body are sent in separate steps
    // before the answer is read.
    const int fd = tcp_connect("127.0.0.10", s_.address());
    TlsConn c(fd, s_.root_pem(), "127.0.0.1");
    ASSERT_TRUE(c.handshake());
    // The declared length is one byte more than 65,536.
    ASSERT_TRUE(c.send("POST /api/visit HTTP/1.1\r\nContent-Length: 65537\r\n\r\n"));
    // The upload: the server reads up to 131,072 bytes of it away first.
    ASSERT_TRUE(c.send(std::string(140'000, 'x')));
    const auto a = c.read_answer();
    EXPECT_EQ(a.status, 413);
    EXPECT_EQ(a.body, R"({"error":"bad-request"})");
}

TEST_F(IngressiRoutes, SilentClientsGetNoAnswerAndNoRefusal) {
    // Connects, completes the handshake and closes with the closing alert.
    {
        const int fd = tcp_connect("127.0.0.11", s_.address());
        TlsConn c(fd, s_.root_pem(), "127.0.0.1");
        ASSERT_TRUE(c.handshake());
        // Sends the TLS closing alert without any request before it; status 0 below means that no
        // answer came.
        SSL_shutdown(c.ssl());
        EXPECT_EQ(c.read_answer(5s).status, 0);
    }
    // Connects and closes before the handshake.
    ::close(tcp_connect("127.0.0.11", s_.address()));
    // Waits until the connection threads have ended, so that the check for refusals cannot pass
    // merely because the server had not got to them yet.
    ASSERT_TRUE(wait_until([] { return count_threads(kConnectionThreadName) == 0; }, 5s));
    EXPECT_TRUE(s_.context().guardie.refusal_entries().empty());
}

// The 121st request of an address in a minute gets 429; the tenth refusal
// blocks the address, whose next connections close before any byte, until
// 900 s have passed.
TEST_F(IngressiRoutes, RateLimitAndBlockSeenFromAClient) {
    for (int i = 0; i < 120; ++i) ASSERT_EQ(ask(get("/kiosk.css"), "127.0.0.12").status, 200) << i;
    const auto over = ask(get("/kiosk.css"), "127.0.0.12");
    EXPECT_EQ(over.status, 429);
    EXPECT_EQ(over.body, R"({"error":"rate-limited"})");
    // The limit is kept for each address, so a neighbour is served meanwhile.
    EXPECT_EQ(ask(get("/kiosk.css"), "127.0.0.13").status, 200);
    // The test moves the clock itself, so the minute passes without waiting.
    s_.clock.advance(60);
    EXPECT_EQ(ask(get("/kiosk.css"), "127.0.0.12").status, 200);

    // Also the tenth of these gets its 400: the block takes effect from the next connection on.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(ask("get / HTTP/1.1\r\n\r\n", "127.0.0.14").status, 400) << i;
    for (int i = 0; i < 3; ++i) {
        const int fd = tcp_connect("127.0.0.14", s_.address());
        // No handshake is tried here; the server has to close the bare TCP connection without
        // sending anything.
        EXPECT_TRUE(closed_without_bytes(fd, 2s));
        ::close(fd);
    }
    EXPECT_EQ(ask(get("/"), "127.0.0.15").status, 200);
    // One second short of 900 the address is still shut out, and one second later it is served.
    // The attempts made during the block did not prolong it.
    s_.clock.advance(899);
    EXPECT_EQ(exchange(s_.address(), "127.0.0.14", get("/")).status, 0);
    s_.clock.advance(1);
    EXPECT_EQ(ask(get("/"), "127.0.0.14").status, 200);
}

TEST(IngressiServerGuards, HandlerRefusalsAreRecordedAndBlock) {
    TestServer s;
    // The second member of Esito decides whether the answer counts as a refusal. Both tokens get
    // the same 401, so only that flag can make the difference. The replacement is put in place
    // before the start.
    s.ambiente.replaced_handlers["/api/visit"] = [](const Richiesta& r, ContestoIngressi&, std::int64_t) {
        return Esito{error_response(401, "unauthorized"), r.bearer != "good"};
    };
    ASSERT_TRUE(s.start());
    auto post = [&](const std::string& token) {
        return exchange(s.address(), "127.0.0.16",
                        "POST /api/visit HTTP/1.1\r\nAuthorization: Bearer " + token + "\r\n\r\n", s.root_pem());
    };
    EXPECT_EQ(post("good").status, 401);
    EXPECT_TRUE(s.context().guardie.refusal_entries().empty());
    for (int i = 0; i < 10; ++i) EXPECT_EQ(post("bad").status, 401);
    EXPECT_TRUE(s.context().guardie.is_blocked(loopback("127.0.0.16"), s.context().unix_now()));
    // Once blocked, the address gets nothing, not even with the token that was never counted.
    EXPECT_EQ(post("good").status, 0);
}

// Short deadlines keep this quick; the soak tests hold the real ones.
TEST(IngressiServerCaps, FourPerPeerAndThirtyTwoInAll) {
    TestServer s;
    // Short, yet long enough for the held connections to stay open until the total of 32 has been
    // checked.
    s.ambiente.deadlines = {3000ms, 3000ms, 1000ms, 100ms};
    ASSERT_TRUE(s.start());
    // Four held from one address (handshake done, head not finished).
    std::vector<std::unique_ptr<TlsConn>> held;
    // Leaves a request head unfinished, so the server keeps waiting and the connection keeps its
    // place. The vector owns the connection, and erasing an entry closes it.
    auto hold = [&](const std::string& from) {
        const int fd = tcp_connect(from, s.address());
        auto c = std::make_unique<TlsConn>(fd);
        EXPECT_TRUE(c->handshake());
        EXPECT_TRUE(c->send("GET / HT"));
        held.push_back(std::move(c));
    };
    for (int i = 0; i < 4; ++i) hold("127.0.1.1");
    // The server counts on its own threads, so the number is polled instead of read once.
    ASSERT_TRUE(wait_until([&] { return s.server().counts->open() == 4; }, 2s));
    const int fifth = tcp_connect("127.0.1.1", s.address());
    EXPECT_TRUE(closed_without_bytes(fifth, 2s));
    ::close(fifth);
    EXPECT_EQ(s.server().counts->open_from(loopback("127.0.1.1")), 4u);
    for (int i = 0; i < 28; ++i) hold("127.0.1." + std::to_string(10 + i));
    ASSERT_TRUE(wait_until([&] { return s.server().counts->open() == 32; }, 2s));
    const int extra = tcp_connect("127.0.1.200", s.address());
    EXPECT_TRUE(closed_without_bytes(extra, 2s));
    ::close(extra);
    EXPECT_EQ(s.server().counts->open_from(loopback("127.0.1.200")), 0u);
    // One closes: admission resumes.
    held.erase(held.begin());
    ASSERT_TRUE(wait_until([&] { return s.server().counts->open() == 31; }, 2s));
    EXPECT_EQ(exchange(s.address(), "127.0.1.200", get("/")).status, 200);
    held.clear();
    EXPECT_TRUE(wait_until([&] { return s.server().counts->open() == 0; }, 5s));
}

TEST(IngressiServerCaps, ARefusedThreadStartGivesThePlaceBack) {
    TestServer s;
    // The first call finds 1 and is refused, the next finds 0 and starts a real thread, as do
    // later ones. It is shared and atomic because the stored function is called from the server's
    // threads.
    auto refusals = std::make_shared<std::atomic<int>>(1);
    s.ambiente.start_thread = [refusals](const char* name, std::function<void()> body) {
        if (refusals->fetch_sub(1) > 0) return false;
        return system_start_thread(name, std::move(body));
    };
    ASSERT_TRUE(s.start());
    const int fd = tcp_connect("127.0.0.17", s.address());
    EXPECT_TRUE(closed_without_bytes(fd, 2s));
    ::close(fd);
    // Read without waiting: the place must already be back by the time the client has seen the
    // connection close.
    EXPECT_EQ(s.server().counts->open(), 0u);
    EXPECT_EQ(exchange(s.address(), "127.0.0.17", get("/")).status, 200);
    EXPECT_TRUE(wait_until([&] { return s.server().counts->open() == 0; }, 2s));
}

TEST(IngressiServerCaps, AFinishedConnectionThreadTakesTheNextThenEnds) {
    TestServer s;
    // Longer than the 1 s allowed below for the thread to start waiting, and shorter than the 3 s
    // allowed for it to end.
    s.ambiente.deadlines.thread_idle = 1500ms;
    ASSERT_TRUE(s.start());
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(exchange(s.address(), "127.0.0.20", get("/")).status, 200);
        // The next connection may only come once the thread is waiting; sooner, it could cause a
        // second thread and break the count of one.
        ASSERT_TRUE(wait_until([&] { return s.server().threads->waiting() == 1; }, 1s));
        EXPECT_EQ(count_threads(kConnectionThreadName), 1);
    }
    EXPECT_TRUE(wait_until([] { return count_threads(kConnectionThreadName) == 0; }, 3s));
    EXPECT_EQ(s.server().threads->waiting(), 0u);
    // With the idle thread gone, a new connection must still get a thread.
    EXPECT_EQ(exchange(s.address(), "127.0.0.20", get("/")).status, 200);
}

// An exception leaving a thread's function would end the whole process, so it has to be caught on
// the way. The client gets no answer, the place comes back, and the next request is served.
TEST(IngressiServerCaps, AHandlerThatThrowsGivesThePlaceBack) {
    TestServer s;
    s.ambiente.replaced_handlers["/api/visits/batch"] = [](const Richiesta&, ContestoIngressi&, std::int64_t) -> Esito {
        throw std::runtime_error("boom");
    };
    ASSERT_TRUE(s.start());
    EXPECT_EQ(exchange(s.address(), "127.0.0.18", "POST /api/visits/batch HTTP/1.1\r\n\r\n").status, 0);
    EXPECT_TRUE(wait_until([&] { return s.server().counts->open() == 0; }, 2s));
    EXPECT_EQ(exchange(s.address(), "127.0.0.18", get("/")).status, 200);
}

// The range that saving the settings accepts, so that a stored port is
// always the one the server uses.
TEST(IngressiServer, PortRule) {
    // Both ends, 1024 and 65535, are kept; everything outside gives 8787. The stored value is 64
    // bits wide, so 65536 arrives as it is instead of wrapping to 0.
    const std::pair<std::int64_t, std::uint16_t> cases[] = {
        {0, 8787}, {70000, 8787}, {-5, 8787}, {1, 8787}, {1023, 8787}, {1024, 1024}, {65535, 65535}, {65536, 8787},
    };
    for (const auto& [stored, used] : cases) EXPECT_EQ(effective_port(stored), used) << stored;
}

TEST(IngressiServer, ExitStopsTheServerOfTheApplication) {
    Ambiente a;
    a.addresses = [] { return std::vector<std::string>{"127.0.0.19"}; };
    TempDir d;
    a.data_dir = [p = d.path()]() -> Result<std::filesystem::path, std::string> { return p; };
    AppHandle app;
    app.states = std::make_shared<States>();
    // The application state owns the Stato, and the reference taken next stays valid only as long
    // as that state does.
    app.states->manage(std::make_unique<Stato>(a));
    Stato& st = app.states->get<Stato>();
    {
        // The lock is held for restart_server alone; the inner scope releases it before the exit
        // call.
        std::lock_guard lk(st.server_mu);
        ASSERT_TRUE(restart_server(st, 0, app));
    }
    on_exit_stop_checkin(app);
    EXPECT_FALSE(st.server);
}

}  // namespace
}  // namespace vt::test::ingressi
