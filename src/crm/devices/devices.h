// The devices' face, and the CRM's one face for the check-in server: the
// paired devices and their record, the request guards, the server's
// database jobs (the signed visit and batch among them) run under the Db
// lock or in one group-commit transaction, and the CRM's error codes and
// time texts the server answers with.
#pragma once

#include "crm/db_lock.h"
#include "crm/devices/jobs.h"
#include "crm/devices/pairing.h"
#include "crm/devices/records.h"
#include "crm/devices/request_guards.h"
#include "crm/dispatch/shared.h"
#include "crm/errors.h"
#include "crm/time.h"
