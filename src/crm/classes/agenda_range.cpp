/*
 * Builds one sorted list of agenda items from series occurrences, subscription expiries and
 * certificate expiries. agenda_range checks the range, loads the lookup tables once into a Decor,
 * expands each series into entries, turns these into items, appends the expiries and sorts the
 * whole. crm_member_appointments runs the same path over the coming year and filters the result.
 * Days are integers while ranges are computed and become text only in the items, so the sort works
 * on text. A failed load ends the whole request with its error; no partial agenda is returned.
 */
#include "crm/classes/agenda_range.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <span>
#include <utility>

#include "common/text.h"
#include "crm/agenda/agenda.h"
#include "crm/classes/lessons.h"
#include "crm/classes/series_store.h"
#include "crm/dispatch/table.h"
#include "crm/errors.h"
#include "crm/members/members.h"
#include "crm/sql.h"
#include "crm/subscriptions/subscriptions.h"
#include "crm/time.h"

namespace vt::crm {

namespace {

// Archived members are not filtered out, so their series still show a name. The form, last name
// first, must match member_name, which names the expiry items.
constexpr const char* kMemberNames = "SELECT id, last_name || ' ' || first_name FROM members";

constexpr const char* kRangeBackwards = "l'intervallo finisce prima di cominciare";

// crm_member_appointments: today to today + 365, the first 20.
constexpr std::int64_t kAppointmentDays = 365;
constexpr std::size_t kMaxAppointments = 20;

constexpr std::string_view kLessonKind = "lesson";
constexpr std::string_view kTaskKind = "task";
constexpr std::string_view kAppointmentKind = "appointment";

// The occurrence is the original date, not the one it was moved to, so the key of an occurrence
// stays the same when it is rescheduled.
std::string series_key(std::int64_t series_id, std::string_view occurrence) {
    std::string key = "series:";
    key += std::to_string(series_id);
    key.push_back(':');
    key += occurrence;
    return key;
}

std::string member_name(const MemberSummary& m) { return m.last_name + " " + m.first_name; }

// Everything the items of the series are decorated with.
struct Decor {
    std::unordered_map<std::int64_t, std::string> members;
    std::unordered_map<std::int64_t, std::vector<SeriesException>> exceptions;
    // Counts and moves are keyed by series id and original date. A missing key is normal and means
    // no bookings or no move.
    std::map<LessonKey, BookingCounts> counts;
    std::map<LessonKey, MoveOverride> moves;
    LessonLookups lookups;
};

CmdResult<Decor> load_decor(sqlite3* conn) {
    Decor d;
    auto names = Stmt(conn, kMemberNames).all([](const SqlRow& r) { return std::pair{r.column_int(0), r.column_text(1)}; });
    if (!names) return std::unexpected(std::move(names.error()));
    d.members = collect_id_names(std::move(*names));
    auto exceptions = load_all_exceptions(conn);
    if (!exceptions) return std::unexpected(std::move(exceptions.error()));
    d.exceptions = std::move(*exceptions);
    auto counts = load_booking_counts(conn);
    if (!counts) return std::unexpected(std::move(counts.error()));
    d.counts = std::move(*counts);
    auto moves = load_move_overrides(conn);
    if (!moves) return std::unexpected(std::move(moves.error()));
    d.moves = std::move(*moves);
    auto lookups = load_course_map(conn);
    if (!lookups) return std::unexpected(std::move(lookups.error()));
    d.lookups = std::move(*lookups);
    return d;
}

// The entries of one series in [from, to]: the rule's occurrences with the
// series' exceptions; "db/corrupt" for a rule that cannot be read.
CmdResult<std::vector<SeriesEntry>> entries_of(const Series& s, const Decor& d, std::int64_t from, std::int64_t to) {
    auto rule = series_recurrence(s);
    if (!rule) return std::unexpected(std::move(rule.error()));
    // Stays empty for a series without exceptions. Otherwise it only borrows the vector inside the
    // Decor, which must therefore outlive the call.
    std::span<const SeriesException> exceptions;
    if (auto it = d.exceptions.find(s.id); it != d.exceptions.end()) exceptions = it->second;
    return series_entries_in_range(series_span(s), *rule, exceptions, from, to);
}

// One item per entry of the series, appended to `out`.
void append_series_items(const Series& s, const std::vector<SeriesEntry>& entries, const Decor& d,
                         std::vector<AgendaItem>& out) {
    const SeriesSpan span = series_span(s);
    const bool lesson = s.kind == kLessonKind;
    const bool task = s.kind == kTaskKind;
    std::optional<std::string> member;
    // If the id is not among the names, the items still carry the member id, only without a name.
    if (s.member_id)
        if (auto it = d.members.find(*s.member_id); it != d.members.end()) member = it->second;
    std::optional<std::string> color = s.color;
    // The series' own colour wins; the course's colour is a fallback for lessons only.
    if (lesson && !color && s.course_id)
        if (auto it = d.lookups.courses.find(*s.course_id); it != d.lookups.courses.end()) color = it->second.color;
    // Days to add to the first day to reach the last: an all-day series of 3 days gives 2, one of
    // 0 or 1 days gives 0. Timed items end on the day they start.
    const std::int64_t extra_days = s.all_day ? std::max<std::int64_t>(1, span.days) - 1 : 0;

    LessonKey key{s.id, {}};
    for (const SeriesEntry& e : entries) {
        AgendaItem item;
        // The original date is what bookings and moves are filed under, so a moved lesson still
        // finds them; the date shown comes from e.date below.
        key.occurrence_date = format_day(e.original_date);
        item.source = "series";
        item.key = series_key(s.id, key.occurrence_date);
        item.series_id = s.id;
        item.occurrence_date = key.occurrence_date;
        item.kind = s.kind;
        item.category = s.category;
        // An exception's title or notes replace the series' own for this occurrence only.
        item.title = e.title ? *e.title : s.title;
        item.notes = e.notes ? *e.notes : s.notes;
        item.color = color;
        item.date = format_day(e.date);
        // Counted from the occurrence's actual date, so a moved item of several days keeps its
        // length.
        item.end_date = extra_days ? format_day(e.date + extra_days) : item.date;
        item.all_day = s.all_day;
        item.start_time = e.start_time;
        item.duration_min = e.duration_min;
        item.member_id = s.member_id;
        item.member_name = member;
        item.recurring = s.freq != word_of(kFreqs, Freq::None);
        if (task) item.done = e.done;
        if (lesson) {
            // Both start out empty, so a lesson with no move and no bookings still gets a summary,
            // built from the series and the lookups.
            std::optional<MoveOverride> move;
            if (auto it = d.moves.find(key); it != d.moves.end()) move = it->second;
            BookingCounts counts;
            if (auto it = d.counts.find(key); it != d.counts.end()) counts = it->second;
            item.lesson = fill_lesson_summary(s, move, counts, d.lookups);
        }
        out.push_back(std::move(item));
    }
}

// The items in agenda order, stably: the order is found on indices, then
// each item is moved once into its place.
std::vector<AgendaItem> sorted_in_agenda_order(std::vector<AgendaItem> items) {
    std::vector<std::size_t> order(items.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // The comparison reads the items through their indices, so none may be moved out before the
    // sort has finished.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return agenda_item_order(items[a], items[b]); });
    std::vector<AgendaItem> out;
    out.reserve(items.size());
    for (std::size_t i : order) out.push_back(std::move(items[i]));
    return out;
}

}  // namespace

int agenda_kind_rank(std::string_view kind) {
    if (kind == "subscription_expiry") return 0;
    if (kind == "certificate_expiry") return 1;
    if (kind == "gym_event") return 2;
    if (kind == "appointment") return 3;
    if (kind == "generic") return 4;
    return 5;
}

// Kind rank is compared before start time, so within a day the timed items are grouped by kind
// rather than strictly by the clock: an appointment at 18:00 (rank 3) comes before a lesson at
// 09:00 (rank 5).
bool agenda_item_order(const AgendaItem& a, const AgendaItem& b) {
    if (a.date != b.date) return a.date < b.date;
    if (a.all_day != b.all_day) return a.all_day;
    const int ra = agenda_kind_rank(a.kind), rb = agenda_kind_rank(b.kind);
    if (ra != rb) return ra < rb;
    // An item without a start time compares as the empty text and so comes before the timed ones
    // of its kind.
    const std::string_view ta = a.start_time ? std::string_view(*a.start_time) : std::string_view();
    const std::string_view tb = b.start_time ? std::string_view(*b.start_time) : std::string_view();
    if (ta != tb) return ta < tb;
    // The key settles the remaining ties, so the order does not depend on the order in which the
    // sources were appended.
    return a.key < b.key;
}

std::unordered_map<std::int64_t, std::string> collect_id_names(std::vector<std::pair<std::int64_t, std::string>> rows) {
    std::unordered_map<std::int64_t, std::string> out;
    out.reserve(rows.size());
    for (auto& [id, name] : rows) out[id] = std::move(name);
    return out;
}

AgendaItem expiry_agenda_item(std::string_view source, std::string key, std::string_view kind,
                              const MemberSummary& member, std::string detail, std::int64_t day) {
    AgendaItem item;
    item.source = std::string(source);
    item.key = std::move(key);
    item.kind = std::string(kind);
    item.title = member_name(member);
    item.date = format_day(day);
    item.end_date = item.date;
    item.all_day = true;
    item.member_id = member.id;
    item.member_name = item.title;
    item.detail = std::move(detail);
    return item;
}

CmdResult<std::vector<AgendaItem>> subscription_expiry_items(sqlite3* conn, std::int64_t from, std::int64_t to,
                                                             std::int64_t today) {
    // This map serves as both filter and source of names: a member missing from it is archived,
    // and their subscriptions are skipped below.
    auto members = active_member_summaries(conn);
    if (!members) return std::unexpected(std::move(members.error()));
    // Subscriptions are loaded whatever their dates, because one that expires in the range may be
    // superseded by one that lies outside it.
    auto all = list_subscriptions(conn, std::nullopt);
    if (!all) return std::unexpected(std::move(all.error()));
    const auto by_member = group_subscriptions_by_member(std::move(*all));

    std::vector<AgendaItem> out;
    for (const auto& [member_id, list] : by_member) {
        auto m = members->find(member_id);
        if (m == members->end()) continue;
        for (const auto& s : list) {
            if (s.cancelled_on) continue;
            const bool superseded = std::any_of(list.begin(), list.end(), [&](const Subscription& t) {
                // The later start must be strictly later, so two subscriptions starting on the
                // same day do not hide each other and both can appear.
                return t.id != s.id && t.start > s.start && is_live(t);
            });
            if (superseded) continue;
            // The range is tested against the extended day: with an end on day 100 and 5 suspended
            // days the expiry is 105, which is inside a range from 103 although the plain end is
            // not.
            const std::int64_t expiry = s.end + suspended_days(s, today);
            if (expiry < from || expiry > to) continue;
            out.push_back(expiry_agenda_item("subscription", "subscription:" + std::to_string(s.id), "subscription_expiry",
                                             m->second, s.plan_name, expiry));
        }
    }
    return out;
}

CmdResult<std::vector<AgendaItem>> certificate_expiry_items(sqlite3* conn, std::int64_t from, std::int64_t to) {
    auto members = active_member_summaries(conn);
    if (!members) return std::unexpected(std::move(members.error()));
    auto latest = load_all_certificates(conn);
    if (!latest) return std::unexpected(std::move(latest.error()));

    std::vector<AgendaItem> out;
    for (const auto& [member_id, cert] : *latest) {
        auto m = members->find(member_id);
        if (m == members->end()) continue;
        auto day = parse_date_text(cert.expires_on);
        // A certificate whose date cannot be parsed is left out without an error, unlike an
        // unreadable series rule, which fails the whole agenda.
        if (!day || *day < from || *day > to) continue;
        out.push_back(expiry_agenda_item("certificate", "certificate:" + std::to_string(cert.id), "certificate_expiry",
                                         m->second, cert.kind, *day));
    }
    return out;
}

CmdResult<std::vector<AgendaItem>> agenda_range(sqlite3* conn, std::int64_t from, std::int64_t to, std::int64_t today) {
    if (to < from) return std::unexpected(err_invalid_input(kRangeBackwards));
    // Both ends count, so from == to is 1 day. A difference of 399 makes 400 days and passes; a
    // difference of 400 is refused.
    if (to - from + 1 > kMaxAgendaDays)
        return std::unexpected(
            crm_error_new(code::kRangeTooWide, fill(msg::kAtMostDays, {std::to_string(kMaxAgendaDays)})));

    auto decor = load_decor(conn);
    if (!decor) return std::unexpected(std::move(decor.error()));
    auto series = load_all_series(conn);
    if (!series) return std::unexpected(std::move(series.error()));

    // The entries first, so that the items are built once into their room.
    std::vector<std::vector<SeriesEntry>> entries;
    entries.reserve(series->size());
    std::size_t total = 0;
    for (const Series& s : *series) {
        auto e = entries_of(s, *decor, from, to);
        if (!e) return std::unexpected(std::move(e.error()));
        total += e->size();
        entries.push_back(std::move(*e));
    }
    std::vector<AgendaItem> out;
    out.reserve(total);
    // entries[i] belongs to (*series)[i]. The loop above adds one vector per series, even an empty
    // one, to keep the two lists aligned.
    for (std::size_t i = 0; i < series->size(); ++i) append_series_items((*series)[i], entries[i], *decor, out);

    auto subs = subscription_expiry_items(conn, from, to, today);
    if (!subs) return std::unexpected(std::move(subs.error()));
    std::move(subs->begin(), subs->end(), std::back_inserter(out));
    auto certs = certificate_expiry_items(conn, from, to);
    if (!certs) return std::unexpected(std::move(certs.error()));
    std::move(certs->begin(), certs->end(), std::back_inserter(out));

    // The expiry lists arrive unordered and were simply appended after the series, so this one
    // sort sets the order of the whole.
    return sorted_in_agenda_order(std::move(out));
}

// The argument record is not read: the handler takes both ends, already as day numbers, from the
// context.
CmdResult<std::vector<AgendaItem>> crm_agenda_range(const Ctx& ctx, RangeArg&) {
    return agenda_range(ctx.conn, ctx.dates[0], ctx.dates[1], ctx.today);
}

CmdResult<std::vector<AgendaItem>> crm_member_appointments(const Ctx& ctx, MemberToday& arg) {
    // Looked up first so that an unknown id is an error rather than an empty list.
    auto member = crm_member_get(ctx.conn, arg.member_id);
    if (!member) return std::unexpected(std::move(member.error()));
    // Today to today + 365 is 366 days with both ends counted, within kMaxAgendaDays. Raising
    // kAppointmentDays above 399 would make each call fail.
    auto items = agenda_range(ctx.conn, ctx.today, ctx.today + kAppointmentDays, ctx.today);
    if (!items) return std::unexpected(std::move(items.error()));
    std::vector<AgendaItem> out;
    for (auto& item : *items) {
        // The items are already in agenda order, so the first 20 matches are the earliest ones and
        // the rest need not be looked at.
        if (out.size() == kMaxAppointments) break;
        if (item.kind == kAppointmentKind && item.member_id == member->id) out.push_back(std::move(item));
    }
    return out;
}

}  // namespace vt::crm
