/*
 * Records and deletes medical certificates and picks the one that counts for a member. The choice
 * is made in SQL twice, for a single member and for all members in one query, and
 * certificate_valid_on then judges the chosen row against a day. Adding checks the member, the
 * kind and the date before it writes, then answers the row as stored.
 */
#include "crm/members/certificates.h"

#include "common/text.h"
#include "crm/dispatch/dates.h"
#include "crm/dispatch/table.h"
#include "crm/errors.h"
#include "crm/members/members.h"
#include "crm/record_sql.h"
#include "crm/sql.h"
#include "crm/time.h"

namespace vt::crm {

namespace {

constexpr auto kLatest =
    sql::text("SELECT ", sql::columns<Certificate>,
              " FROM medical_certificates WHERE member_id = ?1 ORDER BY expires_on DESC, id DESC LIMIT 1");
// Keeps a row only when no other row of the same member beats it by expiry, then by id: ids 4 and
// 7 with equal expiries leave 7. This is the order of kLatest, so change both together.
constexpr auto kAllLatest = sql::text(
    "SELECT ", sql::columns<Certificate>,
    " FROM medical_certificates c WHERE NOT EXISTS ( SELECT 1 FROM medical_certificates d WHERE d.member_id = "
    "c.member_id AND (d.expires_on > c.expires_on OR (d.expires_on = c.expires_on AND d.id > c.id)))");
constexpr auto kSelectCertificate =
    sql::text("SELECT ", sql::columns<Certificate>, " FROM medical_certificates WHERE id = ?1");
constexpr const char* kInsertCertificate =
    "INSERT INTO medical_certificates (member_id, kind, expires_on, created_at) VALUES (?1, ?2, ?3, ?4)";
constexpr const char* kDeleteCertificate = "DELETE FROM medical_certificates WHERE id = ?1";

constexpr const char* kUnknownKind = "tipo di certificato sconosciuto: {}";

AppError certificate_not_found() { return crm_error_new(code::kCertificateNotFound, msg::kCertificateNotFound); }

}  // namespace

CmdResult<std::optional<Certificate>> latest_certificate(sqlite3* conn, std::int64_t member_id) {
    return Stmt(conn, kLatest, member_id).one(read_record<Certificate>);
}

CmdResult<std::unordered_map<std::int64_t, Certificate>> load_all_certificates(sqlite3* conn) {
    std::unordered_map<std::int64_t, Certificate> out;
    auto done = Stmt(conn, kAllLatest).each([&](const SqlRow& row) {
        Certificate c = read_record<Certificate>(row);
        out.insert_or_assign(c.member_id, std::move(c));
    });
    if (!done) return std::unexpected(std::move(done.error()));
    return out;
}

bool certificate_valid_on(const std::optional<Certificate>& latest, std::int64_t day) {
    if (!latest) return false;
    // A stored date that does not parse counts as not valid.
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

    // The date is stored as format_day writes it from the parsed day, not as it was sent.
    if (auto r = Stmt(ctx.conn, kInsertCertificate, arg.member_id, kind, format_day(*day), ctx.now).run(); !r)
        return std::unexpected(std::move(r.error()));
    // The new id comes from the connection's last insert, so no other insert may run in between.
    return Stmt(ctx.conn, kSelectCertificate, last_insert_rowid(ctx.conn))
        .one(read_record<Certificate>, certificate_not_found);
}

CmdResult<void> crm_certificate_delete(const Ctx& ctx, Id& arg) {
    if (auto r = Stmt(ctx.conn, kDeleteCertificate, arg.id).run(); !r) return r;
    // A DELETE that matches no row still succeeds; only the change count, read right after it,
    // reveals an unknown id.
    if (changes(ctx.conn) == 0) return std::unexpected(certificate_not_found());
    return {};
}

}  // namespace vt::crm
