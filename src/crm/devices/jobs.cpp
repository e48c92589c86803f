// The check-in server's database jobs and the device batch (jobs.h).
#include "crm/devices/jobs.h"

#include <limits>

#include "crm/errors.h"
#include "crm/sql.h"
#include "crm/time.h"
#include "crm/visits/registration.h"
#include "store/sql.h"

namespace vt::crm {

namespace {

using Transaction = store::Transaction<AppError>;

// Each item's registration is its own savepoint inside the batch, so that
// an item refused after it wrote leaves nothing behind.
constexpr const char* kItemSavepoint = "SAVEPOINT batch_item";
constexpr const char* kItemRelease = "RELEASE batch_item";
constexpr const char* kItemRollback = "ROLLBACK TO batch_item; RELEASE batch_item";

constexpr std::int64_t kMaxPastSeconds = 604800;  // 7 days
constexpr std::int64_t kMaxFutureSeconds = 300;   // 5 minutes
constexpr std::size_t kMaxItemIdBytes = 64;

constexpr const char* kOk = "ok";
constexpr const char* kDuplicate = "duplicate";
constexpr const char* kUnknown = "unknown";
constexpr const char* kLimited = "limited";
constexpr const char* kOutOfRange = "out-of-range";

std::string stamp_of(std::uint64_t now) {
    const auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return format_epoch_seconds(static_cast<std::int64_t>(now > max ? max : now));
}

bool item_id_ok(std::string_view id) {
    if (id.empty() || id.size() > kMaxItemIdBytes) return false;
    for (char c : id) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

// Seconds of a local date and time counted like Unix seconds (no zone).
std::optional<std::int64_t> local_seconds(std::string_view text) {
    auto t = parse_visit_time(text);
    if (!t) return std::nullopt;
    return t->first * 86400 + t->second;
}

// A representable date and time (years 1 to 9999) of those seconds.
bool representable(std::int64_t seconds) {
    static const std::int64_t kFirst = *days_from_civil_checked(1, 1, 1) * 86400;
    static const std::int64_t kEnd = (*days_from_civil_checked(9999, 12, 31) + 1) * 86400;
    return seconds >= kFirst && seconds < kEnd;
}

std::string visit_time_of(std::int64_t seconds) {
    std::string stamp = format_epoch_seconds(seconds);
    stamp.pop_back();  // the "Z" of a UTC stamp: this is a local time
    return stamp;
}

bool is_store_error(const AppError& e) { return e.code.starts_with("db/"); }

// The outcome of one item, or the store error that ends the batch.
CmdResult<const char*> item_outcome(sqlite3* conn, const Voce& item, std::int64_t device_id, const BatchContext& ctx,
                                    std::int64_t local_now) {
    if (!item_id_ok(item.id)) return kUnknown;
    if (item.code.has_value() == item.pin.has_value()) return kUnknown;
    if (item.pin && !ctx.pins_enabled) return kUnknown;
    CheckinCredential credential;
    credential.kind = item.pin ? CheckinCredential::Kind::Pin : CheckinCredential::Kind::Code;
    credential.text = item.pin ? *item.pin : *item.code;
    const char* source = item.pin ? "pin" : "qr";

    auto device_seconds = local_seconds(item.device_at);
    if (!device_seconds) return kUnknown;
    std::int64_t corrected = 0;
    if (__builtin_add_overflow(*device_seconds, ctx.clock_skew_seconds, &corrected) || !representable(corrected))
        return kOutOfRange;
    const std::int64_t difference = corrected - local_now;
    if (difference < -kMaxPastSeconds || difference > kMaxFutureSeconds) return kOutOfRange;

    if (item.pin && ctx.pin_window && !ctx.pin_window->pin_hour_allowed(device_id, ctx.now)) return kLimited;

    auto member = find_member_by_credential(conn, credential);
    if (!member) {
        if (member.error().code != code::kCheckinUnknown) return std::unexpected(std::move(member.error()));
        if (item.pin && ctx.pin_window) ctx.pin_window->record_wrong_pin(device_id, ctx.now);
        return kUnknown;
    }

    if (auto r = exec_sql(conn, kItemSavepoint); !r) return std::unexpected(std::move(r.error()));
    auto reg = register_device_visit(conn, *member, source, device_id, visit_time_of(corrected), item.device_at,
                                     item.id, ctx.now_text);
    if (!reg) {
        // Undo whatever the refused item wrote; the batch goes on unless the
        // store itself failed.
        auto undone = exec_sql(conn, kItemRollback);
        if (is_store_error(reg.error())) return std::unexpected(std::move(reg.error()));
        if (!undone) return std::unexpected(std::move(undone.error()));
        return kUnknown;
    }
    if (auto r = exec_sql(conn, kItemRelease); !r) return std::unexpected(std::move(r.error()));
    return reg->duplicate ? kDuplicate : kOk;
}

}  // namespace

CmdResult<CrmSettings> load_settings_job(sqlite3* conn) { return load_crm_settings(conn); }

CmdResult<DeviceAuth> authenticate_device_job(sqlite3* conn, const std::string& token) {
    return authenticate_device(conn, token);
}

CmdResult<bool> advance_device_sequence(sqlite3* conn, std::int64_t device_id, std::int64_t seq, std::uint64_t now,
                                        std::int64_t clock_skew_seconds) {
    return advance_sequence(conn, device_id, seq, stamp_of(now), clock_skew_seconds);
}

CmdResult<void> add_rejected_count(sqlite3* conn, std::int64_t device_id) { return add_rejected(conn, device_id, 1); }

CmdResult<Device> pair_device_job(sqlite3* conn, const std::string& name, const std::string& token,
                                  const std::string& secret, std::uint64_t now) {
    auto tx = Transaction::begin(conn);
    if (!tx) return std::unexpected(std::move(tx.error()));
    return tx->finish(create_device(conn, name, token, secret, stamp_of(now)));
}

CmdResult<VisitRegistration> register_tablet_visit(sqlite3* conn, const CheckinCredential& credential,
                                                   const std::string& source, std::int64_t device_id,
                                                   const std::string& at, const std::string& now) {
    auto tx = Transaction::begin(conn);
    if (!tx) return std::unexpected(std::move(tx.error()));
    auto member = find_member_by_credential(conn, credential);
    if (!member) return tx->finish<VisitRegistration>(std::unexpected(std::move(member.error())));
    return tx->finish(register_visit(conn, *member, source, device_id, at, now, std::nullopt, std::nullopt));
}

CmdResult<std::vector<VoceResult>> process_device_batch(sqlite3* conn, const std::vector<Voce>& items,
                                                        std::int64_t device_id, const BatchContext& ctx) {
    auto tx = Transaction::begin(conn);
    if (!tx) return std::unexpected(std::move(tx.error()));
    auto local_now = local_seconds(ctx.local_now);
    if (!local_now) return tx->finish<std::vector<VoceResult>>(std::unexpected(err_invalid_input(kVisitTimeError)));

    std::vector<VoceResult> out;
    out.reserve(items.size());
    std::int64_t refused = 0;
    for (const auto& item : items) {
        auto outcome = item_outcome(conn, item, device_id, ctx, *local_now);
        if (!outcome) return tx->finish<std::vector<VoceResult>>(std::unexpected(std::move(outcome.error())));
        const std::string_view esito = *outcome;
        if (esito == kUnknown || esito == kLimited || esito == kOutOfRange) ++refused;
        out.push_back({item.id, std::string(esito)});
    }
    if (refused > 0)
        if (auto r = add_rejected(conn, device_id, refused); !r)
            return tx->finish<std::vector<VoceResult>>(std::unexpected(std::move(r.error())));
    return tx->finish(CmdResult<std::vector<VoceResult>>(std::move(out)));
}

nlohmann::json batch_results_json(const std::vector<VoceResult>& results) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& r : results) out.push_back({{"id", r.id}, {"esito", r.esito}});
    return out;
}

nlohmann::json device_paired_payload(std::int64_t id, const std::string& name, const std::string& ip) {
    return {{"id", id}, {"name", name}, {"ip", ip}};
}

void emit_device_paired(const AppHandle& app, std::int64_t id, const std::string& name, const std::string& ip) {
    if (!app.emit) return;
    try {
        app.emit(kDevicePairedEvent, device_paired_payload(id, name, ip));
    } catch (...) {
        // The pairing has already succeeded; the panel simply is not told.
    }
}

}  // namespace vt::crm
