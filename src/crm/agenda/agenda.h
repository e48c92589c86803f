// The agenda's face: the calendar's records (series, exceptions, the items
// of the agenda), the recurrence rule and its expansion, and the places rule
// of a lesson. The series store and the agenda of a range, which read
// courses and lessons, stand with the classes.
#pragma once

#include "crm/agenda/places.h"
#include "crm/agenda/records.h"
#include "crm/agenda/recurrence.h"
