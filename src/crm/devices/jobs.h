// The check-in server's database jobs: each is a function of the open CRM
// connection, and one_shot_job turns it into the one-shot callable that the
// server's database host runs under the Db lock (with_db_locked /
// run_with_app_db), with the outcome left in a slot of the caller. Also the
// device batch with its per-item checks, and the "ingressi-abbinato" event.
//
//   JobResult<Device> paired;
//   run_with_app_db(app, one_shot_job(paired, &pair_device_job, name, token, secret, now));
//   if (!paired) -> the job never ran (503)
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/app_error.h"
#include "common/app_handle.h"
#include "crm/checkin/checkin.h"
#include "crm/db_lock.h"
#include "crm/devices/pairing.h"
#include "crm/devices/request_guards.h"
#include "crm/settings/settings.h"
#include "crm/visits/visits.h"

struct sqlite3;

namespace vt::crm {

// A job's outcome: empty while the job has not run.
template <class T>
using JobResult = std::optional<CmdResult<T>>;

// The callable of `fn(conn, inputs...)`: its first call takes the inputs out
// and writes the outcome into `slot`, which must outlive the call; any later
// call does nothing.
template <class T, class Fn, class... In>
ConnJob one_shot_job(JobResult<T>& slot, Fn fn, In... inputs) {
    auto held = std::make_shared<std::optional<std::tuple<In...>>>(std::in_place, std::move(inputs)...);
    return [&slot, fn, held](sqlite3* conn) {
        if (!*held) return;
        std::tuple<In...> in = std::move(**held);
        held->reset();
        slot = std::apply([&](auto&... a) { return fn(conn, a...); }, in);
    };
}

// ---- the single jobs --------------------------------------------------------

CmdResult<CrmSettings> load_settings_job(sqlite3* conn);

CmdResult<DeviceAuth> authenticate_device_job(sqlite3* conn, const std::string& token);

// The replay guard with last_seen_at = the stamp of `now` (Unix seconds).
CmdResult<bool> advance_device_sequence(sqlite3* conn, std::int64_t device_id, std::int64_t seq, std::uint64_t now,
                                        std::int64_t clock_skew_seconds);

// One more refused request of the device.
CmdResult<void> add_rejected_count(sqlite3* conn, std::int64_t device_id);

// Pairs a device in its own transaction, paired_at the stamp of `now`.
CmdResult<Device> pair_device_job(sqlite3* conn, const std::string& name, const std::string& token,
                                  const std::string& secret, std::uint64_t now);

// The tablet's visit in its own transaction: the credential's member at the
// server's local time `at`, no client id or device time.
CmdResult<VisitRegistration> register_tablet_visit(sqlite3* conn, const CheckinCredential& credential,
                                                   const std::string& source, std::int64_t device_id,
                                                   const std::string& at, const std::string& now);

// The tablet switch written into the settings under the Db lock, in the
// runner's write transaction, as of `day` (days since 1970 by the local
// clock; "data di sistema non valida" when it is no date): the check-in port
// the saved settings name.
CmdResult<std::int64_t> save_tablet_switch(store::Db& db, bool enabled, std::int64_t day);

// ---- the device batch -------------------------------------------------------

// One queued visit of a device.
struct Voce {
    std::string id;  // the device's own id of the visit
    std::optional<std::string> code;
    std::optional<std::string> pin;
    std::string device_at;  // "%Y-%m-%dT%H:%M:%S" by the device's clock
};

// What the batch handler prepared for one request.
struct BatchContext {
    std::int64_t clock_skew_seconds = 0;  // server local time minus the device's, measured now
    std::uint64_t now = 0;                // Unix seconds of the request
    std::string now_text;                 // its UTC stamp, created_at of new visits
    std::string local_now;                // server local time, "%Y-%m-%dT%H:%M:%S"
    bool pins_enabled = true;
    PinHourWindow* pin_window = nullptr;  // never null in a request
};

// "ok", "duplicate", "unknown", "limited", "out-of-range".
struct VoceResult {
    std::string id;
    std::string esito;
    bool operator==(const VoceResult&) const = default;
};

// Every item in order, in one transaction; the refused ones counted into the
// device's rejected_count with one statement. A store failure ends the batch
// and leaves nothing of it.
CmdResult<std::vector<VoceResult>> process_device_batch(sqlite3* conn, const std::vector<Voce>& items,
                                                        std::int64_t device_id, const BatchContext& ctx);

// The results as the server answers them: [{"esito", "id"}, ...].
nlohmann::json batch_results_json(const std::vector<VoceResult>& results);

// ---- the signed requests ---------------------------------------------------

// A signed request's whole database work is one job in one transaction: the
// tablet switch, the device of the token, the signature, the sequence step
// and then the request's own work. What the job needs of the server goes
// through this gate; the job calls it under the database lock (the gate's
// own locks come second).
struct GateRefusal {
    int reason = 0;        // the server's own code of the answer
    bool counted = false;  // one more refused request of the device
};

class SignedGate {
public:
    virtual ~SignedGate() = default;
    // Whether the request's signature is right with the device's secret.
    virtual bool signature_matches(std::string_view sign_secret) = 0;
    // The device and its sequence number were accepted; a refusal of what
    // comes next (body, PIN rules) ends the request, else the work runs.
    virtual std::optional<GateRefusal> accepted(std::int64_t device_id, bool pins_enabled) = 0;
};

// The parts of a signed request that the job checks.
struct SignedRequest {
    std::string token;
    std::int64_t seq = 0;
    std::uint64_t now = 0;                // Unix seconds of the request
    std::int64_t clock_skew_seconds = 0;  // server local time minus the device's
    bool parts_ok = false;                // false: the request's own parts refuse it
};

// Where a signed request stopped before its work.
enum class SignedStop {
    none,             // the device was accepted; see `refused` and `work`
    disabled,         // the tablet switch is off
    settings_failed,  // the CRM settings could not be read
    unusable_parts,   // token or signed headers missing or malformed
    device_unknown,   // no linked device holds the token
    bad_signature,    // counted as a refused request of the device
    replayed,         // the sequence number did not grow; counted
    store_failed,     // a database failure while checking the device
};

template <class T>
struct SignedOutcome {
    SignedStop stop = SignedStop::none;
    std::int64_t device_id = 0;
    std::optional<GateRefusal> refused;   // the gate ended the request
    std::optional<CmdResult<T>> work;     // the work's own result
};

// The tablet's signed visit: the credential's member registered at the
// server's local time `at`, inside its own savepoint, so that a refused or
// failed registration leaves the sequence step (and nothing else) standing.
SignedOutcome<VisitRegistration> signed_visit(sqlite3* conn, const SignedRequest& request, SignedGate& gate,
                                              const CheckinCredential& credential, const std::string& source,
                                              const std::string& at, const std::string& now);

// A device's signed batch: process_device_batch of the items with the
// request's skew and the switch's PIN setting, inside its own savepoint (a
// batch ended by an error leaves the sequence step alone standing).
SignedOutcome<std::vector<VoceResult>> signed_batch(sqlite3* conn, const SignedRequest& request, SignedGate& gate,
                                                    const std::vector<Voce>& items, BatchContext batch);

// ---- pairing event ----------------------------------------------------------

inline constexpr const char* kDevicePairedEvent = "ingressi-abbinato";

// {"id", "ip", "name"}.
nlohmann::json device_paired_payload(std::int64_t id, const std::string& name, const std::string& ip);

// Sends the event to every listener; a failure to send is dropped.
void emit_device_paired(const AppHandle& app, std::int64_t id, const std::string& name, const std::string& ip);

}  // namespace vt::crm
