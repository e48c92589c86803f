/*
 * Answers the member search and the one-member overview by reading members, subscriptions and
 * certificates separately and joining them in memory. The search text is folded and turned into a
 * LIKE pattern in C++, while the stored columns are folded inside SQLite by a callback that has to
 * be registered before the query is prepared. Both commands then choose one subscription per
 * member with the same function and build its view from that member's whole list. A failed read
 * ends the command with that error and no partial result.
 */
#include "crm/subscriptions/member_search.h"

#include <sqlite3.h>

#include <new>
#include <string>

#include "crm/dispatch/table.h"
#include "crm/errors.h"
#include "crm/members/members.h"
#include "crm/record_sql.h"
#include "crm/sql.h"
#include "crm/subscriptions/list.h"
#include "crm/unicode_text.h"

namespace vt::crm {

namespace {

// ?1 is the folded text, ?2 its LIKE pattern and ?3 whether archived members count. An empty ?1
// accepts all names at once. The two concatenations let a full name match in either order, and
// coalesce turns a missing tax code or phone into an empty text, so the comparison gives false
// rather than NULL.
constexpr auto kSearchMembers = sql::text(
    "SELECT ", sql::columns<Member>,
    " FROM members WHERE (?1 = '' OR vt_lower(first_name) LIKE ?2 ESCAPE '\\' OR vt_lower(last_name) LIKE ?2 "
    "ESCAPE '\\' OR vt_lower(first_name || ' ' || last_name) LIKE ?2 ESCAPE '\\' OR vt_lower(last_name || ' ' || "
    "first_name) LIKE ?2 ESCAPE '\\' OR vt_lower(coalesce(tax_code, '')) LIKE ?2 ESCAPE '\\' OR coalesce(phone, '') "
    "LIKE ?2 ESCAPE '\\') AND (?3 OR archived_at IS NULL) ORDER BY last_name COLLATE NOCASE, first_name COLLATE "
    "NOCASE, id");

// SQLite calls this once per value to fold, through a C interface, so no exception may leave it: a
// failed allocation is reported as an SQLite out-of-memory error instead.
void sql_lower(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // The text is fetched before its byte count, because sqlite3_value_bytes then gives the length
    // of that same UTF-8 form. NULL values have already returned, so a null pointer here means the
    // conversion ran out of memory.
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    if (!p) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    try {
        std::string out = lower_case(std::string_view(p, static_cast<std::size_t>(sqlite3_value_bytes(argv[0]))));
        // SQLITE_TRANSIENT makes SQLite take its own copy, needed because `out` is destroyed when
        // the block ends.
        sqlite3_result_text64(ctx, out.data(), out.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(ctx);
    }
}

// The LIKE pattern of a folded text: "\" "%" "_" escaped, "%" around.
std::string like_pattern(std::string_view text) {
    // For example 5%_a becomes %5\%\_a%, and an empty text becomes %%. Going byte by byte is fine
    // for UTF-8, since the three escaped characters are ASCII and never occur inside a longer
    // sequence.
    std::string out = "%";
    for (char c : text) {
        if (c == '\\' || c == '%' || c == '_') out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('%');
    return out;
}

// The statuses that make a subscription current straight away, ahead of any future or past one.
bool holds(Status s) { return s == Status::Active || s == Status::Suspended; }

}  // namespace

CmdResult<void> register_text_functions(sqlite3* conn) {
    // Registering the same name, argument count and encoding again replaces the earlier function,
    // so repeated searches on one connection are fine. SQLite refuses the replacement while a
    // statement is still running on that connection.
    const int rc = sqlite3_create_function_v2(conn, "vt_lower", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                              nullptr, &sql_lower, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return std::unexpected(crm_error_from_sql(conn, rc));
    return {};
}

CmdResult<std::vector<Member>> load_members(sqlite3* conn, std::string_view text, bool include_archived) {
    if (auto r = register_text_functions(conn); !r) return std::unexpected(std::move(r.error()));
    // Trimming comes first, so a text of blanks alone becomes empty and selects everyone.
    const std::string folded = lower_case(trim_white_space(text));
    return Stmt(conn, kSearchMembers, folded, like_pattern(folded), include_archived).all(read_record<Member>);
}

// The result points into the caller's list and can be used only as long as that list is kept
// unchanged.
const Subscription* current_subscription_of(SubscriptionList list, std::int64_t today) {
    if (list.empty()) return nullptr;
    const Subscription* future = nullptr;
    for (const auto& s : list) {
        const Status st = subscription_status_on(s, list, today);
        if (holds(st)) return &s;
        // The strict comparison keeps the earlier entry of the list when two future ones start on
        // the same day. With starts on days 110 and 105, the one of day 105 wins.
        if (st == Status::Future && (!future || s.start < future->start)) future = &s;
    }
    if (future) return future;
    // Reached only when nothing is active, suspended or future. The scan compares start and id
    // itself, so it doesn't rely on the order of the list.
    const Subscription* latest = &list.front();
    for (const auto& s : list)
        if (s.start > latest->start || (s.start == latest->start && s.id > latest->id)) latest = &s;
    return latest;
}

CmdResult<std::vector<MemberRow>> crm_member_search(const Ctx& ctx, Search& arg) {
    auto members = load_members(ctx.conn, arg.text, arg.include_archived);
    if (!members) return std::unexpected(std::move(members.error()));
    // Everybody's subscriptions are read once and grouped, rather than queried again for each
    // member found.
    auto all = list_subscriptions(ctx.conn, std::nullopt);
    if (!all) return std::unexpected(std::move(all.error()));
    auto by_member = group_subscriptions_by_member(std::move(*all));
    auto certificates = load_all_certificates(ctx.conn);
    if (!certificates) return std::unexpected(std::move(certificates.error()));

    std::vector<MemberRow> out;
    out.reserve(members->size());
    for (auto& m : *members) {
        MemberRow row;
        if (auto it = by_member.find(m.id); it != by_member.end())
            if (const Subscription* cur = current_subscription_of(it->second, ctx.today))
                row.current = build_subscription_view(*cur, it->second, ctx.today);
        if (auto it = certificates->find(m.id); it != certificates->end()) row.certificate = it->second;
        // The member is moved only after both lookups have used its id.
        row.member = std::move(m);
        out.push_back(std::move(row));
    }
    return out;
}

CmdResult<MemberOverview> crm_member_overview(const Ctx& ctx, IdToday& arg) {
    auto member = crm_member_get(ctx.conn, arg.id);
    if (!member) return std::unexpected(std::move(member.error()));
    auto subs = list_subscriptions(ctx.conn, arg.id);
    if (!subs) return std::unexpected(std::move(subs.error()));
    auto certificate = latest_certificate(ctx.conn, arg.id);
    if (!certificate) return std::unexpected(std::move(certificate.error()));

    MemberOverview out;
    out.member = std::move(*member);
    out.certificate = std::move(*certificate);
    if (const Subscription* cur = current_subscription_of(*subs, ctx.today))
        out.current = build_subscription_view(*cur, *subs, ctx.today);
    out.history.reserve(subs->size());
    // The list comes sorted by start date then id, so walking it backwards gives the newest first.
    for (auto it = subs->rbegin(); it != subs->rend(); ++it)
        out.history.push_back(build_subscription_view(*it, *subs, ctx.today));
    return out;
}

}  // namespace vt::crm
