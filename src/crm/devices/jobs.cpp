// The check-in server's database jobs and the device batch (jobs.h).
#include "crm/devices/jobs.h"

#include <limits>

#include "crm/errors.h"
#include "crm/sql.h"
#include "crm/time.h"
#include "crm/visits/visits.h"
#include "store/runner.h"
#include "store/savepoint.h"
#include "store/sql.h"

namespace vt::crm {

namespace {

using Transaction = store::Transaction<AppError>;

// Each item's registration is its own savepoint inside the batch, so that
// an item refused after it wrote leaves nothing behind.
constexpr SavepointSql kItemSavepoint{"SAVEPOINT batch_item", "RELEASE batch_item",
                                      "ROLLBACK TO batch_item; RELEASE batch_item"};

// The work of a signed request after its sequence step.
constexpr SavepointSql kWorkSavepoint{"SAVEPOINT signed_work", "RELEASE signed_work",
                                      "ROLLBACK TO signed_work; RELEASE signed_work"};

constexpr const char* kInvalidSystemDate = "data di sistema non valida";

// Both limits are inclusive and are measured from the batch's local now: 300 seconds ahead is
// accepted, 301 is out of range.
constexpr std::int64_t kMaxPastSeconds = 604800;  // 7 days
constexpr std::int64_t kMaxFutureSeconds = 300;   // 5 minutes
constexpr std::size_t kMaxItemIdBytes = 64;

// Outcome texts of one item. batch_items counts the last three as refused, so a new refusing
// outcome must be added to its test as well.
constexpr const char* kOk = "ok";
constexpr const char* kDuplicate = "duplicate";
constexpr const char* kUnknown = "unknown";
constexpr const char* kLimited = "limited";
constexpr const char* kOutOfRange = "out-of-range";

// Clamps to the signed maximum before the cast, because a larger unsigned value would otherwise
// turn into a negative time.
std::string stamp_of(std::uint64_t now) {
    const auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return format_epoch_seconds(static_cast<std::int64_t>(now > max ? max : now));
}

// Accepts 1 to 64 bytes of ASCII letters, digits, '-' and '_'. The ranges are spelled out, so the
// result does not depend on the process locale.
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
    // The pair is a day number and the seconds within that day: day 1 at 00:01:00 gives 1 * 86400
    // + 60 = 86460.
    return t->first * 86400 + t->second;
}

// A representable date and time (years 1 to 9999) of those seconds.
bool representable(std::int64_t seconds) {
    // The bounds are computed once. The end is exclusive, the midnight after 9999-12-31, so the
    // last second of that day still passes.
    static const std::int64_t kFirst = *days_from_civil_checked(1, 1, 1) * 86400;
    static const std::int64_t kEnd = (*days_from_civil_checked(9999, 12, 31) + 1) * 86400;
    return seconds >= kFirst && seconds < kEnd;
}

// Expects seconds that already passed representable; item_outcome checks this before it calls
// here.
std::string visit_time_of(std::int64_t seconds) {
    std::string stamp = format_epoch_seconds(seconds);
    stamp.pop_back();  // the "Z" of a UTC stamp: this is a local time
    return stamp;
}

// Separates failures that must end a batch from refusals that concern a single item, going by the
// "db/" prefix of the code.
bool is_store_error(const AppError& e) { return e.code.starts_with("db/"); }

// The outcome of one item, or the store error that ends the batch.
CmdResult<const char*> item_outcome(sqlite3* conn, const Voce& item, std::int64_t device_id, const BatchContext& ctx,
                                    std::int64_t local_now) {
    // The checks that need no database come first, so a malformed item costs no query and opens no
    // savepoint.
    if (!item_id_ok(item.id)) return kUnknown;
    // Exactly one of code and pin must be present; an item with both or with neither is refused.
    if (item.code.has_value() == item.pin.has_value()) return kUnknown;
    if (item.pin && !ctx.pins_enabled) return kUnknown;
    CheckinCredential credential;
    credential.kind = item.pin ? CheckinCredential::Kind::Pin : CheckinCredential::Kind::Code;
    credential.text = item.pin ? *item.pin : *item.code;
    const char* source = item.pin ? "pin" : "qr";

    auto device_seconds = local_seconds(item.device_at);
    if (!device_seconds) return kUnknown;
    std::int64_t corrected = 0;
    // The skew moves the tablet's time onto the server's clock: 10:00:00 with a skew of 120
    // becomes 10:02:00. The overflow test must stay first, since the sum is only meaningful to
    // representable when it did not wrap.
    if (__builtin_add_overflow(*device_seconds, ctx.clock_skew_seconds, &corrected) || !representable(corrected))
        return kOutOfRange;
    // Negative for a visit in the past. With a local now of 10:00:00, a corrected 10:02:00 gives
    // 120 and passes, while 10:06:00 gives 360 and is out of range.
    const std::int64_t difference = corrected - local_now;
    if (difference < -kMaxPastSeconds || difference > kMaxFutureSeconds) return kOutOfRange;

    // Asked before the lookup, so while the window refuses the device even a correct pin is not
    // looked up, and no further wrong pin is recorded.
    if (item.pin && ctx.pin_window && !ctx.pin_window->pin_hour_allowed(device_id, ctx.now)) return kLimited;

    auto member = find_member_by_credential(conn, credential);
    if (!member) {
        // Only the unknown-credential code is an ordinary miss. Any other lookup error ends the
        // whole batch, whatever its prefix.
        if (member.error().code != code::kCheckinUnknown) return std::unexpected(std::move(member.error()));
        // Wrong pins are recorded per device, and only after a real lookup miss; a code that
        // matches nobody does not touch the window.
        if (item.pin && ctx.pin_window) ctx.pin_window->record_wrong_pin(device_id, ctx.now);
        return kUnknown;
    }

    auto sp = Savepoint::open(conn, kItemSavepoint);
    if (!sp) return std::unexpected(std::move(sp.error()));
    // Passes the corrected time as the visit's time, and next to it the tablet's own text and the
    // item id.
    auto reg = register_device_visit(conn, *member, source, device_id, visit_time_of(corrected), item.device_at,
                                     item.id, ctx.now_text);
    if (!reg) {
        // Undo whatever the refused item wrote; the batch goes on unless the
        // store itself failed.
        auto undone = sp->unwind();
        // The registration's store error is reported ahead of a failed unwind, since it is the
        // earlier cause. A failed unwind alone also ends the batch, because the refused item's
        // writes might still be there.
        if (is_store_error(reg.error())) return std::unexpected(std::move(reg.error()));
        if (!undone) return std::unexpected(std::move(undone.error()));
        return kUnknown;
    }
    if (auto r = sp->release(); !r) return std::unexpected(std::move(r.error()));
    return reg->duplicate ? kDuplicate : kOk;
}

// Every item in order inside the caller's transaction, then the refused
// ones counted with one statement; the first store failure ends it.
CmdResult<std::vector<VoceResult>> batch_items(sqlite3* conn, const std::vector<Voce>& items, std::int64_t device_id,
                                               const BatchContext& ctx) {
    // Parsed once, so that every item is measured against the same instant; an unreadable local
    // now fails the batch before any item is tried.
    auto local_now = local_seconds(ctx.local_now);
    if (!local_now) return std::unexpected(err_invalid_input(kVisitTimeError));
    std::vector<VoceResult> out;
    out.reserve(items.size());
    std::int64_t refused = 0;
    for (const auto& item : items) {
        auto outcome = item_outcome(conn, item, device_id, ctx, *local_now);
        if (!outcome) return std::unexpected(std::move(outcome.error()));
        // The view makes the comparisons below go by content; comparing the raw pointers would
        // depend on how the constants are stored.
        const std::string_view esito = *outcome;
        if (esito == kUnknown || esito == kLimited || esito == kOutOfRange) ++refused;
        out.push_back({item.id, std::string(esito)});
    }
    // A duplicate is not a refusal and does not count. Of five items with two unknown, one
    // duplicate and two ok, the device's count grows by 2.
    if (refused > 0)
        if (auto r = add_rejected(conn, device_id, refused); !r) return std::unexpected(std::move(r.error()));
    return out;
}

// The steps every signed request passes before its work: the tablet
// switch, the token's device, the signature, the sequence step, the gate.
// On success `pins_enabled` holds the setting; else the outcome is filled.
template <class T>
bool accept_signed(sqlite3* conn, const SignedRequest& request, SignedGate& gate, SignedOutcome<T>& out,
                   bool& pins_enabled) {
    auto settings = load_crm_settings(conn);
    if (!settings) {
        out.stop = SignedStop::settings_failed;
        return false;
    }
    if (!settings->checkin_tablet_enabled) {
        out.stop = SignedStop::disabled;
        return false;
    }
    // Read from the settings loaded in this same call, so the gate and a batch's items see one
    // value.
    pins_enabled = settings->checkin_pin_enabled;
    if (!request.parts_ok) {
        out.stop = SignedStop::unusable_parts;
        return false;
    }

    auto auth = authenticate_device(conn, request.token);
    if (!auth) {
        out.stop = auth.error().code == code::kDeviceUnknown ? SignedStop::device_unknown : SignedStop::store_failed;
        return false;
    }
    // Set before the signature check, so the outcomes from here on, refusals included, carry the
    // device the token belongs to.
    out.device_id = auth->id;
    if (!gate.signature_matches(auth->sign_secret)) {
        (void)add_rejected(conn, auth->id, 1);  // its outcome is ignored
        out.stop = SignedStop::bad_signature;
        return false;
    }
    // Runs only after the signature matched, so a request with a wrong signature cannot use up a
    // sequence number of the device.
    auto changed = advance_sequence(conn, auth->id, request.seq, stamp_of(request.now), request.clock_skew_seconds);
    if (!changed) {
        out.stop = SignedStop::store_failed;
        return false;
    }
    // No error but no change either: the stored sequence did not advance for this number, and the
    // request is answered as a replay.
    if (!*changed) {
        (void)add_rejected(conn, auth->id, 1);
        out.stop = SignedStop::replayed;
        return false;
    }
    // The gate comes last, so a request refused here has already advanced the sequence. The reason
    // goes into `refused`, while `stop` is left as it was.
    if (auto refused = gate.accepted(auth->id, pins_enabled)) {
        if (refused->counted) (void)add_rejected(conn, auth->id, 1);
        out.refused = *refused;
        return false;
    }
    return true;
}

// The work inside its own savepoint: kept on success, undone on failure.
template <class T, class Work>
CmdResult<T> in_work_savepoint(sqlite3* conn, Work work) {
    // Opened after accept_signed has advanced the sequence, so undoing the work does not take that
    // step back. The item savepoints of a batch nest inside this one.
    auto sp = Savepoint::open(conn, kWorkSavepoint);
    if (!sp) return std::unexpected(std::move(sp.error()));
    CmdResult<T> out = work();
    if (out) {
        // A failed release is treated like failed work: the savepoint is unwound and the release
        // error replaces the result.
        if (auto r = sp->release(); !r) {
            (void)sp->unwind();
            return std::unexpected(std::move(r.error()));
        }
    } else {
        (void)sp->unwind();
    }
    return out;
}

}  // namespace

CmdResult<CrmSettings> load_settings_job(sqlite3* conn) { return load_crm_settings(conn); }

CmdResult<DeviceAuth> authenticate_device_job(sqlite3* conn, const std::string& token) {
    return authenticate_device(conn, token);
}

// The sequence step on its own, with the same time stamp conversion that accept_signed uses.
CmdResult<bool> advance_device_sequence(sqlite3* conn, std::int64_t device_id, std::int64_t seq, std::uint64_t now,
                                        std::int64_t clock_skew_seconds) {
    return advance_sequence(conn, device_id, seq, stamp_of(now), clock_skew_seconds);
}

CmdResult<void> add_rejected_count(sqlite3* conn, std::int64_t device_id) { return add_rejected(conn, device_id, 1); }

CmdResult<Device> pair_device_job(sqlite3* conn, const std::string& name, const std::string& token,
                                  const std::string& secret, std::uint64_t now) {
    auto tx = Transaction::begin(conn);
    if (!tx) return std::unexpected(std::move(tx.error()));
    // The device is created while the transaction is open, because the argument is evaluated
    // before finish is entered with its result.
    return tx->finish(create_device(conn, name, token, secret, stamp_of(now)));
}

// Looks up the member and registers the visit in one transaction, so the member found is the one
// the visit is written for. Unlike signed_visit, it begins that transaction itself.
CmdResult<VisitRegistration> register_tablet_visit(sqlite3* conn, const CheckinCredential& credential,
                                                   const std::string& source, std::int64_t device_id,
                                                   const std::string& at, const std::string& now) {
    auto tx = Transaction::begin(conn);
    if (!tx) return std::unexpected(std::move(tx.error()));
    auto member = find_member_by_credential(conn, credential);
    // A failed lookup also goes through finish, so the transaction is ended on this path too.
    if (!member) return tx->finish<VisitRegistration>(std::unexpected(std::move(member.error())));
    return tx->finish(register_visit(conn, *member, source, device_id, at, now, std::nullopt, std::nullopt));
}

CmdResult<std::int64_t> save_tablet_switch(store::Db& db, bool enabled, std::int64_t day) {
    // Filled from inside the callback, whose own return value is JSON; it is only returned once
    // the save has succeeded.
    std::int64_t port = 0;
    auto saved = store::with_db_locked(db, store::Tx::Deferred, [&](sqlite3* conn) -> CmdResult<nlohmann::json> {
        // The settings are saved as a whole, so the current ones are loaded first and a single
        // field is changed. Load and save share the transaction, and the other settings keep their
        // values.
        auto settings = load_crm_settings(conn);
        if (!settings) return std::unexpected(std::move(settings.error()));
        settings->checkin_tablet_enabled = enabled;
        // The day number goes through text to become the date value that save_crm_settings takes;
        // a day that does not read back as a date is refused before anything is saved.
        const auto today = parse_date_text(format_day(day));
        if (!today) return std::unexpected(err_invalid_input(kInvalidSystemDate));
        auto stored = save_crm_settings(conn, *settings, *today);
        if (!stored) return std::unexpected(std::move(stored.error()));
        port = stored->checkin_port;
        return nullptr;
    });
    if (!saved) return std::unexpected(std::move(saved.error()));
    return port;
}

CmdResult<std::vector<VoceResult>> process_device_batch(sqlite3* conn, const std::vector<Voce>& items,
                                                        std::int64_t device_id, const BatchContext& ctx) {
    auto tx = Transaction::begin(conn);
    if (!tx) return std::unexpected(std::move(tx.error()));
    // The items and the refusal count share this transaction, and a store failure at any item
    // fails the batch as a whole.
    return tx->finish(batch_items(conn, items, device_id, ctx));
}

SignedOutcome<VisitRegistration> signed_visit(sqlite3* conn, const SignedRequest& request, SignedGate& gate,
                                              const CheckinCredential& credential, const std::string& source,
                                              const std::string& at, const std::string& now) {
    SignedOutcome<VisitRegistration> out;
    bool pins_enabled = false;
    // When a step refuses the request, `work` is left untouched and the caller reads `stop` or
    // `refused` instead.
    if (!accept_signed(conn, request, gate, out, pins_enabled)) return out;
    const std::int64_t device_id = out.device_id;
    out.work = in_work_savepoint<VisitRegistration>(conn, [&]() -> CmdResult<VisitRegistration> {
        auto member = find_member_by_credential(conn, credential);
        if (!member) return std::unexpected(std::move(member.error()));
        return register_visit(conn, *member, source, device_id, at, now, std::nullopt, std::nullopt);
    });
    return out;
}

SignedOutcome<std::vector<VoceResult>> signed_batch(sqlite3* conn, const SignedRequest& request, SignedGate& gate,
                                                    const std::vector<Voce>& items, BatchContext batch) {
    SignedOutcome<std::vector<VoceResult>> out;
    bool pins_enabled = false;
    if (!accept_signed(conn, request, gate, out, pins_enabled)) return out;
    // These two fields of the caller's context are overwritten: the pin switch comes from the
    // stored settings and the skew from the request. That is why the context is taken by value.
    batch.pins_enabled = pins_enabled;
    batch.clock_skew_seconds = request.clock_skew_seconds;
    const std::int64_t device_id = out.device_id;
    out.work = in_work_savepoint<std::vector<VoceResult>>(conn, [&] { return batch_items(conn, items, device_id, batch); });
    return out;
}

nlohmann::json batch_results_json(const std::vector<VoceResult>& results) {
    // Starts as an explicit array, so an empty batch answers [] and not null.
    nlohmann::json out = nlohmann::json::array();
    for (const auto& r : results) out.push_back({{"id", r.id}, {"esito", r.esito}});
    return out;
}

nlohmann::json device_paired_payload(std::int64_t id, const std::string& name, const std::string& ip) {
    return {{"id", id}, {"name", name}, {"ip", ip}};
}

void emit_device_paired(const AppHandle& app, std::int64_t id, const std::string& name, const std::string& ip) {
    // Without an emitter nothing is sent, and the caller gets no sign of it.
    if (!app.emit) return;
    try {
        app.emit(kDevicePairedEvent, device_paired_payload(id, name, ip));
    } catch (...) {
        // The pairing has already succeeded; the panel simply is not told.
    }
}

}  // namespace vt::crm
