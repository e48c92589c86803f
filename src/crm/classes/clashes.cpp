/*
 * Finds overlapping lessons and appointments, either between the entries of an agenda range or
 * between a proposed lesson series and the lessons already in the agenda. The range path reads the
 * entries, loads the lessons' members in one query, turns timed entries into candidates sorted by
 * day and start, and compares pairs within one day. The proposal path validates the series,
 * expands its recurrence into days, and tests agenda lessons on those days. Both use minutes after
 * midnight and intervals open at the end, so an entry that starts when another ends does not meet
 * it.
 */
#include "crm/classes/clashes.h"

#include <algorithm>

#include "crm/agenda/agenda.h"
#include "crm/classes/agenda_range.h"
#include "crm/classes/series_rules.h"
#include "crm/classes/series_store.h"
#include "crm/dispatch/table.h"
#include "crm/sql.h"
#include "crm/time.h"
#include "crm/unicode_text.h"

namespace vt::crm {

namespace {

// The booked and waiting members of the lessons of some series; ?1 is a JSON
// array of series ids.
constexpr const char* kLessonMembers =
    "SELECT b.series_id, b.occurrence_date, b.member_id, m.last_name || ' ' || m.first_name "
    "FROM crm_bookings b JOIN members m ON m.id = b.member_id "
    "WHERE b.status IN ('booked','waiting') AND b.series_id IN (SELECT value FROM json_each(?1))";

constexpr std::string_view kLessonKind = "lesson";
constexpr std::string_view kAppointmentKind = "appointment";

// crm_lesson_conflicts: today to today + 90, the first 20.
constexpr std::int64_t kConflictDays = 90;
constexpr std::size_t kMaxConflicts = 20;

std::string_view text_or_empty(const std::optional<std::string>& t) { return t ? std::string_view(*t) : std::string_view(); }

// The query selects by series only, so it also answers bookings on dates nobody asked for; the
// callback drops those by looking the pair up in `keys`. A lesson without booked or waiting
// members gets no entry in the result.
CmdResult<LessonMembers> load_lesson_members(sqlite3* conn, const std::set<ClashLessonKey>& keys) {
    LessonMembers out;
    if (keys.empty()) return out;
    std::vector<std::int64_t> ids;
    // Comparing with the last id is enough to drop repeats, because equal series ids are adjacent:
    // keys of series 3, 3 and 7 give the ids 3 and 7.
    for (const auto& k : keys)
        if (ids.empty() || ids.back() != k.first) ids.push_back(k.first);  // keys are ordered by series id
    ClashLessonKey key;
    auto done = Stmt(conn, kLessonMembers, id_list(ids)).each([&](const SqlRow& r) {
        key.first = r.column_int(0);
        key.second = r.column_text(1);
        if (!keys.contains(key)) return;
        // The inner map is keyed by member id, so a member with two rows for one lesson appears
        // once, and iteration runs by id.
        out[key][r.column_int(2)] = r.column_text(3);
    });
    if (!done) return std::unexpected(std::move(done.error()));
    return out;
}

ClashItem clash_item(const AgendaItem& e) {
    return ClashItem{e.key,   e.series_id,   e.occurrence_date, e.title, std::string(text_or_empty(e.start_time)),
                     e.duration_min.value_or(0), e.kind};
}

// Rank of a clash kind for the last tie-break; whatever is neither room nor instructor, such as
// "member", comes last.
int kind_order(std::string_view kind) {
    if (kind == "room") return 0;
    if (kind == "instructor") return 1;
    return 2;
}

bool is_lesson(const AgendaItem& e) { return e.kind == kLessonKind; }

}  // namespace

std::optional<ClashCandidate> clash_candidate(const AgendaItem& entry, const LessonMembers& members) {
    if (entry.all_day || !entry.start_time) return std::nullopt;
    auto start = parse_time_of_day(*entry.start_time);
    if (!start) return std::nullopt;
    ClashCandidate c;
    // The candidate borrows the entry: the caller must keep the agenda items alive and in place
    // for as long as the candidate is used.
    c.entry = &entry;
    c.start = *start;
    // "18:30" with 60 minutes gives 1110 to 1170. The end is not wrapped at midnight, so "23:30"
    // with 60 minutes ends at 1470.
    c.end = *start + static_cast<int>(entry.duration_min.value_or(0));
    // Only lessons and appointments bring members. A lesson missing from the map stays a candidate
    // with an empty list, since it can still clash over its room or instructor.
    if (is_lesson(entry) && entry.series_id && entry.occurrence_date) {
        auto it = members.find(ClashLessonKey{*entry.series_id, *entry.occurrence_date});
        if (it != members.end()) c.members.assign(it->second.begin(), it->second.end());
    } else if (entry.kind == kAppointmentKind && entry.member_id) {
        c.members.emplace_back(*entry.member_id, entry.member_name.value_or(""));
    }
    return c;
}

std::set<ClashLessonKey> collect_lesson_keys(const std::vector<AgendaItem>& entries) {
    std::set<ClashLessonKey> out;
    for (const auto& e : entries)
        if (is_lesson(e) && e.series_id && e.occurrence_date) out.emplace(*e.series_id, *e.occurrence_date);
    return out;
}

bool name_order_ci(std::string_view x, std::string_view y) { return lower_case(x) < lower_case(y); }

// Start times are compared as text, which follows the clock because the hours have two digits:
// "09:30" sorts before "10:00".
bool conflict_less(const Clash& x, const Clash& y) {
    if (x.date != y.date) return x.date < y.date;
    if (x.a.start_time != y.a.start_time) return x.a.start_time < y.a.start_time;
    if (x.b.start_time != y.b.start_time) return x.b.start_time < y.b.start_time;
    if (x.a.key != y.a.key) return x.a.key < y.a.key;
    if (x.b.key != y.b.key) return x.b.key < y.b.key;
    return kind_order(x.kind) < kind_order(y.kind);
}

CmdResult<std::vector<Clash>> crm_agenda_conflicts(const Ctx& ctx, RangeArg&) {
    auto entries = agenda_range(ctx.conn, ctx.dates[0], ctx.dates[1], ctx.today);
    if (!entries) return std::unexpected(std::move(entries.error()));
    auto members = load_lesson_members(ctx.conn, collect_lesson_keys(*entries));
    if (!members) return std::unexpected(std::move(members.error()));

    std::vector<ClashCandidate> candidates;
    // Candidates point into `*entries`, so that vector must not be changed from here to the end of
    // the function.
    for (const auto& e : *entries)
        if (auto c = clash_candidate(e, *members)) candidates.push_back(std::move(*c));
    // The pair loop relies on this order: entries of one date stand together, so it can stop at
    // the first other date, and the `a` side of a clash never starts later than the `b` side.
    std::stable_sort(candidates.begin(), candidates.end(), [](const ClashCandidate& x, const ClashCandidate& y) {
        if (x.entry->date != y.entry->date) return x.entry->date < y.entry->date;
        if (x.start != y.start) return x.start < y.start;
        return x.entry->key < y.entry->key;
    });

    std::vector<Clash> out;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const ClashCandidate& a = candidates[i];
        const AgendaItem& ea = *a.entry;
        for (std::size_t j = i + 1; j < candidates.size() && candidates[j].entry->date == ea.date; ++j) {
            const ClashCandidate& b = candidates[j];
            const AgendaItem& eb = *b.entry;
            // 540-600 and 600-660 do not overlap, as 600 < 600 fails. An entry without duration
            // clashes only strictly inside another: 600-600 meets 540-660, but not 600-660.
            if (!(a.start < b.end && b.start < a.end)) continue;
            // One pair can be recorded up to three times, once each for room, instructor and
            // members.
            auto record = [&](const char* kind, std::string name) {
                out.push_back(Clash{kind, ea.date, std::move(name), clash_item(ea), clash_item(eb)});
            };
            if (is_lesson(ea) && is_lesson(eb) && ea.lesson && eb.lesson) {
                const LessonSlot& sa = *ea.lesson;
                const LessonSlot& sb = *eb.lesson;
                // A missing id matches nothing: two lessons without a room do not share one.
                if (sa.room_id && sb.room_id && *sa.room_id == *sb.room_id)
                    record("room", std::string(text_or_empty(sa.room_name)));
                if (sa.instructor_id && sb.instructor_id && *sa.instructor_id == *sb.instructor_id)
                    record("instructor", std::string(text_or_empty(sa.instructor_name)));
            }
            // Two overlapping appointments of the same member are not reported; at least one side
            // must be a lesson.
            if (is_lesson(ea) || is_lesson(eb)) {
                std::vector<std::string_view> shared;
                for (const auto& [id, name] : a.members) {
                    const bool in_b = std::any_of(b.members.begin(), b.members.end(),
                                                  [id = id](const auto& m) { return m.first == id; });
                    if (in_b) shared.push_back(name);
                }
                if (!shared.empty()) {
                    // The list arrives by member id; the stable sort keeps that order for names
                    // that differ only in case.
                    std::stable_sort(shared.begin(), shared.end(), name_order_ci);
                    std::string names;
                    for (auto n : shared) {
                        if (!names.empty()) names += ", ";
                        names += n;
                    }
                    record("member", std::move(names));
                }
            }
        }
    }
    // Pairs were found by a's start and then a's key, while the list puts b's start before a's
    // key. If two entries start at 09:00, the one that meets a 09:30 entry must precede the one
    // that meets a 10:00 entry, whatever their keys.
    std::stable_sort(out.begin(), out.end(), conflict_less);
    return out;
}

CmdResult<std::vector<LessonBrief>> crm_lesson_conflicts(const Ctx& ctx, ConflictsArg& arg) {
    std::vector<LessonBrief> out;
    if (arg.input.kind != kLessonKind) return out;

    // The series being edited is loaded so that the validation can take it into account; without
    // one the validator gets a null pointer.
    std::optional<Series> excluded;
    if (arg.exclude_series_id) {
        auto s = get_series(ctx.conn, *arg.exclude_series_id);
        if (!s) return std::unexpected(std::move(s.error()));
        excluded = std::move(*s);
    }
    auto v = validate_series_input(ctx.conn, arg.input, excluded ? &*excluded : nullptr);
    if (!v) return std::unexpected(std::move(v.error()));
    // A series without a start or a duration has no interval to compare, so it meets nothing.
    if (!v->start_time || !v->duration_min) return out;

    const int start = parse_time_of_day(*v->start_time).value_or(0);
    const std::int64_t end = start + *v->duration_min;
    const std::int64_t last = ctx.today + kConflictDays;
    const std::vector<std::int64_t> days = expand_recurrence(v->recurrence, ctx.today, last, kNoLimit);

    auto items = agenda_range(ctx.conn, ctx.today, last, ctx.today);
    if (!items) return std::unexpected(std::move(items.error()));
    for (const AgendaItem& item : *items) {
        if (item.kind != kLessonKind) continue;
        // The edited series would otherwise clash with its own present lessons.
        if (arg.exclude_series_id && item.series_id == arg.exclude_series_id) continue;
        auto day = parse_date_text(item.date);
        if (!day || !item.start_time || !item.lesson) continue;
        // Sharing the hours is not enough: the lesson's date must be a day on which the proposed
        // rule has an occurrence.
        if (std::find(days.begin(), days.end(), *day) == days.end()) continue;
        const std::int64_t item_start = parse_time_of_day(*item.start_time).value_or(0);
        const std::int64_t item_end = item_start + item.duration_min.value_or(0);
        if (!(start < item_end && item_start < end)) continue;

        const LessonSlot& slot = *item.lesson;
        // Room is tested first and instructor only when the room does not match, so a lesson that
        // shares both is listed once, as "room".
        const char* kind = nullptr;
        if (slot.room_id && v->room_id && *slot.room_id == *v->room_id)
            kind = "room";
        else if (slot.instructor_id && v->instructor_id && *slot.instructor_id == *v->instructor_id)
            kind = "instructor";
        if (!kind) continue;
        out.push_back(LessonBrief{item.date, *item.start_time, item.title, kind});
        if (out.size() == kMaxConflicts) break;
    }
    return out;
}

}  // namespace vt::crm
