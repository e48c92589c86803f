// Registering a visit: the checks, the near-duplicate answer (a stored
// visit of the member's day within 59 seconds), the warnings stored with
// the visit, the in/out alternation of the member's day, the attendance of
// the day's booked lessons, and the answer. One core for the desk (by
// member id or credential), the entrance tablet and paired devices.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/app_error.h"
#include "crm/checkin/checkin.h"
#include "crm/sql.h"
#include "crm/visits/records.h"

struct sqlite3;

namespace vt::crm {

// The column list every visit query selects, in Visit's order.
inline constexpr char kVisitColumns[] = "id, member_id, at, direction, source, device_id, warnings";

// Columns 0..6 of kVisitColumns; a warnings value that is not a JSON array
// of texts reads as no warnings.
Visit visit_row_mapper(const SqlRow& row);

CmdResult<Visit> load_visit(sqlite3* conn, std::int64_t id);

// The visit with its member's summary.
CmdResult<VisitRegistration> visit_registration_result(sqlite3* conn, const Visit& visit, bool duplicate);

// The member's visits of the date read "in", "out", "in" ... by time, then id;
// only rows whose direction changes are written.
CmdResult<void> recompute_day_directions(sqlite3* conn, std::int64_t member_id, std::string_view date);

// Registers a visit inside the caller's transaction; an error after the
// INSERT is answered as it is and the caller's rollback undoes the row.
CmdResult<VisitRegistration> register_visit(sqlite3* conn, std::int64_t member_id, std::string_view source,
                                            std::optional<std::int64_t> device_id, std::string_view at,
                                            std::string_view now, std::optional<std::string_view> client_id,
                                            std::optional<std::string_view> device_at);

// A device's queued visit with its own id: a stored visit of that id for the
// same member and device is answered as a duplicate, one of another member
// or device is "crm/client-id-conflict"; else register_visit.
CmdResult<VisitRegistration> register_device_visit(sqlite3* conn, std::int64_t member_id, std::string_view source,
                                                   std::optional<std::int64_t> device_id, std::string_view at,
                                                   std::optional<std::string_view> device_at,
                                                   std::string_view client_id, std::string_view now);

// The desk's registration by QR code or PIN: the credential's member, then
// register_visit without device.
CmdResult<VisitRegistration> register_visit_by_credential(sqlite3* conn, const CheckinCredential& credential,
                                                          std::string_view source, std::string_view at,
                                                          std::string_view now);

}  // namespace vt::crm
