// The check-in credentials' face: a member's QR code and PIN, their records,
// and the lookup of a presented credential.
#pragma once

#include "crm/checkin/credentials.h"
#include "crm/checkin/records.h"
