// Byte I/O of one connection with deadlines: the accepted socket and one
// deadline instant, reached by the TLS layer through an OpenSSL BIO of our
// own. Every receive and send waits at most min(time left, the per-operation
// limit); one that runs out fails and is not retried.
#pragma once

#include <chrono>
#include <cstddef>

struct bio_st;

namespace vt::ingressi {

using SteadyClock = std::chrono::steady_clock;

struct DeadlineStream {
    int fd = -1;
    SteadyClock::time_point deadline;
    std::chrono::milliseconds per_operation{5000};
    // errno of the last failure (ETIMEDOUT for "tempo scaduto").
    int last_error = 0;
    // The receive and send timeouts last set on the socket (none yet), so
    // that an unchanged one is not set again.
    std::chrono::microseconds receive_timeout{-1};
    std::chrono::microseconds send_timeout{-1};
};

inline constexpr const char* kTimedOut = "tempo scaduto";

// One receive: a count, 0 at the end of the stream, -1 on failure or when
// no time is left.
std::ptrdiff_t read_with_deadline(DeadlineStream& s, char* buf, std::size_t len);
// One send (MSG_NOSIGNAL): a count or -1.
std::ptrdiff_t write_with_deadline(DeadlineStream& s, const char* buf, std::size_t len);
// Sends all bytes; an interrupted send is retried; false on failure.
bool write_all_with_deadline(DeadlineStream& s, const char* buf, std::size_t len);

// A BIO over the stream (not owned; it must outlive the BIO).
bio_st* new_deadline_bio(DeadlineStream* s);

}  // namespace vt::ingressi
