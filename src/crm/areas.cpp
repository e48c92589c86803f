// The list of the CRM areas, and the program's dispatch table built from it.
// A new area adds one line here; a new sub-command touches nothing here.
#include "crm/areas.h"

namespace vt::crm {

std::vector<Area> program_areas() {
    std::vector<Area> areas;
    areas.push_back(members_area());
    areas.push_back(plans_area());
    areas.push_back(subscriptions_area());
    areas.push_back(settings_area());
    areas.push_back(insights_area());
    areas.push_back(backup_area());
    areas.push_back(agenda_area());
    areas.push_back(classes_area());
    areas.push_back(visits_area());
    areas.push_back(checkin_area());
    areas.push_back(devices_area());
    return areas;
}

const Table& program_table() {
    static const Table table{program_areas()};
    return table;
}

const Row* find_sub_command(std::string_view name) { return program_table().find(name); }

}  // namespace vt::crm
