// The insights area's table: the monthly report and the members at risk.
#include "crm/areas.h"
#include "crm/args.h"
#include "crm/insights/monthly.h"
#include "crm/insights/risk.h"

namespace vt::crm {

Area insights_area() {
    return {
        .name = "insights",
        .rows =
            {
                read_row<MonthRange, Today::Required>("crm_report_monthly").handler(&crm_report_monthly),
                read_row<TodayOnly, Today::Required>("crm_report_at_risk").handler(&crm_report_at_risk),
            },
    };
}

}  // namespace vt::crm
