// The server's request guards, in memory for one running server: the
// per-address rate limit, refusal count and block; the per-device PIN
// lockout; the per-device hourly budget of wrong PINs.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "checkin_server/network.h"
#include "crm/devices/devices.h"

namespace vt::ingressi {

// Instants are whole seconds since 1970-01-01 UTC, compared as signed 64-bit
// values. A window of length W keeps the instants t with now - t < W.
inline constexpr std::int64_t kRequestWindow = 60;
inline constexpr std::int64_t kRefusalWindow = 300;
inline constexpr std::int64_t kPinHourWindow = 3600;
inline constexpr std::size_t kRequestsPerWindow = 120;
inline constexpr std::size_t kRefusalsToBlock = 10;
inline constexpr std::int64_t kBlockSeconds = 900;
inline constexpr std::size_t kAddressRecordsBeforeSweep = 4096;
inline constexpr std::int64_t kSweepIdleSeconds = 900;
inline constexpr std::int64_t kPinFailureWindow = 60;
inline constexpr std::size_t kPinFailuresToLock = 5;
inline constexpr std::int64_t kPinLockSeconds = 60;
inline constexpr std::size_t kWrongPinsPerHour = 60;

enum class Admission { admitted, blocked, over_rate };

// Hash of the guard maps, keyed by a random value drawn for each table.
struct KeyedHash {
    std::uint64_t key = 0;
    std::size_t operator()(const IpAddr& ip) const noexcept;
    std::size_t operator()(std::int64_t id) const noexcept;
};

struct AddressRecord {
    std::deque<std::int64_t> requests;
    std::deque<std::int64_t> refusals;
    std::int64_t blocked_until = 0;
    std::uint64_t refusals_total = 0;
    std::int64_t last_seen = 0;
};

struct PinLockRecord {
    std::deque<std::int64_t> failures;
    std::int64_t locked_until = 0;
    std::size_t pending = 0;  // attempts charged and not yet ended
};

// The device's hourly wrong-PIN instants and the PIN attempts charged to
// them that are still being checked.
struct PinHourRecord {
    std::deque<std::int64_t> wrong;
    std::size_t pending = 0;
};

// A PIN attempt charged before the PIN is checked: each charged attempt
// ends exactly once, refunded (the PIN matched, or the check could not run)
// or confirmed as a wrong PIN. Charged attempts count like confirmed ones,
// so parallel requests of one device cannot try more PINs than allowed.
enum class PinCharge { charged, locked, limited };

class Guardie final : public crm::PinHourWindow {
public:
    // The three hash keys; a server draws them from its random source.
    explicit Guardie(std::uint64_t address_key = 0, std::uint64_t lockout_key = 0, std::uint64_t hour_key = 0);

    Admission admit_request(const IpAddr& ip, std::int64_t now);
    void record_refusal(const IpAddr& ip, std::int64_t now);
    bool is_blocked(const IpAddr& ip, std::int64_t now);
    // (address, refusals_total) of every record with a total, in address order.
    std::vector<std::pair<IpAddr, std::uint64_t>> refusal_entries();
    std::vector<IpAddr> blocked_addresses(std::int64_t now);
    std::size_t address_records();

    bool pin_entry_allowed(std::int64_t device, std::int64_t now);
    void record_pin_failure(std::int64_t device, std::int64_t now);

    bool pin_hour_allowed(std::int64_t device, std::int64_t now);
    void record_wrong_pin(std::int64_t device, std::int64_t now);

    // The batch's view of the hourly table (it runs under the database lock
    // and takes only the hourly table's lock).
    bool pin_hour_allowed(std::int64_t device, std::uint64_t now) override;
    void record_wrong_pin(std::int64_t device, std::uint64_t now) override;

    // One attempt of the visit endpoint: charged in the lockout table (locked
    // while five failures, charged ones included, lie in the minute), then in
    // the hourly table (limited while 60 do); a refusal by the hourly table
    // gives the lockout charge back. Each step takes one table's lock.
    PinCharge charge_pin_attempt(std::int64_t device, std::int64_t now);
    void refund_pin_attempt(std::int64_t device);
    // The charged PIN matched no member: a failure in both tables (the fifth
    // in a minute locks entry for 60 s).
    void confirm_wrong_pin(std::int64_t device, std::int64_t now);

private:
    std::mutex address_mu_;
    std::unordered_map<IpAddr, AddressRecord, KeyedHash> address_guard_;
    std::mutex lockout_mu_;
    std::unordered_map<std::int64_t, PinLockRecord, KeyedHash> pin_lockout_;
    std::mutex hour_mu_;
    std::unordered_map<std::int64_t, PinHourRecord, KeyedHash> pin_hour_window_;
};

}  // namespace vt::ingressi
