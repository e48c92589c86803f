// What every thread of one running check-in server shares, built anew at
// each start: the root certificate's DER and fingerprint, the pairing codes,
// the clock, the database hosts, the event of a paired device, the guards
// and the last address of each device; and the parts of `Ambiente` that its
// connections use.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "checkin_server/environment.h"
#include "checkin_server/guards.h"
#include "checkin_server/network.h"
#include "checkin_server/pairing.h"
#include "common/app_handle.h"
#include "crm/devices/devices.h"

namespace vt::ingressi {

// Runs one job under the database lock through the application handle it
// owns; success means the job ran.
using DatabaseHost = std::function<Result<void, std::string>(const ConnJob& job)>;

// Runs one signed request's job with the jobs waiting beside it in one
// transaction (group commit); success means the job ran and its COMMIT ended.
using SharedHost = std::function<Result<void, std::string>(const crm::SharedJob& job)>;

// Called after a successful pairing with the new device's id and name and
// the peer's address; sends "ingressi-abbinato".
using DevicePaired = std::function<void(std::int64_t id, const std::string& name, const IpAddr& ip)>;

struct ContestoIngressi {
    std::string fingerprint;
    std::string root_der;
    std::shared_ptr<const Clock> clock;
    PairingCodes pairing_codes;
    DatabaseHost database_host;
    SharedHost shared_host;
    DevicePaired on_device_paired;
    Guardie guardie;

    std::mutex device_mu;
    std::unordered_map<std::int64_t, IpAddr> device_address_map;

    // From `Ambiente`, copied so that connections outlive the state.
    ReplacedHandlers replaced_handlers;
    Deadlines deadlines;
    RandomSource random;
    ThreadStarter start_thread;

    std::int64_t unix_now() const { return static_cast<std::int64_t>(clock->unix_now()); }
};

// The context of one start: fingerprint of `root_der`, an empty pairing
// store sharing the clock, guards keyed from the random source, empty maps.
std::shared_ptr<ContestoIngressi> build_context(std::string root_der, DatabaseHost host, SharedHost shared,
                                                const Ambiente& ambiente, DevicePaired on_device_paired);

// Sends "ingressi-abbinato" {id, ip, name} through the application handle.
DevicePaired emit_device_paired(AppHandle app);

}  // namespace vt::ingressi
