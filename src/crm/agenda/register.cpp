// The registration function of the agenda, the class catalogue, lessons and
// bookings: one `bind` line per handler and one `provide` line per service
// offered to other areas (see dispatch/table.h). Their rows are declared in
// dispatch/rows_agenda.cpp; the series changes and removals, the lessons,
// the bookings, the agenda range and the course list and deletion are not
// bound yet.
#include "crm/agenda/series_store.h"
#include "crm/classes/catalog.h"
#include "crm/dispatch/areas.h"
#include "crm/dispatch/table.h"

namespace vt::crm {

void register_agenda_commands(Binder& b) {
    b.bind("crm_series_create", &crm_series_create);
    b.bind("crm_series_get", &crm_series_get);
    b.bind("crm_occurrence_set_done", &crm_occurrence_set_done);

    b.bind("crm_room_list", &crm_room_list);
    b.bind("crm_room_create", &crm_room_create);
    b.bind("crm_room_update", &crm_room_update);
    b.bind("crm_room_delete", &crm_room_delete);
    b.bind("crm_instructor_list", &crm_instructor_list);
    b.bind("crm_instructor_create", &crm_instructor_create);
    b.bind("crm_instructor_update", &crm_instructor_update);
    b.bind("crm_instructor_delete", &crm_instructor_delete);

    b.bind("crm_course_create", &crm_course_create);
    b.bind("crm_course_update", &crm_course_update);
}

}  // namespace vt::crm
