#include "crm/install.h"

#include "crm/migrations/migrations.h"
#include "store/crm_hooks.h"

namespace vt::crm {

void install() {
    store::set_crm_hooks(store::CrmHooks{
        .pre_migration_copy = [](const std::filesystem::path& p) { return crm_pre_migration_copy(p); },
        .ensure_schema = [](sqlite3* conn) { return ensure_crm_schema(conn); },
        .read_version = [](sqlite3* conn) { return crm_schema_version(conn); },
        .supported_version = kCrmSchemaVersion,
    });
}

}  // namespace vt::crm
