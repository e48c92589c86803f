// The dates that the dispatch parses itself: the day of reference `today`
// and the few date fields named by a row (range bounds, a day of visits).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/app_error.h"

namespace vt::crm {

// A "YYYY-MM-DD" text -> its day number; otherwise
// {"crm/invalid-date", "data non valida in <label>: «<text>»"}.
CmdResult<std::int64_t> parse_date_arg(std::string_view label, std::string_view text);

// The optional day of reference: the record's `today` when given, else the
// UTC date of the command's time (the first ten characters of `now`).
CmdResult<std::int64_t> resolve_today(const std::optional<std::string>& today, std::string_view now);

}  // namespace vt::crm
