// The pairing-code store and the random texts of codes and credentials.
#include "checkin_server/pairing.h"

#include <openssl/rand.h>

#include <cstdlib>
#include <cstdio>

namespace vt::ingressi {

// Draws random hexadecimal texts and keeps the pairing codes that can still be redeemed, oldest
// first, in a vector guarded by one mutex together with the window flag. Issuing a code appends it
// and opens the window, redeeming purges expired codes and removes the one matched, and clearing
// resets both. A failure of the random generator ends the process, so callers have no error to
// handle.
void system_random(std::span<unsigned char> out) {
    if (out.empty()) return;
    if (RAND_bytes(out.data(), static_cast<int>(out.size())) != 1) {
        // Without the system generator no secret can be made safely.
        std::fputs("[vt-studio] generatore casuale del sistema non disponibile\n", stderr);
        std::abort();
    }
}

std::string random_hex(const RandomSource& random, std::size_t n) {
    std::vector<unsigned char> bytes(n);
    random(bytes);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * n);
    for (unsigned char b : bytes) {
        // The byte 0xAF becomes "af".
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 15]);
    }
    return out;
}

PairingCodes::PairingCodes(std::function<std::uint64_t()> unix_now, RandomSource random)
    : unix_now_(std::move(unix_now)), random_(std::move(random)) {}

PairingCode PairingCodes::issue_pairing_code() {
    PairingCode c{random_hex(random_, kPairingCodeBytes), 0};
    const auto now = static_cast<std::int64_t>(unix_now_());
    c.expires_at = now + kPairingCodeSeconds;
    // The random source and the clock have already run, so neither is called with the mutex held.
    std::lock_guard lk(mu_);
    window_open_ = true;
    if (codes_.size() >= kPairingCodesKept) codes_.erase(codes_.begin());
    codes_.push_back(c);
    return c;
}

void PairingCodes::clear_pairing_codes() {
    std::lock_guard lk(mu_);
    window_open_ = false;
    codes_.clear();
}

bool PairingCodes::redeem_pairing_code(std::string_view presented, std::int64_t now) {
    std::lock_guard lk(mu_);
    // Expiry is inclusive: a code issued at 1000 expires at 1600 and is refused at 1600.
    std::erase_if(codes_, [&](const PairingCode& c) { return c.expires_at <= now; });
    if (!window_open_) return false;
    // An index equal to the size means no match.
    std::size_t found = codes_.size();
    for (std::size_t i = 0; i < codes_.size(); ++i) {
        const std::string& c = codes_[i].code;
        if (c.size() != presented.size()) continue;
        unsigned char diff = 0;
        for (std::size_t k = 0; k < c.size(); ++k)
            diff |= static_cast<unsigned char>(c[k] ^ presented[k]);
        // The loop goes on after a match, so its length does not tell which entry matched.
        if (diff == 0 && found == codes_.size()) found = i;
    }
    if (found == codes_.size()) return false;
    codes_.erase(codes_.begin() + static_cast<std::ptrdiff_t>(found));
    return true;
}

bool PairingCodes::window_open() {
    std::lock_guard lk(mu_);
    return window_open_;
}

std::vector<PairingCode> PairingCodes::codes() {
    std::lock_guard lk(mu_);
    // Returns a copy made under the lock; it may hold expired codes, which leave only on the next
    // redemption.
    return codes_;
}

}  // namespace vt::ingressi
