// The dispatch's own declarations, run before any area binds: the rules of
// the rows whose invoker or answer is the dispatcher's own, the cross-area
// needs, and one `declare` line per row by side (see table.h).
#pragma once

namespace vt::crm {

class Binder;

void declare_dispatch_rules(Binder& b);  // rows.cpp, first
void declare_agenda_rows(Binder& b);     // rows_agenda.cpp: agenda, classes, bookings
void declare_visit_rows(Binder& b);      // rows_visits.cpp: visits, credentials, devices
void declare_member_rows(Binder& b);     // rows_members.cpp: members, plans, certificates, subscriptions,
                                         // reports, export and import

}  // namespace vt::crm
