// The check-in credentials' table: a member's QR code and PIN.
#include "crm/areas.h"
#include "crm/checkin/credentials.h"
#include "crm/checkin/records.h"

namespace vt::crm {

// Binds the four check-in commands to their argument records and handlers. Only
// crm_member_checkin_get is a read row; crm_member_checkin_codes is a write row because it stores
// whichever credential is missing.
Area checkin_area() {
    return {
        .name = "checkin",
        .rows =
            {
                write_row<MemberId>("crm_member_checkin_codes").handler(&crm_member_checkin_codes),
                write_row<MemberPin>("crm_member_set_pin").handler(&crm_member_set_pin),
                write_row<MemberId>("crm_member_regenerate_code").handler(&crm_member_regenerate_code),
                read_row<MemberId>("crm_member_checkin_get").handler(&crm_member_checkin_get),
            },
    };
}

}  // namespace vt::crm
