// The classes' face: rooms, instructors, courses and lessons with their
// records, the series store of the agenda, and the lessons' occurrences.
#pragma once

#include "crm/classes/lessons.h"
#include "crm/classes/records.h"
#include "crm/classes/series_store.h"
