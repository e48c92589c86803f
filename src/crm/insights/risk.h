// The members at risk: members holding a subscription that runs today who
// come to lessons, train or check in much less than before, have not been
// seen for two weeks, or whose subscription ends soon with nothing sold
// after it. Read only; one pass over each activity source.
#pragma once

#include <cstdint>
#include <vector>

#include "common/app_error.h"
#include "crm/args.h"
#include "crm/insights/records.h"

struct sqlite3;

namespace vt::crm {

struct Ctx;

// The list for the day `today`, ordered: more signals first, then the
// earlier subscription end, then the name ignoring case.
CmdResult<std::vector<AtRiskMember>> members_at_risk(sqlite3* conn, std::int64_t today);

// The answer as text, written straight from the list.
CmdResult<json> crm_report_at_risk(const Ctx& ctx, TodayOnly& arg);

}  // namespace vt::crm
