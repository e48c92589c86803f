// The paired devices' table: the list of devices and the revocation of one.
#include "crm/areas.h"
#include "crm/args.h"
#include "crm/devices/pairing.h"

namespace vt::crm {

Area devices_area() {
    return {
        .name = "devices",
        .rows =
            {
                write_row<Id>("crm_device_revoke").handler(&crm_device_revoke),
                read_row<AnyArgs>("crm_devices_list").handler(&crm_devices_list),
            },
    };
}

}  // namespace vt::crm
