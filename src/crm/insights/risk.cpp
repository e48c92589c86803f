#include "crm/insights/risk.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <unordered_map>

#include "crm/dispatch/table.h"
#include "crm/insights/activity.h"
#include "crm/insights/periods.h"
#include "crm/sql.h"
#include "crm/subscriptions/subscriptions.h"
#include "crm/time.h"
#include "crm/unicode_text.h"
#include "wire/record_text.h"

namespace vt::crm {

namespace {

using insights::own_end;
using insights::runs_on;

constexpr const char* kHighestMemberId = "SELECT coalesce(max(id), 0) FROM members";
constexpr const char* kActiveMembers =
    "SELECT id, last_name || ' ' || first_name, phone, athlete_key FROM members WHERE archived_at IS NULL";

// The recent window is the four weeks before today, the previous one the
// eight weeks before those; today is in neither.
constexpr std::int64_t kRecentFrom = 28;
constexpr std::int64_t kPreviousFrom = 84;
constexpr std::int64_t kPreviousTo = 29;
constexpr std::int64_t kInactiveDays = 14;
constexpr std::int64_t kExpiringDays = 15;
// About the size of a member of the list written as text.
constexpr std::size_t kMemberText = 200;

// One kind of a member's activity: the days in the recent and the previous
// window, and the latest day of all.
struct Seen {
    std::int64_t recent = 0;
    std::int64_t previous = 0;
    std::optional<std::int64_t> latest;
    bool any = false;

    void add(std::int64_t d, std::int64_t today) {
        if (d >= today - kRecentFrom && d <= today - 1) ++recent;
        else if (d >= today - kPreviousFrom && d <= today - kPreviousTo) ++previous;
        if (!latest || d > *latest) latest = d;
        any = true;
    }
};

struct MemberActivity {
    Seen lessons;   // lessons before today
    Seen workouts;  // training up to today
    Seen stays;     // entrance visits of the two windows and today
    bool upcoming = false;  // a place held today or later

    std::optional<std::int64_t> latest() const {
        std::optional<std::int64_t> out;
        for (const Seen* s : {&lessons, &workouts, &stays})
            if (s->latest && (!out || *s->latest > *out)) out = s->latest;
        return out;
    }
};

// The activity of each member: a slot for every id up to the highest
// member's, the ids outside that range (rows whose member is gone) apart.
class ActivityByMember {
public:
    explicit ActivityByMember(std::int64_t highest_id)
        : dense_(static_cast<std::size_t>(highest_id < 0 ? 0 : highest_id >= kMaxDense ? kMaxDense : highest_id + 1)) {}

    MemberActivity& operator[](std::int64_t id) {
        if (id >= 0 && static_cast<std::uint64_t>(id) < dense_.size()) return dense_[static_cast<std::size_t>(id)];
        return sparse_[id];
    }
    // The member's activity (empty when it has none in a slot), or none.
    const MemberActivity* find(std::int64_t id) const {
        if (id >= 0 && static_cast<std::uint64_t>(id) < dense_.size()) return &dense_[static_cast<std::size_t>(id)];
        auto it = sparse_.find(id);
        return it == sparse_.end() ? nullptr : &it->second;
    }

private:
    static constexpr std::int64_t kMaxDense = 1 << 16;  // slots: the ids of a large studio
    std::vector<MemberActivity> dense_;
    std::unordered_map<std::int64_t, MemberActivity> sparse_;
};

// One pass over each source; only the visits of the two windows are read.
CmdResult<ActivityByMember> load_activity(sqlite3* conn, std::int64_t today) {
    auto highest = Stmt(conn, kHighestMemberId).one([](const SqlRow& row) { return row.column_int(0); });
    if (!highest) return std::unexpected(std::move(highest.error()));
    ActivityByMember out(highest->value_or(0));
    auto booked = each_lesson_place(conn, today, [&](const BookedLesson& b) {
        if (b.day < today) out[b.member_id].lessons.add(b.day, today);
        else out[b.member_id].upcoming = true;
    });
    if (!booked) return std::unexpected(std::move(booked.error()));
    auto trained = each_workout(conn, [&](const WorkoutDay& w) {
        if (w.day <= today) out[w.member_id].workouts.add(w.day, today);
    });
    if (!trained) return std::unexpected(std::move(trained.error()));
    MemberActivity* last = nullptr;
    std::int64_t last_id = 0;
    auto visited = each_visit_day_between(conn, today - kPreviousFrom, today, [&](const VisitStay& v) {
        if (!last || v.member_id != last_id) {
            last_id = v.member_id;
            last = &out[v.member_id];
        }
        last->stays.add(v.day, today);
    });
    if (!visited) return std::unexpected(std::move(visited.error()));
    return out;
}

// A member's subscriptions in list order.
using Subs = std::span<const Subscription* const>;

// The subscriptions of each member, in list order (start, then id), from a
// list in any order.
class ByMember {
public:
    explicit ByMember(const std::vector<Subscription>& all) {
        order_.reserve(all.size());
        for (const auto& s : all) order_.push_back(&s);
        std::sort(order_.begin(), order_.end(), [](const Subscription* a, const Subscription* b) {
            return std::tie(a->member_id, a->start, a->id) < std::tie(b->member_id, b->start, b->id);
        });
        for (std::size_t i = 0; i < order_.size();) {
            std::size_t j = i;
            while (j < order_.size() && order_[j]->member_id == order_[i]->member_id) ++j;
            ranges_.emplace(order_[i]->member_id, std::pair{i, j - i});
            i = j;
        }
    }
    Subs of(std::int64_t member) const {
        auto it = ranges_.find(member);
        if (it == ranges_.end()) return {};
        return Subs(order_).subspan(it->second.first, it->second.second);
    }

private:
    std::vector<const Subscription*> order_;
    std::unordered_map<std::int64_t, std::pair<std::size_t, std::size_t>> ranges_;
};

// The subscription that runs today and lasts longest; on a tie the later
// one in list order (later start, then higher id).
struct Chosen {
    const Subscription* sub = nullptr;
    std::int64_t end = 0;
};

std::optional<Chosen> running_subscription(Subs subs, std::int64_t today) {
    std::optional<Chosen> chosen;
    for (const Subscription* p : subs) {
        const Subscription& s = *p;
        const std::int64_t e = own_end(s, today);
        if (e < s.start || !runs_on(s, today)) continue;
        if (!chosen || e >= chosen->end) chosen = Chosen{&s, e};
    }
    return chosen;
}

void add_drop(std::vector<ActivitySignal>& out, const char* kind, const Seen& seen) {
    if (seen.previous >= 2 && 4 * seen.recent < seen.previous)
        out.push_back(ActivitySignal{kind, seen.recent, seen.previous, std::nullopt});
}

// The signals of one member holding `chosen`. A member without visits in
// the windows has the latest earlier one looked up on its own.
CmdResult<std::vector<ActivitySignal>> signals_of(sqlite3* conn, std::int64_t id, bool athlete, const MemberActivity& a,
                                                  Subs subs, const Chosen& chosen, std::int64_t today) {
    std::vector<ActivitySignal> signals;
    add_drop(signals, "lessons_drop", a.lessons);
    if (athlete) add_drop(signals, "workouts_drop", a.workouts);
    add_drop(signals, "visits_drop", a.stays);

    std::optional<std::int64_t> latest = a.latest();
    if (!a.stays.any && (!latest || *latest < today - kPreviousFrom)) {
        auto earlier = latest_visit_day_before(conn, id, today - kPreviousFrom);
        if (!earlier) return std::unexpected(std::move(earlier.error()));
        if (*earlier && (!latest || **earlier > *latest)) latest = *earlier;
    }
    const std::int64_t last_seen = latest.value_or(chosen.sub->start);
    if (chosen.sub->start <= today - kInactiveDays && !a.upcoming && (!latest || last_seen < today - kInactiveDays))
        signals.push_back(ActivitySignal{"inactive", std::nullopt, std::nullopt, today - last_seen});

    bool sold_after = false;
    for (const Subscription* s : subs)
        if (s->id != chosen.sub->id && s->start > chosen.sub->start && own_end(*s, today) >= s->start) sold_after = true;
    const std::int64_t left = chosen.end - today;
    if (!sold_after && left >= 0 && left < kExpiringDays)
        signals.push_back(ActivitySignal{"expiring", std::nullopt, std::nullopt, left});
    return signals;
}

// More signals first, then the earlier subscription end, then the name
// ignoring case; the members' order otherwise.
std::vector<AtRiskMember> by_urgency(std::vector<AtRiskMember> out) {
    std::vector<std::string> keys;
    keys.reserve(out.size());
    for (const auto& m : out) keys.push_back(lower_case(m.member_name));
    std::vector<std::size_t> order(out.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (out[a].signals.size() != out[b].signals.size()) return out[a].signals.size() > out[b].signals.size();
        if (out[a].subscription_end != out[b].subscription_end) return out[a].subscription_end < out[b].subscription_end;
        return keys[a] < keys[b];
    });
    std::vector<AtRiskMember> sorted;
    sorted.reserve(out.size());
    for (std::size_t i : order) sorted.push_back(std::move(out[i]));
    return sorted;
}

}  // namespace

CmdResult<std::vector<AtRiskMember>> members_at_risk(sqlite3* conn, std::int64_t today) {
    auto activity = load_activity(conn, today);
    if (!activity) return std::unexpected(std::move(activity.error()));
    auto all = list_subscriptions(conn, std::nullopt, ListParts::PeriodsAsStored);
    if (!all) return std::unexpected(std::move(all.error()));
    const ByMember by_member(*all);

    auto st = Stmt::prepare(conn, kActiveMembers);
    if (!st) return std::unexpected(std::move(st.error()));
    const MemberActivity nothing;
    std::vector<AtRiskMember> out;
    for (;;) {
        auto row = st->step();
        if (!row) return std::unexpected(std::move(row.error()));
        if (!*row) break;
        const std::int64_t id = st->column_int(0);
        const Subs subs = by_member.of(id);
        if (subs.empty()) continue;
        const auto chosen = running_subscription(subs, today);
        if (!chosen) continue;
        std::optional<std::string> athlete = st->column_opt_text(3);
        const MemberActivity* seen = activity->find(id);
        auto signals = signals_of(conn, id, athlete.has_value(), seen ? *seen : nothing, subs, *chosen, today);
        if (!signals) return std::unexpected(std::move(signals.error()));
        if (signals->empty()) continue;
        out.push_back(AtRiskMember{id, st->column_text(1), st->column_opt_text(2), std::move(athlete),
                                   format_day(chosen->end), std::move(*signals)});
    }
    return by_urgency(std::move(out));
}

CmdResult<json> crm_report_at_risk(const Ctx& ctx, TodayOnly&) {
    auto out = members_at_risk(ctx.conn, ctx.today);
    if (!out) return std::unexpected(std::move(out.error()));
    return wire::encoded_text(*out, kMemberText * out->size() + 2);
}

}  // namespace vt::crm
