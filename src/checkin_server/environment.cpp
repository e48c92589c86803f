// The real parts that the check-in server takes by default.
#include "checkin_server/environment.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <system_error>
#include <thread>

#include "crm/devices/devices.h"

namespace vt::ingressi {

// Real implementations of the clock, listening socket, thread start and database runners, which an
// `Ambiente` holds unless a member is replaced. Failures come back as values, an errno from the
// socket and false from the thread start, so callers need no exception handling for them. The
// address list comes from the injected source when there is one.
Clock system_clock() {
    Clock c;
    c.unix_now = [] {
        const auto s =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
        return s < 0 ? std::uint64_t{0} : static_cast<std::uint64_t>(s);
    };
    c.local_now = [] {
        const auto now = std::chrono::system_clock::now();
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch());
        const std::time_t t = std::chrono::system_clock::to_time_t(now);
        std::tm tm{};
        localtime_r(&t, &tm);
        const auto offset = std::chrono::seconds(tm.tm_gmtoff);
        // Adding the zone offset, daylight saving included, turns the UTC count into local time:
        // 12:00:00.25 UTC at offset 3600 gives 13:00:00.25.
        return LocalDateTime(us + offset);
    };
    return c;
}

Result<int, int> system_listen(const IpAddr& ip, std::uint16_t port) {
    if (ip.v6) return std::unexpected(EAFNOSUPPORT);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::unexpected(errno);
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    // The four bytes are copied unswapped, so `ip.bytes` must start with the IPv4 address in
    // network order.
    std::memcpy(&sa.sin_addr, ip.bytes.data(), 4);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, 128) != 0) {
        // Saved before `close`, which may overwrite errno.
        const int err = errno;
        ::close(fd);
        return std::unexpected(err);
    }
    return fd;
}

bool system_start_thread(const char* name, std::function<void()> body) {
    try {
        // Only the pointer `name` is captured, so its text must outlive the start, as a literal
        // does. An exception leaving `body` would terminate the process.
        std::thread([name, body = std::move(body)] {
            pthread_setname_np(pthread_self(), name);
            body();
        }).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

Ambiente::Ambiente() {
    database = [](const AppHandle& app, const ConnJob& job) { return crm::run_with_app_db(app, job); };
    shared_database = [](const AppHandle& app, const crm::SharedJob& job) { return crm::run_shared_with_app_db(app, job); };
}

std::vector<std::string> addresses_of(const Ambiente& a) {
    // A set source wins even when it returns an empty list.
    if (a.addresses) return a.addresses();
    return lan_addresses(a.interfaces, a.default_route);
}

}  // namespace vt::ingressi
