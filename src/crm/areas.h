// The CRM areas whose tables make the program's dispatch table, and that
// table. Each area's function returns its one table of rows (its folder's
// rows.cpp) and the services it offers the others (dispatch/table.h).
#pragma once

#include <string_view>
#include <vector>

#include "crm/dispatch/table.h"

namespace vt::crm {

Area members_area();        // members/rows.cpp: members and certificates
Area plans_area();          // plans/rows.cpp
Area subscriptions_area();  // subscriptions/rows.cpp: subscriptions, expiry lists, member search and overview
Area settings_area();       // settings/rows.cpp
Area insights_area();       // insights/rows.cpp: the reports
Area backup_area();         // backup/rows.cpp: export and import
Area agenda_area();         // classes/agenda_rows.cpp: series, the agenda range, appointments
Area classes_area();        // classes/rows.cpp: rooms, instructors, courses, lessons, bookings, clashes
Area visits_area();         // visits/rows.cpp
Area checkin_area();        // checkin/rows.cpp: the members' check-in credentials
Area devices_area();        // devices/rows.cpp: the paired devices

// Every area above, in this order.
std::vector<Area> program_areas();

// The program's table, built once on first use.
const Table& program_table();

// The program table's row of that name, none for any other text.
const Row* find_sub_command(std::string_view name);

}  // namespace vt::crm
