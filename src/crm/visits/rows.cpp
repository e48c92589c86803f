// The visits area's table: registering and deleting visits, a day's visits
// and a member's. Only the registration has its handler (rules.h), and it
// waits for the visits area's two registration services.
#include "crm/areas.h"
#include "crm/args.h"
#include "crm/visits/records.h"
#include "crm/visits/rules.h"

namespace vt::crm {

Area visits_area() {
    return {
        .name = "visits",
        .rows =
            {
                // One identifier; then the visits area by id or by credential,
                // whose warnings come from the members area.
                write_row<VisitArg>("crm_visit_register")
                    .prepare(&one_identifier)
                    .needs(&Services::register_visit, "register_visit")
                    .needs(&Services::register_visit_by_credential, "register_visit_by_credential")
                    .needs(&Services::member_warnings, "member_warnings")
                    .handler(&visit_register),
                write_row<Id>("crm_visit_delete"),

                read_row<DateArg>("crm_visits_day").dates({&DateArg::date, "date"}),
                read_row<VisitsOfArg>("crm_member_visits").prepare(&default_visit_limit),
            },
    };
}

}  // namespace vt::crm
