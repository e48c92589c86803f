#include "crm/members/certificates.h"

#include "common/text.h"
#include "crm/dispatch/dates.h"
#include "crm/dispatch/table.h"
#include "crm/errors.h"
#include "crm/members/members.h"
#include "crm/sql.h"
#include "crm/time.h"

namespace vt::crm {

namespace {

constexpr const char* kLatest = "SELECT " VT_CRM_CERTIFICATE_COLUMNS
                                " FROM medical_certificates WHERE member_id = ?1 ORDER BY expires_on DESC, id DESC LIMIT 1";
constexpr const char* kAllLatest =
    "SELECT " VT_CRM_CERTIFICATE_COLUMNS
    " FROM medical_certificates c WHERE NOT EXISTS ( SELECT 1 FROM medical_certificates d WHERE d.member_id = "
    "c.member_id AND (d.expires_on > c.expires_on OR (d.expires_on = c.expires_on AND d.id > c.id)))";
constexpr const char* kSelectCertificate = "SELECT " VT_CRM_CERTIFICATE_COLUMNS " FROM medical_certificates WHERE id = ?1";
constexpr const char* kInsertCertificate =
    "INSERT INTO medical_certificates (member_id, kind, expires_on, created_at) VALUES (?1, ?2, ?3, ?4)";
constexpr const char* kDeleteCertificate = "DELETE FROM medical_certificates WHERE id = ?1";

constexpr const char* kUnknownKind = "tipo di certificato sconosciuto: {}";

}  // namespace

Certificate certificate_from_row(const Stmt& st, int f) {
    return Certificate{st.column_int(f), st.column_int(f + 1), st.column_text(f + 2), st.column_text(f + 3),
                       st.column_text(f + 4)};
}

CmdResult<std::optional<Certificate>> latest_certificate(sqlite3* conn, std::int64_t member_id) {
    auto st = Stmt::prepare(conn, kLatest);
    if (!st) return std::unexpected(std::move(st.error()));
    st->bind(1, member_id);
    auto row = st->step();
    if (!row) return std::unexpected(std::move(row.error()));
    if (!*row) return std::optional<Certificate>{};
    return std::optional<Certificate>{certificate_from_row(*st)};
}

CmdResult<std::unordered_map<std::int64_t, Certificate>> load_all_certificates(sqlite3* conn) {
    auto st = Stmt::prepare(conn, kAllLatest);
    if (!st) return std::unexpected(std::move(st.error()));
    std::unordered_map<std::int64_t, Certificate> out;
    for (;;) {
        auto row = st->step();
        if (!row) return std::unexpected(std::move(row.error()));
        if (!*row) break;
        Certificate c = certificate_from_row(*st);
        out.insert_or_assign(c.member_id, std::move(c));
    }
    return out;
}

bool certificate_valid_on(const std::optional<Certificate>& latest, std::int64_t day) {
    if (!latest) return false;
    auto expires = parse_date_text(latest->expires_on);
    return expires && *expires >= day;
}

CmdResult<Certificate> crm_certificate_add(const Ctx& ctx, CertArg& arg) {
    if (auto m = crm_member_get(ctx.conn, arg.member_id); !m) return std::unexpected(std::move(m.error()));
    const std::string& kind = arg.input.kind;
    if (kind != "non_agonistico" && kind != "agonistico")
        return std::unexpected(err_invalid_input(fill(kUnknownKind, {kind})));
    auto day = parse_date_arg("expiresOn", arg.input.expires_on);
    if (!day) return std::unexpected(std::move(day.error()));

    auto ins = Stmt::prepare(ctx.conn, kInsertCertificate);
    if (!ins) return std::unexpected(std::move(ins.error()));
    ins->bind_all(arg.member_id, kind, format_day(*day), ctx.now);
    if (auto r = ins->run(); !r) return std::unexpected(std::move(r.error()));

    auto st = Stmt::prepare(ctx.conn, kSelectCertificate);
    if (!st) return std::unexpected(std::move(st.error()));
    st->bind(1, last_insert_rowid(ctx.conn));
    auto row = st->step();
    if (!row) return std::unexpected(std::move(row.error()));
    if (!*row) return std::unexpected(crm_error_new(code::kCertificateNotFound, msg::kCertificateNotFound));
    return certificate_from_row(*st);
}

CmdResult<void> crm_certificate_delete(const Ctx& ctx, Id& arg) {
    auto st = Stmt::prepare(ctx.conn, kDeleteCertificate);
    if (!st) return std::unexpected(std::move(st.error()));
    st->bind(1, arg.id);
    if (auto r = st->run(); !r) return r;
    if (changes(ctx.conn) == 0) return std::unexpected(crm_error_new(code::kCertificateNotFound, msg::kCertificateNotFound));
    return {};
}

}  // namespace vt::crm
