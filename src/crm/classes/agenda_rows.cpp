// The agenda area's table: agenda series and their occurrences, their
// changes and removals (with the booking rules of lessons, impact.h), the
// agenda of a range of days and a member's appointments. It stands with the
// classes because its rules read courses, rooms, instructors and lessons;
// the agenda folder below holds the calendar's records and rules alone.
#include "crm/agenda/agenda.h"
#include "crm/areas.h"
#include "crm/args.h"
#include "crm/classes/agenda_range.h"
#include "crm/classes/impact.h"
#include "crm/classes/series_store.h"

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
