/*
 * Keeps the members table, with SQL and bindings both built from the records' field lists so that
 * columns and values stay in step. Creating and updating clean the input first, then look for
 * another holder of the cleaned tax code, then write. Handlers that change an existing member load
 * it first, because an UPDATE matching no row succeeds silently. Every write ends by reading the
 * row again, so the answer is what the database holds.
 */
#include "crm/members/members.h"

#include "common/text.h"
#include "crm/dispatch/dates.h"
#include "crm/dispatch/table.h"
#include "crm/errors.h"
#include "crm/record_sql.h"
#include "crm/sql.h"
#include "crm/time.h"
#include "crm/unicode_text.h"

namespace vt::crm {

namespace {

constexpr auto kSelectMember = sql::text("SELECT ", sql::columns<Member>, " FROM members WHERE id = ?1");
constexpr auto kSelectByAthlete = sql::text("SELECT ", sql::columns<Member>, " FROM members WHERE athlete_key = ?1");
// IS NOT rather than <> because ?2 may be null: with no excepted id, "id IS NOT NULL" holds for
// every row, while "id <> NULL" would match none and let duplicates through.
constexpr const char* kTaxCodeHolder = "SELECT id FROM members WHERE tax_code = ?1 AND id IS NOT ?2";
constexpr const char* kAthleteHolder = "SELECT id FROM members WHERE athlete_key = ?1 AND id IS NOT ?2";
constexpr auto kActiveSummaries =
    sql::text("SELECT ", sql::columns<MemberSummary>, " FROM members WHERE archived_at IS NULL");
// The data, then the athlete's key and the creation stamp.
constexpr int kData = sql::count<MemberData>;
// MemberData has 12 fields, so the data takes ?1 to ?12, the athlete's key ?13 and the creation
// stamp ?14. A field added to the record moves the last two along through kData.
constexpr auto kInsertMember = sql::text("INSERT INTO members (", sql::columns<MemberData>,
                                         ", athlete_key, created_at) VALUES (", sql::params<1, kData + 2>, ")");
// Only the MemberData columns are set, so an update leaves the athlete link and the archive mark
// alone. The id follows the data, at ?13.
constexpr auto kUpdateMember =
    sql::text("UPDATE members SET ", sql::assignments<MemberData>, " WHERE id = ", sql::param<kData + 1>);
// The archived_at condition makes a second archiving change no row, which is not an error.
constexpr const char* kArchiveMember = "UPDATE members SET archived_at = ?1 WHERE id = ?2 AND archived_at IS NULL";
constexpr const char* kRestoreMember = "UPDATE members SET archived_at = NULL WHERE id = ?1";
constexpr const char* kLinkAthlete = "UPDATE members SET athlete_key = ?1 WHERE id = ?2";

constexpr const char* kNamesRequired = "nome e cognome sono obbligatori";
constexpr const char* kBadSex = "sesso non valido: {}";

// Trimmed; blank gives none.
std::optional<std::string> clean(const std::optional<std::string>& v) {
    if (!v) return std::nullopt;
    std::string_view t = trim_white_space(*v);
    if (t.empty()) return std::nullopt;
    return std::string(t);
}

std::optional<std::string> clean_upper(const std::optional<std::string>& v) {
    auto t = clean(v);
    if (!t) return std::nullopt;
    return upper_case(*t);
}

// Whether `query` with the value and the excepted id finds a row.
CmdResult<bool> holder_exists(sqlite3* conn, const char* query, std::string_view value,
                              std::optional<std::int64_t> except) {
    // step() answers whether there was a row, and one is enough; the id it holds is not read.
    return Stmt(conn, query, value, except).step();
}

AppError member_not_found() { return crm_error_new(code::kMemberNotFound, msg::kMemberNotFound); }

}  // namespace

CmdResult<Member> crm_member_get(sqlite3* conn, std::int64_t id) {
    return Stmt(conn, kSelectMember, id).one(read_record<Member>, member_not_found);
}

CmdResult<MemberData> validate_member_input(const MemberData& in) {
    MemberData f;
    f.first_name = std::string(trim_white_space(in.first_name));
    f.last_name = std::string(trim_white_space(in.last_name));
    if (f.first_name.empty() || f.last_name.empty()) return std::unexpected(err_invalid_input(kNamesRequired));

    f.birth_date = clean(in.birth_date);
    // The parsed day serves only as a check; the field keeps the trimmed text.
    if (f.birth_date)
        if (auto day = parse_date_arg("birthDate", *f.birth_date); !day) return std::unexpected(std::move(day.error()));

    f.sex = clean_upper(in.sex);
    // Runs on the cleaned value: "f" has become "F" and passes, while a blank has become none and
    // skips the check.
    if (f.sex && *f.sex != "M" && *f.sex != "F" && *f.sex != "X")
        return std::unexpected(err_invalid_input(fill(kBadSex, {*f.sex})));

    f.tax_code = clean_upper(in.tax_code);
    f.province = clean_upper(in.province);
    f.email = clean(in.email);
    f.phone = clean(in.phone);
    f.street = clean(in.street);
    f.postal_code = clean(in.postal_code);
    f.city = clean(in.city);
    f.notes = std::string(trim_white_space(in.notes));
    return f;
}

CmdResult<void> ensure_tax_code_free(sqlite3* conn, const std::optional<std::string>& tax_code,
                                     std::optional<std::int64_t> except) {
    // Members without a tax code never clash with each other. The code is compared as given, so
    // callers pass the one from validate_member_input, already trimmed and upper-cased.
    if (!tax_code) return {};
    auto found = holder_exists(conn, kTaxCodeHolder, *tax_code, except);
    if (!found) return std::unexpected(std::move(found.error()));
    if (*found) return std::unexpected(crm_error_new(code::kTaxCodeTaken, fill(msg::kTaxCodeTaken, {*tax_code})));
    return {};
}

// The key is also compared as given; callers trim it first and skip the call when there is none.
CmdResult<void> ensure_athlete_unlinked(sqlite3* conn, std::string_view athlete_key, std::optional<std::int64_t> except) {
    auto found = holder_exists(conn, kAthleteHolder, athlete_key, except);
    if (!found) return std::unexpected(std::move(found.error()));
    if (*found) return std::unexpected(crm_error_new(code::kAthleteLinked, fill(msg::kAthleteLinked, {athlete_key})));
    return {};
}

CmdResult<std::unordered_map<std::int64_t, MemberSummary>> active_member_summaries(sqlite3* conn) {
    std::unordered_map<std::int64_t, MemberSummary> out;
    auto done = Stmt(conn, kActiveSummaries).each([&](const SqlRow& row) {
        MemberSummary s = read_record<MemberSummary>(row);
        // s.id is copied into the key while the record moves into the value; the id is a plain
        // integer, so the move cannot disturb it.
        out.emplace(s.id, std::move(s));
    });
    if (!done) return std::unexpected(std::move(done.error()));
    return out;
}

CmdResult<Member> archive_member(sqlite3* conn, std::int64_t id, std::string_view now) {
    // Tells an unknown id apart from a member already archived, since the UPDATE changes no row in
    // either case.
    if (auto m = crm_member_get(conn, id); !m) return m;
    if (auto r = Stmt(conn, kArchiveMember, now, id).run(); !r) return std::unexpected(std::move(r.error()));
    return crm_member_get(conn, id);
}

CmdResult<Member> crm_member_create(const Ctx& ctx, Input<MemberInput>& arg) {
    auto f = validate_member_input(arg.input);
    if (!f) return std::unexpected(std::move(f.error()));
    if (auto r = ensure_tax_code_free(ctx.conn, f->tax_code, std::nullopt); !r) return std::unexpected(std::move(r.error()));
    // The key is not part of MemberData, so validation does not touch it and it is trimmed here. A
    // blank one becomes none and is stored as null.
    std::optional<std::string> athlete = clean(arg.input.athlete_key);
    if (athlete)
        if (auto r = ensure_athlete_unlinked(ctx.conn, *athlete, std::nullopt); !r)
            return std::unexpected(std::move(r.error()));

    Stmt insert(ctx.conn, kInsertMember);
    // bind_record fills the data from ?1 on; the two values after it must keep the order of the
    // column list in kInsertMember.
    bind_record(insert, 1, *f).bind(kData + 1, athlete).bind(kData + 2, ctx.now);
    if (auto r = insert.run(); !r) return std::unexpected(std::move(r.error()));
    return crm_member_get(ctx.conn, last_insert_rowid(ctx.conn));
}

CmdResult<Member> crm_member_update(const Ctx& ctx, IdInput<MemberInput>& arg) {
    if (auto m = crm_member_get(ctx.conn, arg.id); !m) return m;
    auto f = validate_member_input(arg.input);
    if (!f) return std::unexpected(std::move(f.error()));
    // The member's own id is excepted, or saving it with an unchanged tax code would be refused as
    // taken by itself. arg.input.athlete_key is not looked at here; links change through
    // crm_member_link_athlete.
    if (auto r = ensure_tax_code_free(ctx.conn, f->tax_code, arg.id); !r) return std::unexpected(std::move(r.error()));

    Stmt update(ctx.conn, kUpdateMember);
    bind_record(update, 1, *f).bind(kData + 1, arg.id);
    if (auto r = update.run(); !r) return std::unexpected(std::move(r.error()));
    return crm_member_get(ctx.conn, arg.id);
}

CmdResult<Member> crm_member_archive(const Ctx& ctx, IdMaybeToday& arg) { return archive_member(ctx.conn, arg.id, ctx.now); }

CmdResult<Member> crm_member_get(const Ctx& ctx, Id& arg) { return crm_member_get(ctx.conn, arg.id); }

CmdResult<Member> crm_member_restore(const Ctx& ctx, Id& arg) {
    // Restoring a member that is not archived succeeds and leaves archived_at null.
    if (auto m = crm_member_get(ctx.conn, arg.id); !m) return m;
    if (auto r = Stmt(ctx.conn, kRestoreMember, arg.id).run(); !r) return std::unexpected(std::move(r.error()));
    return crm_member_get(ctx.conn, arg.id);
}

CmdResult<Member> crm_member_link_athlete(const Ctx& ctx, Link& arg) {
    if (auto m = crm_member_get(ctx.conn, arg.id); !m) return m;
    std::optional<std::string> key = clean(arg.athlete_key);
    // Without a key there is nothing to check, and the null bound below clears the link. With one,
    // the member itself is excepted, so linking it again to the key it already holds passes.
    if (key)
        if (auto r = ensure_athlete_unlinked(ctx.conn, *key, arg.id); !r) return std::unexpected(std::move(r.error()));
    if (auto r = Stmt(ctx.conn, kLinkAthlete, key, arg.id).run(); !r) return std::unexpected(std::move(r.error()));
    return crm_member_get(ctx.conn, arg.id);
}

CmdResult<std::optional<Member>> crm_member_find_by_athlete(const Ctx& ctx, AthleteKey& arg) {
    // No error is supplied for a missing row, so an unlinked key answers none, unlike the lookup
    // by id.
    return Stmt(ctx.conn, kSelectByAthlete, arg.athlete_key).one(read_record<Member>);
}

}  // namespace vt::crm
