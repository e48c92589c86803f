/*
 * Carries out the changes to subscriptions, from sale to deletion. Apart from deletion, each
 * command loads the member's whole list, refuses whatever the present state doesn't allow, writes,
 * and answers with a view read back from the database. Checks come before the first write, and
 * their order decides which error is reported when several apply. Dates are handled as day numbers
 * and turned into text only when stored or shown in an error. Sale and renewal share the plan
 * check, the limit on dates and the row writer.
 */
#include "crm/subscriptions/operations.h"

#include "common/text.h"
#include "crm/dispatch/dates.h"
#include "crm/dispatch/table.h"
#include "crm/errors.h"
#include "crm/members/members.h"
#include "crm/plans/plans.h"
#include "crm/settings/settings.h"
#include "crm/sql.h"
#include "crm/subscriptions/core.h"
#include "crm/subscriptions/list.h"
#include "crm/time.h"
#include "crm/unicode_text.h"

namespace vt::crm {

namespace {

constexpr const char* kInsertSubscription =
    "INSERT INTO subscriptions (member_id, plan_id, plan_name, price_cents, duration_n, duration_unit, start_date, "
    "end_date, renewal_of, enrollment_fee_cents, created_at, entries_total) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)";
// to_date is not set here; its absence is what marks a suspension as open, until kCloseSuspension
// fills it.
constexpr const char* kOpenSuspension =
    "INSERT INTO subscription_suspensions (subscription_id, from_date, reason) VALUES (?1, ?2, ?3)";
constexpr const char* kCloseSuspension = "UPDATE subscription_suspensions SET to_date = ?1 WHERE id = ?2";
constexpr const char* kDeleteSuspension = "DELETE FROM subscription_suspensions WHERE id = ?1";
constexpr const char* kCancelSubscription =
    "UPDATE subscriptions SET cancelled_on = ?1, cancel_reason = ?2, refund_cents = ?3 WHERE id = ?4";
constexpr const char* kSubscriptionExists = "SELECT id FROM subscriptions WHERE id = ?1";
// Later renewals keep their rows and lose only the link to the subscription being deleted.
constexpr const char* kDetachRenewals = "UPDATE subscriptions SET renewal_of = NULL WHERE renewal_of = ?1";
constexpr const char* kDeleteSuspensionsOf = "DELETE FROM subscription_suspensions WHERE subscription_id = ?1";
constexpr const char* kDeleteSubscription = "DELETE FROM subscriptions WHERE id = ?1";

constexpr const char* kUnknownMode = "modalita' di rinnovo sconosciuta: {}";
constexpr const char* kResumeBeforeStart = "la ripresa non puo' precedere l'inizio della sospensione";
constexpr const char* kCancelBeforeStart = "la disdetta non puo' precedere l'inizio dell'abbonamento";
constexpr const char* kNegativeRefund = "il rimborso non puo' essere negativo";

AppError state_error(const char* code, const char* message) { return crm_error_new(code, message); }

// A period of a sale or renewal must stay within the dates that a date text
// can hold: a later start or end could be stored but never read back.
CmdResult<void> ensure_storable(const char* field, std::int64_t day) {
    // Only the upper limit is tested. The field name goes into the error, so the caller can tell a
    // start that is too late from an end that is too late.
    if (day > kLastStorableDay) return std::unexpected(err_invalid_date(field, format_day(day)));
    return {};
}

// The pointer refers into `s`. crm_subscription_suspend refuses a new suspension while one is
// open, so the commands here leave at most one open at a time.
const StoredSuspension* first_open(const Subscription& s) {
    for (const auto& p : s.suspensions)
        if (!p.to) return &p;
    return nullptr;
}

// The plan of a sale or renewal: found, then on sale.
CmdResult<Plan> plan_on_sale(sqlite3* conn, std::int64_t id) {
    auto plan = plan_get(conn, id);
    if (!plan) return plan;
    // An unknown id has already returned the lookup's own error, so the inactive plan is a
    // separate refusal.
    if (!plan->active) return std::unexpected(state_error(code::kPlanInactive, msg::kPlanInactive));
    return plan;
}

}  // namespace

// Nothing is checked here: callers must already have tested the dates and the overlap. Both
// `first` and `last` belong to the period. An empty `renewal_of` marks a plain sale.
CmdResult<std::int64_t> insert_subscription(sqlite3* conn, std::int64_t member_id, const Plan& plan, std::int64_t first,
                                            std::int64_t last, std::optional<std::int64_t> renewal_of,
                                            std::int64_t fee_cents, std::string_view now) {
    // The values follow the order of ?1 to ?12 in kInsertSubscription. Name, price and duration
    // are copied into the row, so a later change to the plan doesn't alter what was sold.
    Stmt insert(conn, kInsertSubscription, member_id, plan.id, plan.name, plan.price_cents, plan.duration_n,
                plan.duration_unit, format_day(first), format_day(last), renewal_of, fee_cents, now, plan_entries(plan));
    if (auto r = insert.run(); !r) return std::unexpected(std::move(r.error()));
    // Read straight after the insert, since another insert on the connection would change the
    // answer.
    return last_insert_rowid(conn);
}

CmdResult<SubscriptionView> crm_subscription_sell(const Ctx& ctx, Sell& arg) {
    const SellInput& in = arg.input;
    auto member = crm_member_get(ctx.conn, in.member_id);
    if (!member) return std::unexpected(std::move(member.error()));
    if (member->archived_at) return std::unexpected(state_error(code::kMemberArchived, msg::kMemberArchived));
    auto plan = plan_on_sale(ctx.conn, in.plan_id);
    if (!plan) return std::unexpected(std::move(plan.error()));
    auto first = parse_date_arg("startDate", in.start_date);
    if (!first) return std::unexpected(std::move(first.error()));
    auto last = subscription_end_for(plan->duration_unit, plan->duration_n, *first);
    if (!last) return std::unexpected(std::move(last.error()));
    // The start came from a date text, but the end is computed from the plan's duration and may
    // run past the limit.
    if (auto r = ensure_storable("endDate", *last); !r) return std::unexpected(std::move(r.error()));

    auto list = list_subscriptions(ctx.conn, in.member_id);
    if (!list) return std::unexpected(std::move(list.error()));
    if (auto r = check_subscription_overlap(*list, *first, *last, ctx.today); !r) return std::unexpected(std::move(r.error()));

    // Stays 0 for a member who already has a subscription, and a fee in the input is then not
    // looked at.
    std::int64_t fee = 0;
    if (list->empty()) {  // the member's first sale, cancelled ones counted
        auto settings = load_crm_settings(ctx.conn);
        if (!settings) return std::unexpected(std::move(settings.error()));
        // A fee in the input wins over the setting even when it is 0. With a setting of 3000, no
        // input gives 3000 and an input of 0 gives 0.
        fee = in.enrollment_fee_cents.value_or(settings->enrollment_fee_cents);
        if (fee < 0) return std::unexpected(err_invalid_input(msg::kNegativeFee));
    }

    auto id = insert_subscription(ctx.conn, in.member_id, *plan, *first, *last, std::nullopt, fee, ctx.now);
    if (!id) return std::unexpected(std::move(id.error()));
    return reload_subscription_view(ctx.conn, *id, ctx.today);
}

CmdResult<SubscriptionView> crm_subscription_renew(const Ctx& ctx, Renew& arg) {
    auto loaded = load_subscription(ctx.conn, arg.id);
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    // Refers into the list held by `loaded`, which must therefore stay alive and unchanged to the
    // end of the function.
    const Subscription& s = loaded->sub();
    const SubscriptionList list = loaded->list;
    const std::int64_t today = ctx.today;

    if (s.cancelled_on) return std::unexpected(state_error(code::kSubscriptionCancelled, msg::kSubscriptionCancelled));
    // A subscription can be renewed once; a further renewal has to start from the newest one in
    // the chain.
    if (renewal_of_in(s, list))
        return std::unexpected(state_error(code::kSubscriptionAlreadyRenewed, msg::kSubscriptionAlreadyRenewed));
    // Past this point every suspension is closed, so the suspended days that move the end below
    // come from periods with a known last day.
    if (first_open(s)) return std::unexpected(state_error(code::kSuspensionOpen, msg::kSuspensionOpen));
    auto member = crm_member_get(ctx.conn, s.member_id);
    if (!member) return std::unexpected(std::move(member.error()));
    if (member->archived_at) return std::unexpected(state_error(code::kMemberArchived, msg::kMemberArchived));

    // The requested plan wins, otherwise the one sold before is used. The stored plan id can be
    // empty, and then a renewal needs an explicit plan.
    const std::optional<std::int64_t> plan_id = arg.plan_id ? arg.plan_id : s.plan_id;
    if (!plan_id) return std::unexpected(state_error(code::kPlanNotFound, msg::kPlanNotFound));
    auto plan = plan_on_sale(ctx.conn, *plan_id);
    if (!plan) return std::unexpected(std::move(plan.error()));

    std::int64_t first = 0;
    if (arg.mode == "fromEnd") {
        // Starts the day after the end as moved by suspensions: with the end on day 100 and 5
        // suspended days, the renewal starts on day 106.
        first = s.end + suspended_days(s, today) + 1;
    } else if (arg.mode == "fromToday") {
        // Only an expired or used-up subscription can be renewed from today; an active, suspended
        // or future one is refused.
        const Status st = subscription_status_on(s, list, today);
        if (st == Status::Expired) {
            first = today;
        } else if (st == Status::Exhausted) {
            auto used_up = entries_exhausted_on(s, list, today);
            // The renewal may not start on the day the last entry was used. With today at 200, a
            // pass used up on day 200 gives 201, while one used up on day 198 gives 200.
            first = used_up && *used_up + 1 > today ? *used_up + 1 : today;
        } else {
            return std::unexpected(state_error(code::kSubscriptionOverlap, msg::kSubscriptionNotExpired));
        }
    } else {
        return std::unexpected(err_invalid_input(fill(kUnknownMode, {arg.mode})));
    }
    // Here the start is computed too, so it is checked before the end is derived from it.
    if (auto r = ensure_storable("startDate", first); !r) return std::unexpected(std::move(r.error()));
    auto last = subscription_end_for(plan->duration_unit, plan->duration_n, first);
    if (!last) return std::unexpected(std::move(last.error()));
    if (auto r = ensure_storable("endDate", *last); !r) return std::unexpected(std::move(r.error()));
    if (auto r = check_subscription_overlap(list, first, *last, today); !r) return std::unexpected(std::move(r.error()));

    // The renewal is linked to the old subscription through its id and carries no enrollment fee.
    auto id = insert_subscription(ctx.conn, s.member_id, *plan, first, *last, s.id, 0, ctx.now);
    if (!id) return std::unexpected(std::move(id.error()));
    return reload_subscription_view(ctx.conn, *id, today);
}

CmdResult<SubscriptionView> crm_subscription_suspend(const Ctx& ctx, Suspend& arg) {
    auto loaded = load_subscription(ctx.conn, arg.id);
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    const Subscription& s = loaded->sub();
    const SubscriptionList list = loaded->list;

    if (s.cancelled_on) return std::unexpected(state_error(code::kSubscriptionCancelled, msg::kSubscriptionCancelled));
    // Suspended days push the end later, which could run into a subscription that comes after this
    // one, so either kind of successor blocks the suspension.
    if (renewal_of_in(s, list) || follower_in(s, list))
        return std::unexpected(state_error(code::kSubscriptionHasRenewal, msg::kSubscriptionHasRenewal));
    auto from = parse_date_arg("fromDate", arg.from_date);
    if (!from) return std::unexpected(std::move(from.error()));
    // Every earlier suspension must be closed and lie wholly before the new one. After one from
    // day 10 to day 15, a start on day 15 is refused and day 16 passes.
    for (const auto& p : s.suspensions)
        if (!p.to || p.from >= *from || *p.to >= *from)
            return std::unexpected(state_error(code::kSuspensionOverlap, msg::kSuspensionOverlap));
    // The state is tested on the first suspended day, not on today, so a suspension can be entered
    // ahead or afterwards. This test doesn't look at the entries of a pass.
    if (subscription_state_on(s, *from) != Status::Active)
        return std::unexpected(
            crm_error_new(code::kSubscriptionNotActive, fill(msg::kSubscriptionNotActive, {format_day(*from)})));

    // A blank reason is stored as an empty text, whereas crm_subscription_cancel leaves a blank
    // one without a value.
    const std::string reason(trim_white_space(arg.reason));
    if (auto r = Stmt(ctx.conn, kOpenSuspension, s.id, format_day(*from), reason).run(); !r)
        return std::unexpected(std::move(r.error()));
    return reload_subscription_view(ctx.conn, s.id, ctx.today);
}

CmdResult<SubscriptionView> crm_subscription_resume(const Ctx& ctx, Resume& arg) {
    auto loaded = load_subscription(ctx.conn, arg.id);
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    const Subscription& s = loaded->sub();

    const StoredSuspension* open = first_open(s);
    if (!open) return std::unexpected(state_error(code::kNoOpenSuspension, msg::kNoOpenSuspension));
    auto to = parse_date_arg("toDate", arg.to_date);
    if (!to) return std::unexpected(std::move(to.error()));
    // The same day is accepted: for a suspension from day 20, day 20 passes and day 19 is refused.
    if (*to < open->from) return std::unexpected(err_invalid_input(kResumeBeforeStart));

    if (auto r = Stmt(ctx.conn, kCloseSuspension, format_day(*to), open->id).run(); !r)
        return std::unexpected(std::move(r.error()));
    return reload_subscription_view(ctx.conn, s.id, ctx.today);
}

CmdResult<SubscriptionView> crm_subscription_cancel(const Ctx& ctx, Cancel& arg) {
    auto loaded = load_subscription(ctx.conn, arg.id);
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    const Subscription& s = loaded->sub();
    const SubscriptionList list = loaded->list;

    if (s.cancelled_on) return std::unexpected(state_error(code::kSubscriptionCancelled, msg::kSubscriptionCancelled));
    // Only a renewal blocks a cancellation. A later subscription that isn't a renewal doesn't,
    // unlike in crm_subscription_suspend.
    if (renewal_of_in(s, list))
        return std::unexpected(state_error(code::kSubscriptionHasRenewal, msg::kSubscriptionHasRenewal));
    auto on = parse_date_arg("cancelledOn", arg.cancelled_on);
    if (!on) return std::unexpected(std::move(on.error()));
    // Cancelling on the start day itself is allowed.
    if (*on < s.start) return std::unexpected(err_invalid_input(kCancelBeforeStart));
    if (arg.refund_cents && *arg.refund_cents < 0) return std::unexpected(err_invalid_input(kNegativeRefund));

    if (const StoredSuspension* open = first_open(s)) {
        // An open suspension must not outlast the cancellation. Open from day 20 and cancelled on
        // day 25, it is closed on day 24; cancelled on day 20 or before, closing would put its end
        // before its start, so the row is deleted.
        auto r = open->from < *on ? Stmt(ctx.conn, kCloseSuspension, format_day(*on - 1), open->id).run()
                                  : Stmt(ctx.conn, kDeleteSuspension, open->id).run();
        if (!r) return std::unexpected(std::move(r.error()));
    }
    std::optional<std::string> reason;
    if (auto t = trim_white_space(arg.reason); !t.empty()) reason = std::string(t);
    if (auto r = Stmt(ctx.conn, kCancelSubscription, format_day(*on), reason, arg.refund_cents, s.id).run(); !r)
        return std::unexpected(std::move(r.error()));
    return reload_subscription_view(ctx.conn, s.id, ctx.today);
}

CmdResult<void> crm_subscription_delete(const Ctx& ctx, Id& arg) {
    // A DELETE that matches no row still succeeds in SQL, so the id is looked up first to report
    // an unknown one.
    auto found = Stmt(ctx.conn, kSubscriptionExists, arg.id).step();
    if (!found) return std::unexpected(std::move(found.error()));
    if (!*found) return std::unexpected(state_error(code::kSubscriptionNotFound, msg::kSubscriptionNotFound));
    // The order matters: links from renewals and suspension rows go first, so neither is ever left
    // pointing at a deleted subscription. All three statements take the id as ?1, and the first
    // failure stops the loop.
    for (const char* query : {kDetachRenewals, kDeleteSuspensionsOf, kDeleteSubscription})
        if (auto r = Stmt(ctx.conn, query, arg.id).run(); !r) return r;
    return {};
}

}  // namespace vt::crm
