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
#include <tuple>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/app_error.h"
#include "common/app_handle.h"
#include "crm/checkin/credentials.h"
#include "crm/devices/devices.h"
#include "crm/devices/request_guards.h"
#include "crm/dispatch/entry.h"
#include "crm/settings/settings.h"
#include "crm/visits/records.h"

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

// ---- pairing event ----------------------------------------------------------

inline constexpr const char* kDevicePairedEvent = "ingressi-abbinato";

// {"id", "ip", "name"}.
nlohmann::json device_paired_payload(std::int64_t id, const std::string& name, const std::string& ip);

// Sends the event to every listener; a failure to send is dropped.
void emit_device_paired(const AppHandle& app, std::int64_t id, const std::string& name, const std::string& ip);

}  // namespace vt::crm
