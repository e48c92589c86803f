// One connection: blocking socket without send coalescing, a TLS server
// connection over the deadline stream, one request, one response, close.
#include "checkin_server/http.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include "checkin_server/stream.h"
#include "checkin_server/request.h"
#include "checkin_server/routes.h"

namespace vt::ingressi {

namespace {

// Bodies up to this size leave in the same write as the head.
constexpr std::size_t kCoalesceBody = 12 * 1024;

// The decrypted request bytes, each read behind the read budget.
class TlsSource final : public ByteSource {
public:
    TlsSource(SSL* ssl, SteadyClock::time_point start, std::chrono::milliseconds budget)
        : ssl_(ssl), start_(start), budget_(budget) {}
    std::ptrdiff_t read(char* buf, std::size_t max) override {
        const int n = SSL_read(ssl_, buf, static_cast<int>(max));
        if (n > 0) return n;
        const int err = SSL_get_error(ssl_, n);
        ERR_clear_error();
        return err == SSL_ERROR_ZERO_RETURN ? 0 : -1;
    }
    bool expired() override { return SteadyClock::now() - start_ > budget_; }

private:
    SSL* ssl_;
    SteadyClock::time_point start_;
    std::chrono::milliseconds budget_;
};

bool write_all(SSL* ssl, const std::string& bytes) {
    if (bytes.empty()) return true;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const int n = SSL_write(ssl, bytes.data() + done, static_cast<int>(bytes.size() - done));
        if (n <= 0) {
            ERR_clear_error();
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Frees the TLS connection and closes the socket however the exchange
// ends, an exception included.
struct Closer {
    int fd;
    SSL* ssl = nullptr;
    ~Closer() {
        if (ssl) SSL_free(ssl);
        ::close(fd);
        ERR_clear_error();
    }
};

}  // namespace

void handle_connection(int fd, const SocketAddr& peer, ContestoIngressi& ctx, ssl_ctx_st* tls) {
    // Accepted sockets may carry the listener's non-blocking mode.
    // The stream outlives the TLS connection that reads through it.
    DeadlineStream stream;
    stream.fd = fd;
    stream.per_operation = ctx.deadlines.per_receive;
    Closer closer{fd};
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return;
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

    SSL* ssl = SSL_new(tls);
    if (!ssl) return;
    closer.ssl = ssl;
    BIO* bio = new_deadline_bio(&stream);
    if (!bio) return;
    SSL_set_bio(ssl, bio, bio);
    SSL_set_accept_state(ssl);

    const auto read_start = SteadyClock::now();
    stream.deadline = read_start + ctx.deadlines.read_total;
    TlsSource src(ssl, read_start, ctx.deadlines.read_total);
    Lettura got = read_request(src);

    const bool handshake_done = SSL_is_init_finished(ssl) == 1;
    Risposta answer;
    std::string header_path = "/api/";
    bool respond = handshake_done && got.kind != Lettura::Kind::silent;
    if (respond && got.kind == Lettura::Kind::framing) {
        ctx.guardie.record_refusal(peer.ip, ctx.unix_now());
        if (got.status == 413) drain_upload(src);
        answer = error_response(got.status, "bad-request");
    } else if (respond) {
        got.request.peer = peer;
        header_path = got.request.path;
        answer = route_request(std::move(got.request), ctx);
    }

    if (respond) {
        stream.deadline = SteadyClock::now() + ctx.deadlines.write_total;
        stream.per_operation = ctx.deadlines.per_receive;
        // The head, then the body: one write when the body is small, so that
        // both travel in one record.
        std::string head = response_head(answer, header_path);
        if (answer.body.size() <= kCoalesceBody) {
            head += answer.body;
            write_all(ssl, head);
        } else if (write_all(ssl, head)) {
            write_all(ssl, answer.body);
        }
        // The closing alert is attempted whatever happened above.
        SSL_shutdown(ssl);
    }
}

}  // namespace vt::ingressi
