// The settings area's table: reading and storing the CRM settings.
#include "crm/areas.h"
#include "crm/settings/settings.h"

namespace vt::crm {

Area settings_area() {
    return {
        .name = "settings",
        .rows =
            {
                write_row<SettingsArg, Today::Optional>("crm_settings_set").handler(&crm_settings_set),
                read_row<AnyArgs>("crm_settings_get").handler(&crm_settings_get),
            },
    };
}

}  // namespace vt::crm
