// The visits' face: their records and the registration of a visit, by the
// member's id or by a credential.
#pragma once

#include "crm/visits/records.h"
#include "crm/visits/registration.h"
