// The warnings stored with a new visit: "subscription" when no subscription
// of the member covers the visit's day (an entry pass covers it only while
// its entries last, counting the new visit when it will be an entry), then
// "certificate" when the latest medical certificate is missing or expires
// before that day.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/app_error.h"

struct sqlite3;

namespace vt::crm {

// Computed before the visit is stored, so it is not among the counted ones.
CmdResult<std::vector<std::string>> visit_warnings(sqlite3* conn, std::int64_t member_id, std::string_view at);

}  // namespace vt::crm
