#include "crm/insights/risk.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "crm/dispatch/table.h"
#include "crm/insights/activity.h"
#include "crm/insights/periods.h"
#include "crm/sql.h"
#include "crm/subscriptions/core.h"
#include "crm/subscriptions/list.h"
#include "crm/time.h"
#include "crm/unicode_text.h"

namespace vt::crm {

namespace {

using insights::own_end;
using insights::runs_on;

constexpr const char* kActiveMembers =
    "SELECT id, last_name || ' ' || first_name, phone, athlete_key FROM members WHERE archived_at IS NULL";

// The recent window is the four weeks before today, the previous one the
// eight weeks before those; today is in neither.
constexpr std::int64_t kRecentFrom = 28;
constexpr std::int64_t kPreviousFrom = 84;
constexpr std::int64_t kPreviousTo = 29;
constexpr std::int64_t kInactiveDays = 14;
constexpr std::int64_t kExpiringDays = 15;

using Days = std::vector<std::int64_t>;

struct Counts {
    std::int64_t recent = 0;
    std::int64_t previous = 0;
};

Counts window_counts(const Days* days, std::int64_t today) {
    Counts c;
    if (!days) return c;
    for (std::int64_t d : *days) {
        if (d >= today - kRecentFrom && d <= today - 1) ++c.recent;
        else if (d >= today - kPreviousFrom && d <= today - kPreviousTo) ++c.previous;
    }
    return c;
}

const Days* days_of(const std::unordered_map<std::int64_t, Days>& map, std::int64_t member) {
    auto it = map.find(member);
    return it == map.end() ? nullptr : &it->second;
}

void add_drop(std::vector<ActivitySignal>& out, const char* kind, const Days* days, std::int64_t today) {
    const Counts c = window_counts(days, today);
    if (c.previous >= 2 && 4 * c.recent < c.previous) out.push_back(ActivitySignal{kind, c.recent, c.previous, std::nullopt});
}

}  // namespace

CmdResult<std::vector<AtRiskMember>> members_at_risk(sqlite3* conn, std::int64_t today) {
    std::unordered_map<std::int64_t, Days> lessons, workouts, stays;
    std::unordered_set<std::int64_t> upcoming;

    auto booked = load_lesson_attendance(conn, today);
    if (!booked) return std::unexpected(std::move(booked.error()));
    for (const auto& b : *booked) {
        if (b.day < today) lessons[b.member_id].push_back(b.day);
        else upcoming.insert(b.member_id);
    }
    auto trained = workouts_from_store(conn);
    if (!trained) return std::unexpected(std::move(trained.error()));
    for (const auto& w : *trained)
        if (w.day <= today) workouts[w.member_id].push_back(w.day);
    // Only the visits of the two windows are counted; a member without any
    // there has the latest earlier one looked up on its own below.
    auto visited = visit_days_between(conn, today - kPreviousFrom, today);
    if (!visited) return std::unexpected(std::move(visited.error()));
    for (const auto& v : *visited) stays[v.member_id].push_back(v.day);

    auto all = list_subscriptions(conn, std::nullopt);
    if (!all) return std::unexpected(std::move(all.error()));
    auto by_member = group_subscriptions_by_member(std::move(*all));

    auto st = Stmt::prepare(conn, kActiveMembers);
    if (!st) return std::unexpected(std::move(st.error()));
    std::vector<AtRiskMember> out;
    for (;;) {
        auto row = st->step();
        if (!row) return std::unexpected(std::move(row.error()));
        if (!*row) break;
        const std::int64_t id = st->column_int(0);
        auto subs_it = by_member.find(id);
        if (subs_it == by_member.end() || subs_it->second.empty()) continue;
        const auto& subs = subs_it->second;

        // The subscription that runs today and lasts longest; on a tie the
        // later one in list order (later start, then higher id).
        const Subscription* chosen = nullptr;
        std::int64_t chosen_end = 0;
        for (const auto& s : subs) {
            const std::int64_t e = own_end(s, today);
            if (e < s.start || !runs_on(s, today)) continue;
            if (!chosen || e >= chosen_end) {
                chosen = &s;
                chosen_end = e;
            }
        }
        if (!chosen) continue;

        const std::optional<std::string> athlete = st->column_opt_text(3);
        const Days* lesson_days = days_of(lessons, id);
        const Days* workout_days = days_of(workouts, id);
        const Days* stay_days = days_of(stays, id);

        std::vector<ActivitySignal> signals;
        add_drop(signals, "lessons_drop", lesson_days, today);
        if (athlete) add_drop(signals, "workouts_drop", workout_days, today);
        add_drop(signals, "visits_drop", stay_days, today);

        std::optional<std::int64_t> latest;
        for (const Days* list : {lesson_days, workout_days, stay_days})
            if (list)
                for (std::int64_t d : *list)
                    if (!latest || d > *latest) latest = d;
        if (!stay_days && (!latest || *latest < today - kPreviousFrom)) {
            auto earlier = latest_visit_day_before(conn, id, today - kPreviousFrom);
            if (!earlier) return std::unexpected(std::move(earlier.error()));
            if (*earlier && (!latest || **earlier > *latest)) latest = *earlier;
        }
        const std::int64_t last_seen = latest.value_or(chosen->start);
        if (chosen->start <= today - kInactiveDays && !upcoming.count(id) &&
            (!latest || last_seen < today - kInactiveDays))
            signals.push_back(ActivitySignal{"inactive", std::nullopt, std::nullopt, today - last_seen});

        bool sold_after = false;
        for (const auto& s : subs)
            if (s.id != chosen->id && s.start > chosen->start && own_end(s, today) >= s.start) sold_after = true;
        const std::int64_t left = chosen_end - today;
        if (!sold_after && left >= 0 && left < kExpiringDays)
            signals.push_back(ActivitySignal{"expiring", std::nullopt, std::nullopt, left});

        if (signals.empty()) continue;
        out.push_back(AtRiskMember{id, st->column_text(1), st->column_opt_text(2), athlete, format_day(chosen_end),
                                   std::move(signals)});
    }

    std::vector<std::pair<std::string, std::size_t>> keys;
    keys.reserve(out.size());
    for (std::size_t i = 0; i < out.size(); ++i) keys.emplace_back(lower_case(out[i].member_name), i);
    std::vector<std::size_t> order(out.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (out[a].signals.size() != out[b].signals.size()) return out[a].signals.size() > out[b].signals.size();
        if (out[a].subscription_end != out[b].subscription_end) return out[a].subscription_end < out[b].subscription_end;
        return keys[a].first < keys[b].first;
    });
    std::vector<AtRiskMember> sorted;
    sorted.reserve(out.size());
    for (std::size_t i : order) sorted.push_back(std::move(out[i]));
    return sorted;
}

CmdResult<std::vector<AtRiskMember>> crm_report_at_risk(const Ctx& ctx, TodayOnly&) {
    return members_at_risk(ctx.conn, ctx.today);
}

}  // namespace vt::crm
