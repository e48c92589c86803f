// The subscriptions area's table: selling and changing subscriptions, the
// two expiry lists of the desk, and the member search and overview, which
// show each member with the current subscription.
#include "crm/areas.h"
#include "crm/args.h"
#include "crm/subscriptions/expiring.h"
#include "crm/subscriptions/member_search.h"
#include "crm/subscriptions/operations.h"
#include "crm/subscriptions/records.h"

namespace vt::crm {

Area subscriptions_area() {
    return {
        .name = "subscriptions",
        .rows =
            {
                write_row<Sell, Today::Required>("crm_subscription_sell").handler(&crm_subscription_sell),
                write_row<Renew, Today::Required>("crm_subscription_renew").handler(&crm_subscription_renew),
                write_row<Suspend, Today::Required>("crm_subscription_suspend").handler(&crm_subscription_suspend),
                write_row<Resume, Today::Required>("crm_subscription_resume").handler(&crm_subscription_resume),
                write_row<Cancel, Today::Required>("crm_subscription_cancel").handler(&crm_subscription_cancel),
                write_row<Id>("crm_subscription_delete").handler(&crm_subscription_delete),

                read_row<Window, Today::Required>("crm_subscriptions_expiring").handler(&crm_subscriptions_expiring),
                read_row<Window, Today::Required>("crm_certificates_expiring").handler(&crm_certificates_expiring),

                read_row<Search, Today::Required>("crm_member_search").handler(&crm_member_search),
                read_row<IdToday, Today::Required>("crm_member_overview").handler(&crm_member_overview),
            },
    };
}

}  // namespace vt::crm
