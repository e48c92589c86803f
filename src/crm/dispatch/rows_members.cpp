// The rows of members, plans, certificates, subscriptions, reports, export
// and import: one declaration each (table.h); the members side's
// registration functions bind their handlers.
#include "crm/args.h"
#include "crm/dispatch/rows.h"
#include "crm/dispatch/table.h"
#include "crm/members/records.h"
#include "crm/plans/records.h"
#include "crm/subscriptions/records.h"

namespace vt::crm {

// Gives each member, plan, certificate, subscription, report and transfer command its argument
// record and its rule for the day of reference. Rows that compare dates for the caller demand
// `today`, while the two that remove a member from use can take it from ctx.now. Handlers are
// bound later, against these declarations.
void declare_member_rows(Binder& b) {
    // writes
    b.declare<Today::None, Input<MemberInput>>("crm_member_create");
    b.declare<Today::None, IdInput<MemberInput>>("crm_member_update");
    // The handler runs before `today` is resolved, so a malformed day is refused only after the
    // archive step has done its writes, and that error replaces the handler's answer.
    b.declare<Today::OptionalAfter, IdMaybeToday>("crm_member_archive");
    b.declare<Today::None, Id>("crm_member_restore");
    b.declare<Today::None, Link>("crm_member_link_athlete");
    b.declare<Today::None, CertArg>("crm_certificate_add");
    b.declare<Today::None, Input<PlanInput>>("crm_plan_create");
    b.declare<Today::None, IdInput<PlanInput>>("crm_plan_update");
    b.declare<Today::Required, Sell>("crm_subscription_sell");
    b.declare<Today::Required, Renew>("crm_subscription_renew");
    b.declare<Today::Required, Suspend>("crm_subscription_suspend");
    b.declare<Today::Required, Resume>("crm_subscription_resume");
    b.declare<Today::Required, Cancel>("crm_subscription_cancel");
    // Unlike the archive, the day is resolved before the handler, because deleting the member's
    // bookings promotes waiting lists only for lessons not yet past.
    b.declare<Today::Optional, IdMaybeToday>("crm_member_delete");
    b.declare<Today::None, Id>("crm_certificate_delete");
    b.declare<Today::None, Id>("crm_subscription_delete");
    b.declare<Today::None, Id>("crm_plan_delete");
    b.declare<Today::None, Import>("crm_import");
    // reads
    b.declare<Today::Required, MonthRange>("crm_report_monthly");
    b.declare<Today::Required, TodayOnly>("crm_report_at_risk");
    b.declare<Today::None, Id>("crm_member_get");
    b.declare<Today::Required, Search>("crm_member_search");
    b.declare<Today::None, AthleteKey>("crm_member_find_by_athlete");
    b.declare<Today::Required, IdToday>("crm_member_overview");
    b.declare<Today::Required, Window>("crm_certificates_expiring");
    // No decoding takes place, so malformed `args` cannot make this row fail.
    b.declare_ignoring_args("crm_plan_list");
    b.declare<Today::Required, Window>("crm_subscriptions_expiring");
    b.declare_ignoring_args("crm_export");
}

}  // namespace vt::crm
