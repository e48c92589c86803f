#include "crm/install.h"

#include "crm/attendance/day_marks.h"
#include "crm/migrations/migrations.h"
#include "crm/settings/settings.h"
#include "store/crm_hooks.h"

namespace vt::crm {

void install() {
    store::set_crm_hooks(store::CrmHooks{
        .pre_migration_copy = [](const std::filesystem::path& p) { return crm_pre_migration_copy(p); },
        .ensure_schema = [](sqlite3* conn) { return ensure_crm_schema(conn); },
        .read_version = [](sqlite3* conn) { return crm_schema_version(conn); },
        .supported_version = kCrmSchemaVersion,
    });
    // Switching attendance on marks that day's lessons at once; installed at
    // start-up, before anything can save the settings.
    set_backfill_attendance(&backfill_attendance);
}

}  // namespace vt::crm
