// The system random source over getrandom(2) (random.h).
#include "crm/checkin/random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vt::crm {

namespace {

// /dev/urandom for a kernel without getrandom(2) (ENOSYS); true when `out`
// was filled.
bool fill_from_device(std::span<std::uint8_t> out) {
    const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return done == out.size();
}

}  // namespace

void SystemRandom::fill(std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::getrandom(out.data() + done, out.size() - done, 0);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (fill_from_device(out.subspan(done))) return;
        // No secure source at all: nothing sensible can be handed out, and
        // a predictable code would be worse than stopping.
        std::fputs("[vt-studio] nessuna sorgente casuale sicura disponibile\n", stderr);
        std::abort();
    }
}

RandomSource& system_random() {
    static SystemRandom source;
    return source;
}

}  // namespace vt::crm
