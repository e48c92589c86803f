// The subscriptions' face: their records, the state of a subscription on a
// day, a member's subscriptions in list order, and a member's warnings on a
// day.
#pragma once

#include "crm/subscriptions/core.h"
#include "crm/subscriptions/list.h"
#include "crm/subscriptions/member_warnings.h"
#include "crm/subscriptions/records.h"
