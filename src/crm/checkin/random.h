// The source of random bytes for check-in codes and PINs: an interface, so
// that tests hand in fixed bytes, and the operating system's secure source
// (getrandom(2)) that the program uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vt::crm {

class RandomSource {
public:
    virtual ~RandomSource() = default;
    // Fills `out` completely; never fails.
    virtual void fill(std::span<std::uint8_t> out) = 0;
};

// getrandom(2) without flags: blocks only until the kernel's pool is
// initialised at boot, retries interruptions and short reads.
class SystemRandom final : public RandomSource {
public:
    void fill(std::span<std::uint8_t> out) override;
};

// The program's one system source.
RandomSource& system_random();

}  // namespace vt::crm
