// The release manifest: where it lives, how its version compares with the
// running one, how it is read, and the UpdateInfo answered to the page.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "common/text.h"
#include "updates/pending.h"

namespace vt::aggiornamenti {

// ---- semantic versions ------------------------------------------------------

struct SemVer {
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::vector<std::string> pre;  // pre-release identifiers; build metadata is dropped
};

// Strict MAJOR.MINOR.PATCH[-pre][+build] (no leading zeros, no "v").
std::optional<SemVer> parse_semver(std::string_view text);

// Precedence order: negative, zero or positive.
int compare(const SemVer& a, const SemVer& b);

// ---- manifest address -------------------------------------------------------

inline constexpr const char* kBaseVariable = "VT_AGGIORNAMENTI_BASE";

// The part of `version` before the first "." as an unsigned 32-bit decimal
// number; 0 when it does not read.
std::uint32_t major_of(std::string_view version);

// The base: the variable's value exactly as given when it is set, valid
// UTF-8 and holds a character that is not white space; else `builtin`.
// Then every trailing "/" goes, and "{base}/{major}/latest.json" is formed.
std::string manifest_address(const std::optional<std::string>& variable, std::string_view builtin,
                             std::string_view running_version);

// ---- manifest ---------------------------------------------------------------

struct Manifest {
    std::string version;
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;
    std::string url;        // of the platform's package
    std::string signature;  // base64 of its minisign signature file
};

// Reads a manifest body and picks the platform's entry ("platforms" map, or
// url and signature at the top level). The error message says what is wrong.
Result<Manifest> parse_manifest(std::string_view body, std::string_view platform);

// True when `text` is an RFC 3339 time stamp (date, "T", time, offset).
bool valid_rfc3339(std::string_view text);

// The pending update when the manifest's version is greater than the running
// one; nothing otherwise. An unreadable running version counts as 0.0.0.
std::optional<PendingUpdate> newer_update(const Manifest& m, std::string_view running_version);

// {"versione", "attuale", "note", "data"}, always in this order; "data" is
// the calendar date of pub_date as written there.
nlohmann::ordered_json update_info(const PendingUpdate& u);

// Whether `url` parses and uses https; the parser's text, or a refusal.
Result<void> check_https_url(const std::string& url);

// ---- small text helpers shared by the module ------------------------------

// Valid UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
using vt::valid_utf8;
bool only_white_space(std::string_view utf8);

}  // namespace vt::aggiornamenti
