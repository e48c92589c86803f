// The reports' face: their records and the three reports (activity, the
// monthly figures, the members at risk).
#pragma once

#include "crm/insights/activity.h"
#include "crm/insights/monthly.h"
#include "crm/insights/records.h"
#include "crm/insights/risk.h"
