// The paired devices' table: the list of devices and the revocation of one.
// No handler is built yet.
#include "crm/areas.h"
#include "crm/args.h"

namespace vt::crm {

Area devices_area() {
    return {
        .name = "devices",
        .rows =
            {
                write_row<Id>("crm_device_revoke"),
                read_row<AnyArgs>("crm_devices_list"),
            },
    };
}

}  // namespace vt::crm
