#include "crm/members/members.h"

#include "common/text.h"
#include "crm/dispatch/dates.h"
#include "crm/dispatch/table.h"
#include "crm/errors.h"
#include "crm/sql.h"
#include "crm/time.h"
#include "crm/unicode_text.h"

namespace vt::crm {

namespace {

constexpr const char* kSelectMember = "SELECT " VT_CRM_MEMBER_COLUMNS " FROM members WHERE id = ?1";
constexpr const char* kSelectByAthlete = "SELECT " VT_CRM_MEMBER_COLUMNS " FROM members WHERE athlete_key = ?1";
constexpr const char* kTaxCodeHolder = "SELECT id FROM members WHERE tax_code = ?1 AND id IS NOT ?2";
constexpr const char* kAthleteHolder = "SELECT id FROM members WHERE athlete_key = ?1 AND id IS NOT ?2";
constexpr const char* kActiveSummaries = "SELECT id, first_name, last_name, phone FROM members WHERE archived_at IS NULL";
constexpr const char* kInsertMember =
    "INSERT INTO members (first_name, last_name, birth_date, tax_code, sex, email, phone, street, postal_code, "
    "city, province, notes, athlete_key, created_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)";
constexpr const char* kUpdateMember =
    "UPDATE members SET first_name = ?1, last_name = ?2, birth_date = ?3, tax_code = ?4, sex = ?5, email = ?6, "
    "phone = ?7, street = ?8, postal_code = ?9, city = ?10, province = ?11, notes = ?12 WHERE id = ?13";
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

// "crm/<code>" when `sql` with the value and the excepted id finds a row.
CmdResult<bool> holder_exists(sqlite3* conn, const char* sql, std::string_view value, std::optional<std::int64_t> except) {
    auto st = Stmt::prepare(conn, sql);
    if (!st) return std::unexpected(std::move(st.error()));
    st->bind(1, value);
    st->bind(2, except);
    return st->step();
}

}  // namespace

Member member_from_row(const Stmt& st, int f) {
    Member m;
    m.id = st.column_int(f + 0);
    m.first_name = st.column_text(f + 1);
    m.last_name = st.column_text(f + 2);
    m.birth_date = st.column_opt_text(f + 3);
    m.tax_code = st.column_opt_text(f + 4);
    m.sex = st.column_opt_text(f + 5);
    m.email = st.column_opt_text(f + 6);
    m.phone = st.column_opt_text(f + 7);
    m.street = st.column_opt_text(f + 8);
    m.postal_code = st.column_opt_text(f + 9);
    m.city = st.column_opt_text(f + 10);
    m.province = st.column_opt_text(f + 11);
    m.notes = st.column_text(f + 12);
    m.athlete_key = st.column_opt_text(f + 13);
    m.created_at = st.column_text(f + 14);
    m.archived_at = st.column_opt_text(f + 15);
    return m;
}

CmdResult<Member> crm_member_get(sqlite3* conn, std::int64_t id) {
    auto st = Stmt::prepare(conn, kSelectMember);
    if (!st) return std::unexpected(std::move(st.error()));
    st->bind(1, id);
    auto row = st->step();
    if (!row) return std::unexpected(std::move(row.error()));
    if (!*row) return std::unexpected(crm_error_new(code::kMemberNotFound, msg::kMemberNotFound));
    return member_from_row(*st);
}

CmdResult<MemberFields> validate_member_input(const MemberInput& in) {
    MemberFields f;
    f.first_name = std::string(trim_white_space(in.first_name));
    f.last_name = std::string(trim_white_space(in.last_name));
    if (f.first_name.empty() || f.last_name.empty()) return std::unexpected(err_invalid_input(kNamesRequired));

    f.birth_date = clean(in.birth_date);
    if (f.birth_date)
        if (auto day = parse_date_arg("birthDate", *f.birth_date); !day) return std::unexpected(std::move(day.error()));

    f.sex = clean_upper(in.sex);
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
    if (!tax_code) return {};
    auto found = holder_exists(conn, kTaxCodeHolder, *tax_code, except);
    if (!found) return std::unexpected(std::move(found.error()));
    if (*found) return std::unexpected(crm_error_new(code::kTaxCodeTaken, fill(msg::kTaxCodeTaken, {*tax_code})));
    return {};
}

CmdResult<void> ensure_athlete_unlinked(sqlite3* conn, std::string_view athlete_key, std::optional<std::int64_t> except) {
    auto found = holder_exists(conn, kAthleteHolder, athlete_key, except);
    if (!found) return std::unexpected(std::move(found.error()));
    if (*found) return std::unexpected(crm_error_new(code::kAthleteLinked, fill(msg::kAthleteLinked, {athlete_key})));
    return {};
}

CmdResult<std::unordered_map<std::int64_t, MemberSummary>> active_member_summaries(sqlite3* conn) {
    auto st = Stmt::prepare(conn, kActiveSummaries);
    if (!st) return std::unexpected(std::move(st.error()));
    std::unordered_map<std::int64_t, MemberSummary> out;
    for (;;) {
        auto row = st->step();
        if (!row) return std::unexpected(std::move(row.error()));
        if (!*row) break;
        MemberSummary s{st->column_int(0), st->column_text(1), st->column_text(2), st->column_opt_text(3)};
        out.emplace(s.id, std::move(s));
    }
    return out;
}

CmdResult<Member> archive_member(sqlite3* conn, std::int64_t id, std::string_view now) {
    if (auto m = crm_member_get(conn, id); !m) return m;
    auto st = Stmt::prepare(conn, kArchiveMember);
    if (!st) return std::unexpected(std::move(st.error()));
    st->bind_all(now, id);
    if (auto r = st->run(); !r) return std::unexpected(std::move(r.error()));
    return crm_member_get(conn, id);
}

CmdResult<Member> crm_member_create(const Ctx& ctx, Input<MemberInput>& arg) {
    auto f = validate_member_input(arg.input);
    if (!f) return std::unexpected(std::move(f.error()));
    if (auto r = ensure_tax_code_free(ctx.conn, f->tax_code, std::nullopt); !r) return std::unexpected(std::move(r.error()));
    std::optional<std::string> athlete = clean(arg.input.athlete_key);
    if (athlete)
        if (auto r = ensure_athlete_unlinked(ctx.conn, *athlete, std::nullopt); !r)
            return std::unexpected(std::move(r.error()));

    auto st = Stmt::prepare(ctx.conn, kInsertMember);
    if (!st) return std::unexpected(std::move(st.error()));
    st->bind_all(f->first_name, f->last_name, f->birth_date, f->tax_code, f->sex, f->email, f->phone, f->street,
                 f->postal_code, f->city, f->province, f->notes, athlete, ctx.now);
    if (auto r = st->run(); !r) return std::unexpected(std::move(r.error()));
    return crm_member_get(ctx.conn, last_insert_rowid(ctx.conn));
}

CmdResult<Member> crm_member_update(const Ctx& ctx, IdInput<MemberInput>& arg) {
    if (auto m = crm_member_get(ctx.conn, arg.id); !m) return m;
    auto f = validate_member_input(arg.input);
    if (!f) return std::unexpected(std::move(f.error()));
    if (auto r = ensure_tax_code_free(ctx.conn, f->tax_code, arg.id); !r) return std::unexpected(std::move(r.error()));

    auto st = Stmt::prepare(ctx.conn, kUpdateMember);
    if (!st) return std::unexpected(std::move(st.error()));
    st->bind_all(f->first_name, f->last_name, f->birth_date, f->tax_code, f->sex, f->email, f->phone, f->street,
                 f->postal_code, f->city, f->province, f->notes, arg.id);
    if (auto r = st->run(); !r) return std::unexpected(std::move(r.error()));
    return crm_member_get(ctx.conn, arg.id);
}

CmdResult<Member> crm_member_archive(const Ctx& ctx, IdMaybeToday& arg) { return archive_member(ctx.conn, arg.id, ctx.now); }

CmdResult<Member> crm_member_get(const Ctx& ctx, Id& arg) { return crm_member_get(ctx.conn, arg.id); }

CmdResult<Member> crm_member_restore(const Ctx& ctx, Id& arg) {
    if (auto m = crm_member_get(ctx.conn, arg.id); !m) return m;
    auto st = Stmt::prepare(ctx.conn, kRestoreMember);
    if (!st) return std::unexpected(std::move(st.error()));
    st->bind(1, arg.id);
    if (auto r = st->run(); !r) return std::unexpected(std::move(r.error()));
    return crm_member_get(ctx.conn, arg.id);
}

CmdResult<Member> crm_member_link_athlete(const Ctx& ctx, Link& arg) {
    if (auto m = crm_member_get(ctx.conn, arg.id); !m) return m;
    std::optional<std::string> key = clean(arg.athlete_key);
    if (key)
        if (auto r = ensure_athlete_unlinked(ctx.conn, *key, arg.id); !r) return std::unexpected(std::move(r.error()));
    auto st = Stmt::prepare(ctx.conn, kLinkAthlete);
    if (!st) return std::unexpected(std::move(st.error()));
    st->bind_all(key, arg.id);
    if (auto r = st->run(); !r) return std::unexpected(std::move(r.error()));
    return crm_member_get(ctx.conn, arg.id);
}

CmdResult<std::optional<Member>> crm_member_find_by_athlete(const Ctx& ctx, AthleteKey& arg) {
    auto st = Stmt::prepare(ctx.conn, kSelectByAthlete);
    if (!st) return std::unexpected(std::move(st.error()));
    st->bind(1, arg.athlete_key);
    auto row = st->step();
    if (!row) return std::unexpected(std::move(row.error()));
    if (!*row) return std::optional<Member>{};
    return std::optional<Member>{member_from_row(*st)};
}

}  // namespace vt::crm
