// The pairing-code store of one running server: short-lived, single-use
// codes that the desk issues and a tablet redeems, and the pairing window
// flag; and the random hexadecimal texts of codes and credentials.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vt::ingressi {

// Fills the bytes from the system's cryptographic random generator.
using RandomSource = std::function<void(std::span<unsigned char>)>;
void system_random(std::span<unsigned char> out);

// n random bytes as 2n lowercase hexadecimal characters, high nibble first.
std::string random_hex(const RandomSource& random, std::size_t n);

inline constexpr std::size_t kPairingCodeBytes = 16;
inline constexpr std::size_t kCredentialBytes = 32;
inline constexpr std::int64_t kPairingCodeSeconds = 600;
inline constexpr std::size_t kPairingCodesKept = 4;

struct PairingCode {
    std::string code;
    std::int64_t expires_at = 0;
};

class PairingCodes {
public:
    // `unix_now` dates new codes; `random` draws them.
    PairingCodes(std::function<std::uint64_t()> unix_now, RandomSource random);

    // A new code (the oldest of four is pushed out); opens the window.
    PairingCode issue_pairing_code();
    // Closes the window and forgets every code.
    void clear_pairing_codes();
    // True when `presented` was live at `now` and is now used up. Expired
    // codes leave first; a closed window redeems nothing; the comparison
    // does not stop at the first differing byte.
    bool redeem_pairing_code(std::string_view presented, std::int64_t now);

    bool window_open();
    std::vector<PairingCode> codes();

private:
    std::function<std::uint64_t()> unix_now_;
    RandomSource random_;
    std::mutex mu_;
    std::vector<PairingCode> codes_;
    bool window_open_ = false;
};

}  // namespace vt::ingressi
