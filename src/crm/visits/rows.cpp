// The visits area's table: registering and deleting visits, a day's visits
// and a member's. The area offers the registration by member id and by
// credential, which the registration row reaches through the services.
#include "crm/areas.h"
#include "crm/args.h"
#include "crm/visits/lists.h"
#include "crm/visits/records.h"
#include "crm/visits/rules.h"

namespace vt::crm {

Area visits_area() {
    return {
        .name = "visits",
        .rows =
            {
                // One identifier; then the registration by id or by credential.
                write_row<VisitArg>("crm_visit_register")
                    .prepare(&one_identifier)
                    .needs(&Services::register_visit, "register_visit")
                    .needs(&Services::register_visit_by_credential, "register_visit_by_credential")
                    .handler(&visit_register),
                write_row<Id>("crm_visit_delete").handler(&crm_visit_delete),

                read_row<DateArg>("crm_visits_day").dates({&DateArg::date, "date"}).handler(&crm_visits_day),
                read_row<VisitsOfArg>("crm_member_visits").prepare(&default_visit_limit).handler(&crm_member_visits),
            },
        .provide =
            [](Services& s) {
                s.register_visit = &register_visit_service;
                s.register_visit_by_credential = &register_visit_by_credential_service;
            },
    };
}

}  // namespace vt::crm
