// The plans area's table: the catalogue of membership plans.
#include "crm/areas.h"
#include "crm/args.h"
#include "crm/plans/plans.h"
#include "crm/plans/records.h"

namespace vt::crm {

// Builds the plans area's table, pairing each sub-command's text name with its handler. The
// template argument names the argument form of a row; the three changing commands are write rows,
// the list a read row.
Area plans_area() {
    return {
        .name = "plans",
        .rows =
            {
                write_row<Input<PlanInput>>("crm_plan_create").handler(&crm_plan_create),
                write_row<IdInput<PlanInput>>("crm_plan_update").handler(&crm_plan_update),
                write_row<Id>("crm_plan_delete").handler(&crm_plan_delete),
                read_row<AnyArgs>("crm_plan_list").handler(&crm_plan_list),
            },
    };
}

}  // namespace vt::crm
