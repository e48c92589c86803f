/*
 * Removes a member by running a fixed list of statements, each taking the member's id as its only
 * parameter, after the bookings have gone through the service slot. The first failure ends the
 * run, and no transaction is opened here, so undoing the earlier steps is up to the caller.
 */
#include "crm/members/deletion.h"

#include "crm/dispatch/table.h"
#include "crm/members/members.h"
#include "crm/sql.h"

namespace vt::crm {

namespace {

constexpr const char* kDeleteAppointmentExceptions =
    "DELETE FROM agenda_exceptions WHERE series_id IN "
    "(SELECT id FROM agenda_series WHERE member_id = ?1 AND kind = 'appointment')";
constexpr const char* kDeleteAppointments = "DELETE FROM agenda_series WHERE member_id = ?1 AND kind = 'appointment'";
constexpr const char* kClearSeriesMember = "UPDATE agenda_series SET member_id = NULL WHERE member_id = ?1";
constexpr const char* kDeleteSuspensions =
    "DELETE FROM subscription_suspensions WHERE subscription_id IN (SELECT id FROM subscriptions WHERE member_id = ?1)";
constexpr const char* kDeleteSubscriptions = "DELETE FROM subscriptions WHERE member_id = ?1";
constexpr const char* kDeleteCertificates = "DELETE FROM medical_certificates WHERE member_id = ?1";
constexpr const char* kDeleteVisits = "DELETE FROM crm_visits WHERE member_id = ?1";
constexpr const char* kDeleteMember = "DELETE FROM members WHERE id = ?1";

}  // namespace

CmdResult<void> crm_member_delete(const Ctx& ctx, IdMaybeToday& arg) {
    if (auto m = crm_member_get(ctx.conn, arg.id); !m) return std::unexpected(std::move(m.error()));
    if (auto ok = ctx.services->delete_member_bookings(ctx, arg.id); !ok) return ok;
    // The order matters: exceptions and suspensions are found through their parent rows, so they
    // go before them. Appointments go before kClearSeriesMember, which would otherwise blank the
    // member_id they are found by.
    for (const char* step : {kDeleteAppointmentExceptions, kDeleteAppointments, kClearSeriesMember, kDeleteSuspensions,
                             kDeleteSubscriptions, kDeleteCertificates, kDeleteVisits, kDeleteMember})
        if (auto ok = Stmt(ctx.conn, step, arg.id).run(); !ok) return ok;
    return {};
}

}  // namespace vt::crm
