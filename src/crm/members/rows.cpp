// The members area's table: members, their archive and deletion, their
// certificates. The archive and the deletion reach the classes area's
// bookings through the service slots.
#include "crm/areas.h"
#include "crm/args.h"
#include "crm/members/certificates.h"
#include "crm/members/deletion.h"
#include "crm/members/members.h"
#include "crm/members/records.h"

namespace vt::crm {

Area members_area() {
    return {
        .name = "members",
        .rows =
            {
                write_row<Input<MemberInput>>("crm_member_create").handler(&crm_member_create),
                write_row<IdInput<MemberInput>>("crm_member_update").handler(&crm_member_update),
                // Archived first; then the day of reference; then the classes
                // area cancels the member's bookings that lie ahead.
                write_row<IdMaybeToday, Today::Optional>("crm_member_archive")
                    .handler(&crm_member_archive)
                    .follow_up(&Services::cancel_member_future_bookings, "cancel_member_future_bookings"),
                write_row<Id>("crm_member_restore").handler(&crm_member_restore),
                write_row<Link>("crm_member_link_athlete").handler(&crm_member_link_athlete),
                // Removes the member's bookings through the classes area.
                write_row<IdMaybeToday, Today::Optional>("crm_member_delete")
                    .handler(&crm_member_delete)
                    .needs(&Services::delete_member_bookings, "delete_member_bookings"),
                write_row<CertArg>("crm_certificate_add").handler(&crm_certificate_add),
                write_row<Id>("crm_certificate_delete").handler(&crm_certificate_delete),

                read_row<Id>("crm_member_get").handler(&crm_member_get),
                read_row<AthleteKey>("crm_member_find_by_athlete").handler(&crm_member_find_by_athlete),
            },
    };
}

}  // namespace vt::crm
