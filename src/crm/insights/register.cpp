// The insights area's bindings: the member search and overview, the two
// expiry lists, the members at risk, the monthly report, and the export and
// import of all CRM data (rows declared in dispatch/rows_members.cpp).
#include "crm/backup/backup.h"
#include "crm/dispatch/areas.h"
#include "crm/dispatch/table.h"
#include "crm/insights/monthly.h"
#include "crm/insights/risk.h"
#include "crm/members/search.h"
#include "crm/subscriptions/expiring.h"

namespace vt::crm {

void register_insights_commands(Binder& b) {
    b.bind<Today::Required>("crm_member_search", &crm_member_search);
    b.bind<Today::Required>("crm_member_overview", &crm_member_overview);
    b.bind<Today::Required>("crm_subscriptions_expiring", &crm_subscriptions_expiring);
    b.bind<Today::Required>("crm_certificates_expiring", &crm_certificates_expiring);
    b.bind<Today::Required>("crm_report_at_risk", &crm_report_at_risk);
    b.bind<Today::Required>("crm_report_monthly", &crm_report_monthly);
    b.bind("crm_export", &crm_export);
    b.bind("crm_import", &crm_import);
}

}  // namespace vt::crm
