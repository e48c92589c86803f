// The server's request guards: rate limit, refusal blocking and the sweep of
// the address table; PIN lockout and the hourly wrong-PIN budget.
#include "checkin_server/guards.h"

#include <algorithm>
#include <cstdint>

namespace vt::ingressi {

namespace {

// Counts requests, refusals and PIN attempts as instants in sliding windows, in three tables that
// each have their own mutex; no method holds two of them at once. Recorded refusals raise the
// block that admission tests before the rate. A PIN attempt is charged in the lockout table and
// then the hourly one before the PIN is checked, and later refunded or confirmed. Expired instants
// are dropped when a record is next used, not by a timer.
std::uint64_t mix(std::uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return x;
}

// Drops every instant that is W seconds old or older; later ones stay (also
// those after now, when the clock was set back).
void prune(std::deque<std::int64_t>& window, std::int64_t now, std::int64_t w) {
    // With w = 60, an instant 100 stays at 159 and goes at 160. The whole queue is scanned because
    // a clock set back can leave it out of order.
    window.erase(std::remove_if(window.begin(), window.end(), [&](std::int64_t t) { return now - t >= w; }),
                 window.end());
}

template <class Entries>
void sort_by_address(Entries& v) {
    std::sort(v.begin(), v.end());
}

}  // namespace

std::size_t KeyedHash::operator()(const IpAddr& ip) const noexcept {
    std::uint64_t lo = 0, hi = 0;
    for (int i = 0; i < 8; ++i) lo = (lo << 8) | ip.bytes[i];
    for (int i = 8; i < 16; ++i) hi = (hi << 8) | ip.bytes[i];
    // The family constant keeps an IPv4 and an IPv6 address with equal bytes from hashing alike,
    // and the key makes bucket positions unpredictable from outside.
    return static_cast<std::size_t>(mix(mix(lo ^ key) ^ hi ^ (ip.v6 ? 0x9e3779b97f4a7c15ULL : 0)));
}

std::size_t KeyedHash::operator()(std::int64_t id) const noexcept {
    return static_cast<std::size_t>(mix(static_cast<std::uint64_t>(id) ^ key));
}

Guardie::Guardie(std::uint64_t address_key, std::uint64_t lockout_key, std::uint64_t hour_key)
    : address_guard_(16, KeyedHash{address_key}),
      pin_lockout_(16, KeyedHash{lockout_key}),
      pin_hour_window_(16, KeyedHash{hour_key}) {}

Admission Guardie::admit_request(const IpAddr& ip, std::int64_t now) {
    std::lock_guard lk(address_mu_);
    auto it = address_guard_.find(ip);
    if (it == address_guard_.end()) {
        // Only a new address meeting a full table pays for the sweep. If no record is both
        // unblocked and idle for 900 s, the newcomer is turned away without a record, while known
        // addresses go on being served.
        if (address_guard_.size() >= kAddressRecordsBeforeSweep) {
            std::erase_if(address_guard_, [&](const auto& kv) {
                return kv.second.blocked_until <= now && now - kv.second.last_seen >= kSweepIdleSeconds;
            });
            if (address_guard_.size() >= kAddressRecordsBeforeSweep) return Admission::over_rate;
        }
        it = address_guard_.emplace(ip, AddressRecord{}).first;
    }
    AddressRecord& r = it->second;
    // Set before the refusals below, so an address that keeps calling while blocked or over rate
    // does not look idle to the sweep.
    r.last_seen = now;
    if (now < r.blocked_until) return Admission::blocked;
    prune(r.requests, now, kRequestWindow);
    // A refused request is not stored, so it does not prolong the limit: after 120 requests at
    // 100, one at 159 is refused and one at 160 admitted.
    if (r.requests.size() >= kRequestsPerWindow) return Admission::over_rate;
    r.requests.push_back(now);
    return Admission::admitted;
}

void Guardie::record_refusal(const IpAddr& ip, std::int64_t now) {
    std::lock_guard lk(address_mu_);
    AddressRecord& r = address_guard_[ip];
    r.last_seen = now;
    r.refusals_total += 1;
    prune(r.refusals, now, kRefusalWindow);
    r.refusals.push_back(now);
    if (r.refusals.size() >= kRefusalsToBlock) {
        r.blocked_until = now + kBlockSeconds;
        // Emptying the window means ten further refusals are needed to extend the block, instead
        // of each one doing so. `refusals_total` keeps counting.
        r.refusals.clear();
    }
}

bool Guardie::is_blocked(const IpAddr& ip, std::int64_t now) {
    std::lock_guard lk(address_mu_);
    auto it = address_guard_.find(ip);
    return it != address_guard_.end() && now < it->second.blocked_until;
}

std::vector<std::pair<IpAddr, std::uint64_t>> Guardie::refusal_entries() {
    std::vector<std::pair<IpAddr, std::uint64_t>> out;
    {
        std::lock_guard lk(address_mu_);
        for (const auto& [ip, r] : address_guard_)
            if (r.refusals_total != 0) out.emplace_back(ip, r.refusals_total);
    }
    // Sorted on the copy after the lock is released, so requests do not wait for it.
    sort_by_address(out);
    return out;
}

std::vector<IpAddr> Guardie::blocked_addresses(std::int64_t now) {
    std::vector<IpAddr> out;
    {
        std::lock_guard lk(address_mu_);
        for (const auto& [ip, r] : address_guard_)
            if (now < r.blocked_until) out.push_back(ip);
    }
    sort_by_address(out);
    return out;
}

std::size_t Guardie::address_records() {
    std::lock_guard lk(address_mu_);
    return address_guard_.size();
}

bool Guardie::pin_entry_allowed(std::int64_t device, std::int64_t now) {
    std::lock_guard lk(lockout_mu_);
    auto it = pin_lockout_.find(device);
    return it == pin_lockout_.end() || now >= it->second.locked_until;
}

void Guardie::record_pin_failure(std::int64_t device, std::int64_t now) {
    std::lock_guard lk(lockout_mu_);
    PinLockRecord& r = pin_lockout_[device];
    prune(r.failures, now, kPinFailureWindow);
    r.failures.push_back(now);
    if (r.failures.size() >= kPinFailuresToLock) {
        r.locked_until = now + kPinLockSeconds;
        r.failures.clear();
    }
}

bool Guardie::pin_hour_allowed(std::int64_t device, std::int64_t now) {
    std::lock_guard lk(hour_mu_);
    auto& r = pin_hour_window_[device];
    prune(r.wrong, now, kPinHourWindow);
    // Attempts still being checked use up the budget too: 58 wrong and 2 pending make 60, so the
    // answer is no. This only asks; it reserves nothing.
    return r.wrong.size() + r.pending < kWrongPinsPerHour;
}

void Guardie::record_wrong_pin(std::int64_t device, std::int64_t now) {
    std::lock_guard lk(hour_mu_);
    pin_hour_window_[device].wrong.push_back(now);
}

namespace {
std::int64_t signed_now(std::uint64_t now) {
    // Clamped because a plain cast would turn a huge value negative, and old instants would then
    // never leave the window.
    return now > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(now);
}
}  // namespace

bool Guardie::pin_hour_allowed(std::int64_t device, std::uint64_t now) {
    return pin_hour_allowed(device, signed_now(now));
}

void Guardie::record_wrong_pin(std::int64_t device, std::uint64_t now) { record_wrong_pin(device, signed_now(now)); }

PinCharge Guardie::charge_pin_attempt(std::int64_t device, std::int64_t now) {
    {
        std::lock_guard lk(lockout_mu_);
        PinLockRecord& r = pin_lockout_[device];
        if (now < r.locked_until) return PinCharge::locked;
        prune(r.failures, now, kPinFailureWindow);
        // Three failures and two pending attempts already refuse a sixth, though no `locked_until`
        // is set; a refund can reopen entry at once.
        if (r.failures.size() + r.pending >= kPinFailuresToLock) return PinCharge::locked;
        r.pending += 1;
    }
    {
        std::lock_guard lk(hour_mu_);
        PinHourRecord& r = pin_hour_window_[device];
        prune(r.wrong, now, kPinHourWindow);
        if (r.wrong.size() + r.pending < kWrongPinsPerHour) {
            r.pending += 1;
            return PinCharge::charged;
        }
    }
    std::lock_guard lk(lockout_mu_);
    // Looked up again because the lockout mutex was released in between and other threads may have
    // changed the record.
    PinLockRecord& r = pin_lockout_[device];
    if (r.pending > 0) r.pending -= 1;
    return PinCharge::limited;
}

// Takes back the charge in both tables but leaves earlier failures in place, so a correct PIN does
// not reset the count. The tests for zero keep the unsigned counters from wrapping.
void Guardie::refund_pin_attempt(std::int64_t device) {
    {
        std::lock_guard lk(lockout_mu_);
        PinLockRecord& r = pin_lockout_[device];
        if (r.pending > 0) r.pending -= 1;
    }
    std::lock_guard lk(hour_mu_);
    PinHourRecord& r = pin_hour_window_[device];
    if (r.pending > 0) r.pending -= 1;
}

// Must follow a `charged` result. Within each table the pending charge becomes a recorded failure
// under one lock, so a parallel attempt never sees the count dip between the two.
void Guardie::confirm_wrong_pin(std::int64_t device, std::int64_t now) {
    {
        std::lock_guard lk(hour_mu_);
        PinHourRecord& r = pin_hour_window_[device];
        if (r.pending > 0) r.pending -= 1;
        r.wrong.push_back(now);
    }
    std::lock_guard lk(lockout_mu_);
    PinLockRecord& r = pin_lockout_[device];
    if (r.pending > 0) r.pending -= 1;
    prune(r.failures, now, kPinFailureWindow);
    r.failures.push_back(now);
    if (r.failures.size() >= kPinFailuresToLock) {
        // Failures at 100, 110, 120, 130 and 140 lock entry until 200, and an attempt at exactly
        // 200 is let through.
        r.locked_until = now + kPinLockSeconds;
        r.failures.clear();
    }
}

}  // namespace vt::ingressi
