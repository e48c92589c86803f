// The backup area's table: the export of all CRM data and its import.
#include "crm/areas.h"
#include "crm/args.h"
#include "crm/backup/backup.h"

namespace vt::crm {

Area backup_area() {
    return {
        .name = "backup",
        .rows =
            {
                write_row<Import>("crm_import").handler(&crm_import),
                read_row<AnyArgs>("crm_export").handler(&crm_export),
            },
    };
}

}  // namespace vt::crm
