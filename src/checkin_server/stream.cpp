// Connection I/O with deadlines and the OpenSSL BIO that carries the TLS
// records through it.
#include "checkin_server/stream.h"

#include <sys/socket.h>
#include <sys/time.h>

#include <openssl/bio.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace vt::ingressi {

namespace {

// Sets SO_RCVTIMEO or SO_SNDTIMEO to min(time left, the per-operation
// limit); false (errno set) when no time is left or the option fails.
bool arm(DeadlineStream& s, int option) {
    const auto left = s.deadline - SteadyClock::now();
    if (left <= SteadyClock::duration::zero()) {
        s.last_error = ETIMEDOUT;
        errno = ETIMEDOUT;
        return false;
    }
    // With 2 s left and a 5 s limit the wait is 2 s; with 30 s left it is 5 s.
    const auto wait = std::min<SteadyClock::duration>(left, s.per_operation);
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(wait).count();
    if (us <= 0) us = 1;  // a zero timeout would mean "wait for ever"
    auto& last = option == SO_RCVTIMEO ? s.receive_timeout : s.send_timeout;
    // Far from the deadline the wait stays at the per-operation limit, so repeated calls skip the
    // system call; near it the value shrinks and is set anew.
    if (last.count() == us) return true;
    // 1500000 microseconds become 1 s and 500000 microseconds.
    timeval tv{static_cast<time_t>(us / 1'000'000), static_cast<suseconds_t>(us % 1'000'000)};
    if (::setsockopt(s.fd, SOL_SOCKET, option, &tv, sizeof tv) != 0) {
        s.last_error = errno;
        // After a failure the socket's setting is not relied on; -1 can never equal `us`, which is
        // at least 1, so the next call sets the option again.
        last = std::chrono::microseconds(-1);
        return false;
    }
    last = std::chrono::microseconds(us);
    return true;
}

std::ptrdiff_t failed(DeadlineStream& s) {
    // An expired socket timeout arrives as EAGAIN and is renamed, so callers see ETIMEDOUT whether
    // the kernel or arm ran out of time. This reads errno, so no other call may come between the
    // failed one and this.
    s.last_error = (errno == EAGAIN || errno == EWOULDBLOCK) ? ETIMEDOUT : errno;
    return -1;
}

}  // namespace

std::ptrdiff_t read_with_deadline(DeadlineStream& s, char* buf, std::size_t len) {
    if (!arm(s, SO_RCVTIMEO)) return -1;
    const ssize_t n = ::recv(s.fd, buf, len, 0);
    return n < 0 ? failed(s) : n;
}

std::ptrdiff_t write_with_deadline(DeadlineStream& s, const char* buf, std::size_t len) {
    if (!arm(s, SO_SNDTIMEO)) return -1;
    const ssize_t n = ::send(s.fd, buf, len, MSG_NOSIGNAL);
    return n < 0 ? failed(s) : n;
}

bool write_all_with_deadline(DeadlineStream& s, const char* buf, std::size_t len) {
    while (len > 0) {
        // Each round arms the timeout again from the same deadline, so many short sends or
        // interruptions cannot extend the total time.
        const std::ptrdiff_t n = write_with_deadline(s, buf, len);
        if (n < 0) {
            if (s.last_error == EINTR) continue;
            return false;
        }
        if (n == 0) return false;  // "failed to write whole buffer"
        buf += n;
        len -= static_cast<std::size_t>(n);
    }
    return true;
}

namespace {

int bio_write(BIO* b, const char* data, int len) {
    // The retry flags are cleared and never set again, so OpenSSL takes a -1 as a final failure,
    // not as a request to call again.
    BIO_clear_retry_flags(b);
    auto* s = static_cast<DeadlineStream*>(BIO_get_data(b));
    if (len <= 0) return 0;
    while (true) {
        const std::ptrdiff_t n = write_with_deadline(*s, data, static_cast<std::size_t>(len));
        if (n < 0 && s->last_error == EINTR) continue;
        return n < 0 ? -1 : static_cast<int>(n);
    }
}

int bio_read(BIO* b, char* data, int len) {
    BIO_clear_retry_flags(b);
    auto* s = static_cast<DeadlineStream*>(BIO_get_data(b));
    if (len <= 0) return 0;
    const std::ptrdiff_t n = read_with_deadline(*s, data, static_cast<std::size_t>(len));
    // A 0 at the end of the stream passes through unchanged, and a count cannot exceed `len`, so
    // it fits an int.
    return n < 0 ? -1 : static_cast<int>(n);
}

long bio_ctrl(BIO*, int cmd, long, void*) {
    switch (cmd) {
        case BIO_CTRL_FLUSH: return 1;  // every write is sent at once
        default: return 0;
    }
}

int bio_create(BIO* b) {
    // OpenSSL refuses reads and writes on a BIO that is not marked initialised.
    BIO_set_init(b, 1);
    return 1;
}

BIO_METHOD* method() {
    // Built once, on first use, and shared by all the BIOs made here; the initialisation of a
    // local static is thread-safe.
    static BIO_METHOD* m = [] {
        BIO_METHOD* bm = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "ingressi deadline stream");
        BIO_meth_set_write(bm, bio_write);
        BIO_meth_set_read(bm, bio_read);
        BIO_meth_set_ctrl(bm, bio_ctrl);
        BIO_meth_set_create(bm, bio_create);
        return bm;
    }();
    return m;
}

}  // namespace

bio_st* new_deadline_bio(DeadlineStream* s) {
    BIO* b = BIO_new(method());
    // The caller gets null when the allocation failed. The method table has no destroy callback,
    // so freeing the BIO leaves the stream and its socket open.
    if (b) BIO_set_data(b, s);
    return b;
}

}  // namespace vt::ingressi
