// The deadline stream on a socket pair: a receive waits at most min(time
// left, the per-operation limit) and is not retried; no time left fails at
// once; a send to a peer that never reads gives up within the budget.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "checkin_server/stream.h"

namespace vt::test::ingressi {
namespace {

using namespace vt::ingressi;
using namespace std::chrono_literals;

struct Pair {
    int a = -1, b = -1;
    Pair() {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        a = fds[0];
        b = fds[1];
    }
    ~Pair() {
        ::close(a);
        ::close(b);
    }
};

double since(SteadyClock::time_point t) { return std::chrono::duration<double>(SteadyClock::now() - t).count(); }

// A wait ended by its limit: not before it, and well short of the longer
// limit a fault would have waited for, even on a machine busy enough to
// wake the test late.
void expect_waited(double seconds, double limit, double wrong_limit) {
    EXPECT_GE(seconds, limit - 0.02);
    EXPECT_LT(seconds, (limit + wrong_limit) / 2);
}

TEST(IngressiDeadlineStream, AReceiveWaitsAtMostThePerOperationLimit) {
    Pair p;
    DeadlineStream s{p.a, SteadyClock::now() + 5s, 200ms};
    char buf[16];
    auto t = SteadyClock::now();
    EXPECT_EQ(read_with_deadline(s, buf, sizeof buf), -1);
    EXPECT_EQ(s.last_error, ETIMEDOUT);
    expect_waited(since(t), 0.2, 5.0);
    // With less time left than the limit, the time left.
    t = SteadyClock::now();
    s.deadline = t + 100ms;
    s.per_operation = 2s;
    EXPECT_EQ(read_with_deadline(s, buf, sizeof buf), -1);
    expect_waited(since(t), 0.1, 2.0);
    // No time left: at once.
    t = SteadyClock::now();
    EXPECT_EQ(read_with_deadline(s, buf, sizeof buf), -1);
    EXPECT_EQ(s.last_error, ETIMEDOUT);
    EXPECT_LT(since(t), 1.0);
}

TEST(IngressiDeadlineStream, BytesAndTheEndOfTheStream) {
    Pair p;
    DeadlineStream s{p.a, SteadyClock::now() + 5s, 1s};
    ASSERT_EQ(::send(p.b, "abc", 3, 0), 3);
    char buf[16];
    EXPECT_EQ(read_with_deadline(s, buf, sizeof buf), 3);
    ::shutdown(p.b, SHUT_WR);
    EXPECT_EQ(read_with_deadline(s, buf, sizeof buf), 0);
}

TEST(IngressiDeadlineStream, ASendToAPeerThatNeverReadsGivesUp) {
    Pair p;
    const int small = 4096;
    ::setsockopt(p.a, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    const std::string big(8u << 20, 'x');
    const auto t = SteadyClock::now();
    DeadlineStream s{p.a, t + 300ms, 5s};
    EXPECT_FALSE(write_all_with_deadline(s, big.data(), big.size()));
    expect_waited(since(t), 0.3, 5.0);
    // A peer that went away: an error, not a signal.
    ::close(p.b);
    p.b = ::socket(AF_UNIX, SOCK_STREAM, 0);
    DeadlineStream gone{p.a, SteadyClock::now() + 1s, 1s};
    EXPECT_EQ(write_with_deadline(gone, "x", 1), -1);
    EXPECT_EQ(gone.last_error, EPIPE);
}

}  // namespace
}  // namespace vt::test::ingressi
