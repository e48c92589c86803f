// The member register: the lookup that most handlers call first, the input
// rules, the two uniqueness guards, the summaries of active members, the
// archive step, and the handlers of creating, changing, restoring, finding
// and linking members.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "commands/app_error.h"
#include "crm/args.h"
#include "crm/members/records.h"

struct sqlite3;

// The sixteen columns of a Member, in the order member_from_row reads them;
// every query that yields members selects exactly these.
#define VT_CRM_MEMBER_COLUMNS                                                                              \
    "id, first_name, last_name, birth_date, tax_code, sex, email, phone, street, postal_code, city, province, " \
    "notes, athlete_key, created_at, archived_at"

namespace vt::crm {

struct Ctx;
class Stmt;

// A Member from the current row of a statement that selected
// VT_CRM_MEMBER_COLUMNS starting at column `first`.
Member member_from_row(const Stmt& st, int first = 0);

// The member, or {"crm/member-not-found", "iscritto inesistente"}. Archived
// members are found too; callers that refuse them look at archived_at.
CmdResult<Member> crm_member_get(sqlite3* conn, std::int64_t id);

// The validated member data: names and notes trimmed, optional texts
// trimmed (blank gives none), tax code, sex and province upper-cased.
struct MemberFields {
    std::string first_name;
    std::string last_name;
    std::optional<std::string> birth_date;
    std::optional<std::string> tax_code;
    std::optional<std::string> sex;
    std::optional<std::string> email;
    std::optional<std::string> phone;
    std::optional<std::string> street;
    std::optional<std::string> postal_code;
    std::optional<std::string> city;
    std::optional<std::string> province;
    std::string notes;
};

// Names first ("nome e cognome sono obbligatori"), then the birth date
// ("crm/invalid-date", label birthDate), then the sex ("sesso non valido: X").
CmdResult<MemberFields> validate_member_input(const MemberInput& in);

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
