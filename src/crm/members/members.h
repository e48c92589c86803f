// The members' face (with certificates.h and records.h, which it brings).
// The member register: the lookup that most handlers call first, the input
// rules, the two uniqueness guards, the summaries of active members, the
// archive step, and the handlers of creating, changing, restoring, finding
// and linking members. A member's columns come from its record
// (read_record<Member> over sql::columns<Member>, see record_sql.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/app_error.h"
#include "crm/args.h"
#include "crm/members/certificates.h"
#include "crm/members/records.h"

struct sqlite3;

namespace vt::crm {

struct Ctx;

// The member, or {"crm/member-not-found", "iscritto inesistente"}. Archived
// members are found too; callers that refuse them look at archived_at.
CmdResult<Member> crm_member_get(sqlite3* conn, std::int64_t id);

// The validated member data: names and notes trimmed, optional texts
// trimmed (blank gives none), tax code, sex and province upper-cased.
// Names first ("nome e cognome sono obbligatori"), then the birth date
// ("crm/invalid-date", label birthDate), then the sex ("sesso non valido: X").
CmdResult<MemberData> validate_member_input(const MemberData& in);

// "crm/tax-code-taken" when another member (any but `except`) holds the code.
CmdResult<void> ensure_tax_code_free(sqlite3* conn, const std::optional<std::string>& tax_code,
                                     std::optional<std::int64_t> except);

// "crm/athlete-linked" when another member (any but `except`) holds the key.
CmdResult<void> ensure_athlete_unlinked(sqlite3* conn, std::string_view athlete_key, std::optional<std::int64_t> except);

// Id -> summary of every member that is not archived.
CmdResult<std::unordered_map<std::int64_t, MemberSummary>> active_member_summaries(sqlite3* conn);

// The archive step of crm_member_archive: sets archived_at to `now` unless
// already archived (the first time stays) and answers the member. The
// caller then cancels the member's future bookings in the same transaction.
CmdResult<Member> archive_member(sqlite3* conn, std::int64_t id, std::string_view now);

// The handlers.
CmdResult<Member> crm_member_create(const Ctx& ctx, Input<MemberInput>& arg);
CmdResult<Member> crm_member_update(const Ctx& ctx, IdInput<MemberInput>& arg);
CmdResult<Member> crm_member_get(const Ctx& ctx, Id& arg);
CmdResult<Member> crm_member_restore(const Ctx& ctx, Id& arg);
CmdResult<Member> crm_member_link_athlete(const Ctx& ctx, Link& arg);
CmdResult<std::optional<Member>> crm_member_find_by_athlete(const Ctx& ctx, AthleteKey& arg);
// The archive step; the dispatch then resolves the day and cancels the
// member's future bookings through the bookings area.
CmdResult<Member> crm_member_archive(const Ctx& ctx, IdMaybeToday& arg);

}  // namespace vt::crm
