// The member list with each member's current subscription and latest
// certificate, and the overview of one member; both pick the current
// subscription by the same rule.
//
// Matching folds case by Unicode rules on both sides: the search text in
// C++, the stored names and tax code through the SQL function vt_lower that
// load_members registers on the connection (SQLite's own lower() folds
// ASCII only). "%", "_" and "\" of the text stand for themselves.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "common/app_error.h"
#include "crm/args.h"
#include "crm/members/members.h"
#include "crm/subscriptions/core.h"
#include "crm/subscriptions/member_rows.h"

struct sqlite3;

namespace vt::crm {

struct Ctx;

// Registers vt_lower(text) on the connection: the text lower-cased by
// Unicode rules (lower_case of unicode_text.h), NULL for NULL.
CmdResult<void> register_text_functions(sqlite3* conn);

// The members whose first name, last name, both names joined by a space in
// either order, tax code or phone contain the text (all of them for a blank
// text), archived ones only when asked; by last name, first name (NOCASE),
// then id.
CmdResult<std::vector<Member>> load_members(sqlite3* conn, std::string_view text, bool include_archived);

// Of one member's subscriptions in list order: the first active or
// suspended one; else the future one starting first; else the one that
// started last (the greater id between equal starts); none for no
// subscription.
const Subscription* current_subscription_of(SubscriptionList list, std::int64_t today);

CmdResult<std::vector<MemberRow>> crm_member_search(const Ctx& ctx, Search& arg);
CmdResult<MemberOverview> crm_member_overview(const Ctx& ctx, IdToday& arg);

}  // namespace vt::crm
