// Check-in codes and PINs (credentials.h).
#include "crm/checkin/credentials.h"

#include <array>
#include <vector>

#include "crm/dispatch/table.h"
#include "crm/errors.h"
#include "crm/sql.h"
#include "crm/unicode_text.h"

namespace vt::crm {

namespace {

// Issues, stores and resolves the two check-in credentials kept in columns of the members table. A
// code is random letters; a PIN is drawn at random and, if the draws keep colliding, taken from a
// scan for the lowest free number. load_checkin_credentials is the gate of the member commands: it
// turns an unknown id into an error before anything is written. member_checkin_codes fills in
// whichever credential is missing, and the regenerate and set-PIN paths end in it, so they return
// a complete pair. find_member_by_credential goes the other way, from presented text to member id.
constexpr const char* kSelectCredentials = "SELECT checkin_code, checkin_pin FROM members WHERE id = ?1";
// Archived members are counted too, so their PINs stay reserved, although kFindByPin does not find
// them. Leaving out the member's own row lets someone set the PIN they already have.
constexpr const char* kPinInUse = "SELECT count(*) FROM members WHERE checkin_pin = ?1 AND id <> ?2";
constexpr const char* kTakenPins = "SELECT checkin_pin FROM members WHERE checkin_pin IS NOT NULL AND id <> ?1";
constexpr const char* kUpdateCode = "UPDATE members SET checkin_code = ?1 WHERE id = ?2";
constexpr const char* kUpdatePin = "UPDATE members SET checkin_pin = ?1 WHERE id = ?2";
constexpr const char* kFindByCode = "SELECT id FROM members WHERE checkin_code = ?1 AND archived_at IS NULL";
constexpr const char* kFindByPin = "SELECT id FROM members WHERE checkin_pin = ?1 AND archived_at IS NULL";

constexpr const char* kPinSixDigits = "il PIN deve avere 6 cifre";
// The number of six-digit strings, 000000 to 999999. It is both the modulus in pin_from_word and
// the size of the table in lowest_free_pin, so it must stay in step with the length that
// six_digits checks.
constexpr std::uint32_t kPinCount = 1000000;

AppError member_not_found() { return crm_error_new(code::kMemberNotFound, msg::kMemberNotFound); }
AppError credential_unknown() { return crm_error_new(code::kCheckinUnknown, msg::kCheckinUnknownCredential); }

bool six_digits(std::string_view pin) {
    if (pin.size() != 6) return false;
    for (char c : pin)
        if (c < '0' || c > '9') return false;
    return true;
}

// Shifting the bytes together gives the same word on a machine of any byte order, so fixed test
// bytes give fixed PINs: 40 42 0F 00 (hex) is 1,000,000, which pin_from_word turns into "000000".
std::uint32_t random_word(RandomSource& random) {
    std::array<std::uint8_t, 4> b{};
    random.fill(b);
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
}

// The lowest PIN that no other member holds.
CmdResult<std::optional<std::string>> lowest_free_pin(sqlite3* conn, std::int64_t member_id) {
    // One flag per possible PIN, indexed by its numeric value, so a single pass over the members
    // replaces a query per candidate.
    std::vector<bool> taken(kPinCount, false);
    auto done = Stmt(conn, kTakenPins, member_id).each([&](const SqlRow& row) {
        std::string_view pin = row.column_view(0);
        // A stored value of another form blocks no PIN. The check also keeps the index below
        // within the table, since six digits give at most 999999.
        if (!six_digits(pin)) return;
        std::uint32_t n = 0;
        // The inverse of pin_from_word: "000042" becomes 42.
        for (char c : pin) n = n * 10 + std::uint32_t(c - '0');
        taken[n] = true;
    });
    if (!done) return std::unexpected(std::move(done.error()));
    for (std::uint32_t n = 0; n < kPinCount; ++n)
        if (!taken[n]) return std::optional<std::string>(pin_from_word(n));
    // An empty optional means that every PIN is taken, as distinct from a failed query; draw_pin
    // turns it into the no-free-PIN error.
    return std::optional<std::string>();
}

// An UPDATE with an unknown id changes no row and is no SQL error, so callers load the member
// first. The same holds for store_pin.
CmdResult<void> store_code(sqlite3* conn, std::int64_t member_id, std::string_view code) {
    return Stmt(conn, kUpdateCode, code, member_id).run();
}

CmdResult<void> store_pin(sqlite3* conn, std::int64_t member_id, std::string_view pin) {
    return Stmt(conn, kUpdatePin, pin, member_id).run();
}

}  // namespace

std::string generate_checkin_code(RandomSource& random) {
    std::array<std::uint8_t, kCheckinCodeLength> bytes{};
    random.fill(bytes);
    std::string out;
    out.reserve(kCheckinCodeLength);
    // The alphabet has 32 letters, so the low 5 bits always index inside it, and since 256 is a
    // multiple of 32 each letter is equally likely. Byte 33 gives index 1, 'B'; byte 255 gives
    // index 31, '9'. Twenty letters carry 100 random bits.
    for (std::uint8_t b : bytes) out.push_back(kCheckinCodeAlphabet[b & 31]);
    return out;
}

std::string pin_from_word(std::uint32_t word) {
    std::string out(6, '0');
    std::uint32_t n = word % kPinCount;
    // Digits are written from the right, and the positions left over stay zero: 1000042 is reduced
    // to 42 and comes out as "000042".
    for (int i = 5; i >= 0; --i, n /= 10) out[static_cast<std::size_t>(i)] = static_cast<char>('0' + n % 10);
    return out;
}

CmdResult<bool> pin_in_use(sqlite3* conn, std::int64_t member_id, std::string_view pin) {
    auto n = Stmt(conn, kPinInUse, pin, member_id).one([](const SqlRow& r) { return r.column_int(0); });
    if (!n) return std::unexpected(std::move(n.error()));
    return n->value_or(0) > 0;
}

CmdResult<std::string> draw_pin(sqlite3* conn, std::int64_t member_id, RandomSource& random) {
    // With half of all PINs taken, 32 draws in a row would fail about once in four billion times,
    // so the full scan below matters only when the PINs are nearly used up.
    for (int i = 0; i < kPinDraws; ++i) {
        std::string pin = pin_from_word(random_word(random));
        auto used = pin_in_use(conn, member_id, pin);
        if (!used) return std::unexpected(std::move(used.error()));
        if (!*used) return pin;
    }
    auto free = lowest_free_pin(conn, member_id);
    if (!free) return std::unexpected(std::move(free.error()));
    if (!*free) return std::unexpected(crm_error_new(code::kNoFreePin, msg::kNoFreePin));
    return std::move(**free);
}

CmdResult<StoredCredentials> load_checkin_credentials(sqlite3* conn, std::int64_t member_id) {
    return Stmt(conn, kSelectCredentials, member_id)
        .one([](const SqlRow& r) { return StoredCredentials{r.column_opt_text(0), r.column_opt_text(1)}; },
             member_not_found);
}

bool issued_code_form(std::string_view code) {
    return code.size() == kCheckinCodeLength &&
           code.find_first_not_of(kCheckinCodeAlphabet) == std::string_view::npos;
}

bool issued_pin_form(std::string_view pin) { return six_digits(pin); }

CmdResult<std::int64_t> find_member_by_credential(sqlite3* conn, const CheckinCredential& credential) {
    std::string_view text = trim_white_space(credential.text);
    const char* query = kFindByPin;
    if (credential.kind == CheckinCredential::Kind::Code) {
        // Removing the prefix cannot eat into a bare code, because the alphabet has neither
        // lower-case letters nor a colon. The form is checked only after this.
        query = kFindByCode;
        while (text.starts_with(kQrPrefix)) text.remove_prefix(kQrPrefix.size());
        if (!issued_code_form(text)) return std::unexpected(credential_unknown());
    } else if (!issued_pin_form(text)) {
        return std::unexpected(credential_unknown());
    }
    // No matching row, an archived holder and a malformed text all end in the same error, so the
    // caller cannot tell them apart.
    return Stmt(conn, query, text).one([](const SqlRow& r) { return r.column_int(0); }, credential_unknown);
}

CmdResult<std::optional<CheckinCodes>> member_checkin_get(sqlite3* conn, std::int64_t member_id) {
    auto stored = load_checkin_credentials(conn, member_id);
    if (!stored) return std::unexpected(std::move(stored.error()));
    // A member with only one of the two counts as having none. Nothing is issued here;
    // member_checkin_codes does that.
    if (!stored->code || !stored->pin) return std::optional<CheckinCodes>();
    return std::optional<CheckinCodes>(CheckinCodes{*stored->code, *stored->pin});
}

// Repeating the call is harmless: once both credentials are stored, it draws and writes nothing
// and returns the same pair.
CmdResult<CheckinCodes> member_checkin_codes(sqlite3* conn, std::int64_t member_id, RandomSource& random) {
    auto stored = load_checkin_credentials(conn, member_id);
    if (!stored) return std::unexpected(std::move(stored.error()));
    CheckinCodes out;
    if (stored->code) {
        out.code = *stored->code;
    } else {
        out.code = generate_checkin_code(random);
        if (auto r = store_code(conn, member_id, out.code); !r) return std::unexpected(std::move(r.error()));
    }
    if (stored->pin) {
        out.pin = *stored->pin;
    } else {
        auto pin = draw_pin(conn, member_id, random);
        if (!pin) return std::unexpected(std::move(pin.error()));
        if (auto r = store_pin(conn, member_id, *pin); !r) return std::unexpected(std::move(r.error()));
        out.pin = std::move(*pin);
    }
    return out;
}

CmdResult<CheckinCodes> member_regenerate_code(sqlite3* conn, std::int64_t member_id, RandomSource& random) {
    if (auto stored = load_checkin_credentials(conn, member_id); !stored) return std::unexpected(std::move(stored.error()));
    // The lookup compares with the stored column, so the old code stops matching as soon as it is
    // overwritten. The PIN is left alone.
    if (auto r = store_code(conn, member_id, generate_checkin_code(random)); !r)
        return std::unexpected(std::move(r.error()));
    return member_checkin_codes(conn, member_id, random);
}

CmdResult<CheckinCodes> member_set_pin(sqlite3* conn, std::int64_t member_id, std::string_view pin,
                                       RandomSource& random) {
    // The form is checked before the database is touched, then the member's existence, then
    // whether the PIN is free; the first failure decides the error.
    if (!six_digits(pin)) return std::unexpected(err_invalid_input(kPinSixDigits));
    if (auto stored = load_checkin_credentials(conn, member_id); !stored) return std::unexpected(std::move(stored.error()));
    auto used = pin_in_use(conn, member_id, pin);
    if (!used) return std::unexpected(std::move(used.error()));
    if (*used) return std::unexpected(crm_error_new(code::kPinTaken, msg::kPinTaken));
    if (auto r = store_pin(conn, member_id, pin); !r) return std::unexpected(std::move(r.error()));
    // Reads back the PIN just stored and issues a code if the member has none yet, which is why a
    // random source is needed here.
    return member_checkin_codes(conn, member_id, random);
}

CmdResult<std::optional<CheckinCodes>> crm_member_checkin_get(const Ctx& ctx, MemberId& arg) {
    return member_checkin_get(ctx.conn, arg.member_id);
}

CmdResult<CheckinCodes> crm_member_checkin_codes(const Ctx& ctx, MemberId& arg) {
    return member_checkin_codes(ctx.conn, arg.member_id, system_random());
}

CmdResult<CheckinCodes> crm_member_regenerate_code(const Ctx& ctx, MemberId& arg) {
    return member_regenerate_code(ctx.conn, arg.member_id, system_random());
}

CmdResult<CheckinCodes> crm_member_set_pin(const Ctx& ctx, MemberPin& arg) {
    return member_set_pin(ctx.conn, arg.member_id, arg.pin, system_random());
}

}  // namespace vt::crm
