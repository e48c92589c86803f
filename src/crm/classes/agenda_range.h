// The agenda of a range of days, computed on each request: every occurrence
// of every series that touches the range (decorated with the member's name,
// the reminder's done mark and, for lessons, the room, instructor, places
// and counts), plus an all-day item for each subscription and each medical
// certificate of a member not archived that expires in the range, in the one
// agenda order. Also a member's next appointments. Nothing here writes.
//
// Every table is read once per call and joined in memory by id or by lesson
// key, whatever the number of series and occurrences.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/app_error.h"
#include "crm/agenda/agenda.h"
#include "crm/members/members.h"

struct sqlite3;

namespace vt::crm {

struct Ctx;

// The widest range the agenda answers, in days (both ends counted).
inline constexpr std::int64_t kMaxAgendaDays = 400;

// 0 subscription expiry, 1 certificate expiry, 2 gym event, 3 appointment,
// 4 generic, 5 anything else (lessons, reminders).
int agenda_kind_rank(std::string_view kind);

// The agenda order: date, all-day first, kind rank, start time (none as the
// empty text), key; texts byte by byte.
bool agenda_item_order(const AgendaItem& a, const AgendaItem& b);

// Id -> name, a later row with the same id replacing an earlier one.
std::unordered_map<std::int64_t, std::string> collect_id_names(std::vector<std::pair<std::int64_t, std::string>> rows);

// An all-day expiry item of a member on `day`.
AgendaItem expiry_agenda_item(std::string_view source, std::string key, std::string_view kind,
                              const MemberSummary& member, std::string detail, std::int64_t day);

// The expiries of the subscriptions of members not archived in [from, to]:
// neither cancelled nor followed by a live later subscription; the expiry is
// the end plus the suspended days up to `today`. Unordered.
CmdResult<std::vector<AgendaItem>> subscription_expiry_items(sqlite3* conn, std::int64_t from, std::int64_t to,
                                                             std::int64_t today);

// The expiries of the latest certificate of each member not archived in
// [from, to]. Unordered.
CmdResult<std::vector<AgendaItem>> certificate_expiry_items(sqlite3* conn, std::int64_t from, std::int64_t to);

// The agenda of [from, to], at most kMaxAgendaDays days: {"crm/invalid-input",
// "l'intervallo finisce prima di cominciare"}, {"crm/range-too-wide", "al
// massimo 400 giorni"}, the "db/corrupt" of a stored rule, store failures.
CmdResult<std::vector<AgendaItem>> agenda_range(sqlite3* conn, std::int64_t from, std::int64_t to, std::int64_t today);

// ctx.dates = {from, to}.
CmdResult<std::vector<AgendaItem>> crm_agenda_range(const Ctx& ctx, RangeArg& arg);

// The member's first 20 appointments from today to today + 365, in agenda
// order; archived members too; "crm/member-not-found" for no member.
CmdResult<std::vector<AgendaItem>> crm_member_appointments(const Ctx& ctx, MemberToday& arg);

}  // namespace vt::crm
