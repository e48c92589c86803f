/*
 * Turns date texts into day numbers, with a failed parse reported under the caller's label.
 */
#include "crm/dispatch/dates.h"

#include "crm/errors.h"
#include "crm/time.h"

namespace vt::crm {

CmdResult<std::int64_t> parse_date_arg(std::string_view label, std::string_view text) {
    if (auto day = parse_date_text(text)) return *day;
    return std::unexpected(err_invalid_date(label, text));
}

CmdResult<std::int64_t> resolve_today(const std::optional<std::string>& today, std::string_view now) {
    if (today) return parse_date_arg("today", *today);
    // "2025-03-09T08:00:00Z" is cut to "2025-03-09"; a malformed `now` is reported under the label
    // "today" too.
    return parse_date_arg("today", now.substr(0, 10));
}

}  // namespace vt::crm
