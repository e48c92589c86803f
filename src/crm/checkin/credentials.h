// Members' check-in credentials: the 20-character code shown as a QR code
// ("vtz1:" + code) and the 6-digit PIN, both unique among members; drawing
// them from a random source, reading and changing them, the lookup of a
// presented credential, and the four sub-commands that manage them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/app_error.h"
#include "crm/checkin/random.h"
#include "crm/checkin/records.h"
#include "crm/dispatch/services.h"

struct sqlite3;

namespace vt::crm {

struct Ctx;

// A presented code (QR text or bare code) or PIN, as the desk or a device sends it.
using CheckinCredential = Credential;

inline constexpr std::string_view kCheckinCodeAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
inline constexpr std::string_view kQrPrefix = "vtz1:";
inline constexpr std::size_t kCheckinCodeLength = 20;
// Random PINs tried before the free ones are looked for in order.
inline constexpr int kPinDraws = 32;

// Whether a text has the form of a credential the program issues: a code of
// kCheckinCodeLength letters of the alphabet, a PIN of exactly 6 ASCII
// digits. Nothing else ever identifies a member.
bool issued_code_form(std::string_view code);
bool issued_pin_form(std::string_view pin);

// 20 random bytes, each byte's low 5 bits an index into the alphabet.
std::string generate_checkin_code(RandomSource& random);

// A random 32-bit word (least significant byte first) as a PIN: the word
// modulo 1,000,000, six digits with leading zeros.
std::string pin_from_word(std::uint32_t word);

// Whether a member other than `member_id` holds the PIN (archived ones too).
CmdResult<bool> pin_in_use(sqlite3* conn, std::int64_t member_id, std::string_view pin);

// A PIN that no other member holds: up to kPinDraws random ones, then the
// lowest free one; {"crm/no-free-pin", ...} when every PIN is taken.
CmdResult<std::string> draw_pin(sqlite3* conn, std::int64_t member_id, RandomSource& random);

struct StoredCredentials {
    std::optional<std::string> code;
    std::optional<std::string> pin;
};

// The member's stored code and PIN; "crm/member-not-found" without the member.
CmdResult<StoredCredentials> load_checkin_credentials(sqlite3* conn, std::int64_t member_id);

// The member, not archived, who holds the credential: the text trimmed of
// Unicode white space, a code also of every leading "vtz1:"; else
// {"crm/checkin-unknown", "codice o PIN non riconosciuto"}, also for a text
// not of the issued form (a stored value of another form, from an older
// file, is no credential until it is regenerated).
CmdResult<std::int64_t> find_member_by_credential(sqlite3* conn, const CheckinCredential& credential);

// The sub-commands' work on a connection.
CmdResult<std::optional<CheckinCodes>> member_checkin_get(sqlite3* conn, std::int64_t member_id);
CmdResult<CheckinCodes> member_checkin_codes(sqlite3* conn, std::int64_t member_id, RandomSource& random);
CmdResult<CheckinCodes> member_regenerate_code(sqlite3* conn, std::int64_t member_id, RandomSource& random);
CmdResult<CheckinCodes> member_set_pin(sqlite3* conn, std::int64_t member_id, std::string_view pin,
                                       RandomSource& random);

// The rows' handlers, drawing from the system source.
CmdResult<std::optional<CheckinCodes>> crm_member_checkin_get(const Ctx& ctx, MemberId& arg);
CmdResult<CheckinCodes> crm_member_checkin_codes(const Ctx& ctx, MemberId& arg);
CmdResult<CheckinCodes> crm_member_regenerate_code(const Ctx& ctx, MemberId& arg);
CmdResult<CheckinCodes> crm_member_set_pin(const Ctx& ctx, MemberPin& arg);

}  // namespace vt::crm
