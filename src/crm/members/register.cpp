// The members area's bindings: members, certificates, plans and
// subscriptions. The archive row counts as bound once the bookings area
// provides the cancelling of future bookings; the deletion, the search, the
// overview, the expiry lists, the reports, export and import are declared in
// the dispatch and wait for their handlers. The area offers the others the
// warnings of a member on a day.
#include "crm/dispatch/areas.h"
#include "crm/dispatch/table.h"
#include "crm/members/certificates.h"
#include "crm/members/members.h"
#include "crm/members/warnings.h"
#include "crm/plans/plans.h"
#include "crm/subscriptions/operations.h"

namespace vt::crm {

namespace {

template <class Arg>
using Handler = CmdResult<Member> (*)(const Ctx&, Arg&);

}  // namespace

void register_members_commands(Binder& b) {
    b.bind("crm_member_create", &crm_member_create);
    b.bind("crm_member_update", &crm_member_update);
    b.bind("crm_member_get", static_cast<Handler<Id>>(&crm_member_get));
    b.bind("crm_member_restore", &crm_member_restore);
    b.bind("crm_member_link_athlete", &crm_member_link_athlete);
    b.bind<Today::OptionalAfter>("crm_member_archive", &crm_member_archive);
    b.bind("crm_member_find_by_athlete", &crm_member_find_by_athlete);

    b.bind("crm_certificate_add", &crm_certificate_add);
    b.bind("crm_certificate_delete", &crm_certificate_delete);

    b.bind("crm_plan_list", &crm_plan_list);
    b.bind("crm_plan_create", &crm_plan_create);
    b.bind("crm_plan_update", &crm_plan_update);
    b.bind("crm_plan_delete", &crm_plan_delete);

    b.bind<Today::Required>("crm_subscription_sell", &crm_subscription_sell);
    b.bind<Today::Required>("crm_subscription_renew", &crm_subscription_renew);
    b.bind<Today::Required>("crm_subscription_suspend", &crm_subscription_suspend);
    b.bind<Today::Required>("crm_subscription_resume", &crm_subscription_resume);
    b.bind<Today::Required>("crm_subscription_cancel", &crm_subscription_cancel);
    b.bind("crm_subscription_delete", &crm_subscription_delete);

    b.provide(&Services::member_warnings, &member_warnings, "member_warnings");
}

}  // namespace vt::crm
