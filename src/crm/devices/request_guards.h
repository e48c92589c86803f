// What the device batch asks of the check-in server's request guards: the
// per-device hourly window of wrong PINs. The server implements it over its
// guard tables; the batch calls it while holding the database lock, and the
// window takes only its own mutex (database lock first, guard mutex second).
#pragma once

#include <cstdint>

namespace vt::crm {

class PinHourWindow {
public:
    virtual ~PinHourWindow() = default;
    // Whether the device may still try a PIN at `now` (Unix seconds).
    virtual bool pin_hour_allowed(std::int64_t device_id, std::uint64_t now) = 0;
    // Adds one wrong PIN of the device at `now` to the window.
    virtual void record_wrong_pin(std::int64_t device_id, std::uint64_t now) = 0;
};

}  // namespace vt::crm
