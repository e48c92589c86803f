// What a member lacks on a day, as the desk is warned of it before booking a
// lesson: "subscription" when none of the member's subscriptions is active
// on the day (subscription_state_on: started, not cancelled on or before
// it, not inside a suspension, within the end moved by its suspended days;
// the entries of a pass are not looked at), then "certificate" when the
// latest medical certificate is missing or expires before the day.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/app_error.h"

struct sqlite3;

namespace vt::crm {

CmdResult<std::vector<std::string>> member_warnings(sqlite3* conn, std::int64_t member_id, std::int64_t day);

}  // namespace vt::crm
