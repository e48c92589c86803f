// The registration functions of the CRM areas: each binds its sub-commands'
// handlers and provides its services into the dispatch table (table.h). The
// table calls every function listed in table.cpp's kAreas once, when it is
// first used, after the dispatch's own declarations (rows.h).
#pragma once

namespace vt::crm {

class Binder;

void register_settings_commands(Binder& b);  // settings/settings.cpp
void register_members_commands(Binder& b);   // members/register.cpp: members, certificates, plans, subscriptions
void register_agenda_commands(Binder& b);    // agenda/register.cpp: agenda, classes, bookings
void register_visit_commands(Binder& b);     // visits/register.cpp: visits, credentials, devices
void register_insights_commands(Binder& b);  // insights/register.cpp: search, overview, expiries, reports, backup

}  // namespace vt::crm
