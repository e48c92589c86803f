// The agenda area's table: agenda series and their occurrences, their
// changes and removals (with the booking rules of lessons, classes/impact),
// the agenda of a range of days and a member's appointments.
#include "crm/agenda/range.h"
#include "crm/agenda/records.h"
#include "crm/agenda/series_store.h"
#include "crm/areas.h"
#include "crm/args.h"
#include "crm/classes/impact.h"

namespace vt::crm {

Area agenda_area() {
    return {
        .name = "agenda",
        .rows =
            {
                write_row<Input<SeriesInput>>("crm_series_create").handler(&crm_series_create),
                write_row<SeriesUpdate, Today::Optional>("crm_series_update").handler(&crm_series_update),
                write_row<SeriesDelete, Today::Optional>("crm_series_delete").handler(&crm_series_delete),
                write_row<SetDone>("crm_occurrence_set_done").handler(&crm_occurrence_set_done),

                read_row<Id>("crm_series_get").handler(&crm_series_get),
                read_row<RangeArg, Today::Required>("crm_agenda_range")
                    .dates({&RangeArg::from, "from"}, {&RangeArg::to, "to"})
                    .handler(&crm_agenda_range),
                read_row<MemberToday, Today::Required>("crm_member_appointments").handler(&crm_member_appointments),
            },
    };
}

}  // namespace vt::crm
