// Medical certificates: recording and deleting them, and the two readers of
// a member's latest certificate (the one with the latest expiry; between
// equal expiries the one recorded last), which always agree.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>

#include "common/app_error.h"
#include "crm/args.h"
#include "crm/members/records.h"

struct sqlite3;

namespace vt::crm {

struct Ctx;

// The member's latest certificate, none when it has none (whether the
// member exists is not looked at).
CmdResult<std::optional<Certificate>> latest_certificate(sqlite3* conn, std::int64_t member_id);

// Member id -> latest certificate, for every member that has one (archived
// members included).
CmdResult<std::unordered_map<std::int64_t, Certificate>> load_all_certificates(sqlite3* conn);

// Valid on `day`: the certificate exists and expires on that day or later.
bool certificate_valid_on(const std::optional<Certificate>& latest, std::int64_t day);

CmdResult<Certificate> crm_certificate_add(const Ctx& ctx, CertArg& arg);
CmdResult<void> crm_certificate_delete(const Ctx& ctx, Id& arg);

}  // namespace vt::crm
