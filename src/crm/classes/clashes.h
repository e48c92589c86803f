// Double bookings. The clashes of the agenda in a range of days: two
// lessons in one room or with one instructor at overlapping times, and a
// member expected in two places at once (booked or waiting in two
// overlapping lessons, or booked in a lesson that overlaps one of the
// member's appointments). And the lessons already in the agenda that a
// proposed lesson series would meet in its room or with its instructor in
// the next 91 days. Nothing here writes.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/app_error.h"
#include "crm/agenda/agenda.h"
#include "crm/classes/records.h"

struct sqlite3;

namespace vt::crm {

struct Ctx;

// A lesson of the agenda: the series and the occurrence date as stored.
using ClashLessonKey = std::pair<std::int64_t, std::string>;

// Lesson -> its booked and waiting members (member id -> "last first").
using LessonMembers = std::map<ClashLessonKey, std::map<std::int64_t, std::string>>;

// An agenda entry that takes part in the clash test.
struct ClashCandidate {
    const AgendaItem* entry = nullptr;
    int start = 0;                                         // minutes after midnight
    int end = 0;                                           // start + duration (0 without one)
    std::vector<std::pair<std::int64_t, std::string>> members;  // by member id
};

// The candidate of a timed entry whose start is exactly "HH:MM"; none for
// every other entry.
std::optional<ClashCandidate> clash_candidate(const AgendaItem& entry, const LessonMembers& members);

// The lesson keys of the entries of kind "lesson" with a series and an
// occurrence date.
std::set<ClashLessonKey> collect_lesson_keys(const std::vector<AgendaItem>& entries);

// Member names compared lower-cased, byte by byte, a prefix first.
bool name_order_ci(std::string_view x, std::string_view y);

// The order of the clash list: date, a's start, b's start, a's key, b's
// key; then room, instructor, member.
bool conflict_less(const Clash& x, const Clash& y);

// ctx.dates = {from, to}; the agenda range's failures pass through.
CmdResult<std::vector<Clash>> crm_agenda_conflicts(const Ctx& ctx, RangeArg& arg);

// At most 20 lessons of other series, from today to today + 90, that the
// proposed lesson series would meet in its room ("room") or, failing that,
// with its instructor ("instructor"). A proposed series of another kind
// meets nothing.
CmdResult<std::vector<LessonBrief>> crm_lesson_conflicts(const Ctx& ctx, ConflictsArg& arg);

}  // namespace vt::crm
