/*
 * Turns a release manifest into the decision whether there is an update. manifest_address forms
 * the address from a base and the running major version; parse_manifest checks a body and copies
 * one platform's package into a Manifest; newer_update compares versions through parse_semver and
 * compare, and a greater one becomes the PendingUpdate that update_info shows as JSON.
 * parse_manifest refuses versions and dates of the wrong form, which the later steps build on. The
 * signature is only required to be a string here. No state is kept between calls.
 */
#include "updates/manifest.h"

#include <curl/curl.h>

#include <charconv>
#include <memory>

#include "common/text.h"
#include "wire/json_depth.h"

namespace vt::aggiornamenti {

using json = nlohmann::json;

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A numeric identifier: digits, no leading zero unless it is "0".
std::optional<std::uint64_t> numeric(std::string_view s) {
    // "0" passes; "" and "01" do not.
    if (s.empty() || (s.size() > 1 && s[0] == '0')) return std::nullopt;
    for (char c : s)
        if (!is_digit(c)) return std::nullopt;
    std::uint64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // A number past 64 bits, such as 18446744073709551616, ends here with out_of_range and is
    // refused rather than wrapped.
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}

bool identifier_chars(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!(is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-')) return false;
    return true;
}

// Keeps empty pieces and returns at least one: "1..2" gives "1", "", "2", and "" gives one empty
// piece. parse_semver relies on this to refuse doubled or trailing dots. The pieces are views into
// `s`.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        auto pos = s.find(sep, start);
        if (pos == std::string_view::npos) {
            out.push_back(s.substr(start));
            return out;
        }
        out.push_back(s.substr(start, pos - start));
        start = pos + 1;
    }
}

bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!is_digit(c)) return false;
    return true;
}

// Checks nothing: the caller must have made sure that both positions exist and hold digits.
int two(std::string_view s, std::size_t at) { return (s[at] - '0') * 10 + (s[at + 1] - '0'); }

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Decodes one UTF-8 sequence at `i` (already known to be valid).
char32_t next_code_point(std::string_view s, std::size_t& i) {
    auto b = static_cast<unsigned char>(s[i]);
    // The first byte tells the length and its low bits start the value; each further byte adds six
    // bits. E2 80 83 has length 3 and starts with 2, then 2 * 64 + 0 = 128, then 128 * 64 + 3 =
    // 8195, which is U+2003. On text that is not valid UTF-8 this could read past the end.
    int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += len;
    return cp;
}

// Unicode's White_Space property.
bool white(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

// ---- semantic versions ------------------------------------------------------

std::optional<SemVer> parse_semver(std::string_view text) {
    std::string_view core = text;
    // The build part is cut off before the search for "-", because it may hold one itself:
    // "1.2.3+a-b" has no pre-release. Its identifiers are checked but not kept, so they play no
    // part in compare.
    if (auto plus = core.find('+'); plus != std::string_view::npos) {
        for (auto id : split(core.substr(plus + 1), '.'))
            if (!identifier_chars(id)) return std::nullopt;
        core = core.substr(0, plus);
    }
    std::string_view pre;
    // Tells "1.2.3-" from "1.2.3": both leave `pre` empty, but the first must be refused, which
    // happens when split yields one empty identifier.
    bool has_pre = false;
    // Only the first dash separates; later ones belong to the identifiers, so "1.0.0-rc-1" has the
    // single identifier "rc-1".
    if (auto dash = core.find('-'); dash != std::string_view::npos) {
        pre = core.substr(dash + 1);
        core = core.substr(0, dash);
        has_pre = true;
    }
    auto parts = split(core, '.');
    if (parts.size() != 3) return std::nullopt;
    SemVer v;
    auto ma = numeric(parts[0]), mi = numeric(parts[1]), pa = numeric(parts[2]);
    if (!ma || !mi || !pa) return std::nullopt;
    v.major = *ma;
    v.minor = *mi;
    v.patch = *pa;
    if (has_pre) {
        for (auto id : split(pre, '.')) {
            if (!identifier_chars(id)) return std::nullopt;
            // This also refuses a number beyond 64 bits, which would make std::stoull throw in
            // compare.
            if (all_digits(id) && !numeric(id)) return std::nullopt;  // leading zero
            v.pre.emplace_back(id);
        }
    }
    return v;
}

// Expects versions made by parse_semver, whose numeric identifiers are known to fit 64 bits. The
// first difference decides, so 1.0.0-rc.2 ranks below 1.0.0-rc.10 (2 < 10 as numbers), and that
// below 1.0.0.
int compare(const SemVer& a, const SemVer& b) {
    // Compares instead of subtracting, since a difference of unsigned 64-bit values wraps and
    // would not fit an int.
    auto cmp = [](std::uint64_t x, std::uint64_t y) { return x < y ? -1 : x > y ? 1 : 0; };
    if (int c = cmp(a.major, b.major)) return c;
    if (int c = cmp(a.minor, b.minor)) return c;
    if (int c = cmp(a.patch, b.patch)) return c;
    // A version without pre-release identifiers ranks above one with them.
    if (a.pre.empty() || b.pre.empty()) return a.pre.empty() == b.pre.empty() ? 0 : a.pre.empty() ? 1 : -1;
    for (std::size_t i = 0; i < a.pre.size() && i < b.pre.size(); ++i) {
        const auto &x = a.pre[i], &y = b.pre[i];
        bool xn = all_digits(x), yn = all_digits(y);
        if (xn && yn) {
            if (int c = cmp(std::stoull(x), std::stoull(y))) return c;
        } else if (xn != yn) {
            return xn ? -1 : 1;  // numeric identifiers rank lower
        } else if (x != y) {
            // Plain byte order, so upper case comes before lower case: "RC" ranks below "beta".
            return x < y ? -1 : 1;
        }
    }
    // All shared identifiers are equal here, so the longer list wins: "alpha" ranks below
    // "alpha.1".
    return cmp(a.pre.size(), b.pre.size());
}

// ---- manifest address -------------------------------------------------------

std::uint32_t major_of(std::string_view version) {
    // Without a "." find returns npos and substr takes the whole text, so "3" reads as 3.
    std::string_view head = version.substr(0, version.find('.'));
    std::uint32_t v = 0;
    if (head.empty() || !all_digits(head)) return 0;
    auto [p, ec] = std::from_chars(head.data(), head.data() + head.size(), v);
    // A head past 32 bits, such as "4294967296", gives 0 instead of a truncated number.
    if (ec != std::errc() || p != head.data() + head.size()) return 0;
    return v;
}

std::string manifest_address(const std::optional<std::string>& variable, std::string_view builtin,
                             std::string_view running_version) {
    std::string base(builtin);
    // The UTF-8 test must come first, because only_white_space decodes without checking. An empty
    // value counts as white space, so it leaves the built-in base in place.
    if (variable && valid_utf8(*variable) && !only_white_space(*variable)) base = *variable;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + "/" + std::to_string(major_of(running_version)) + "/latest.json";
}

// ---- manifest ---------------------------------------------------------------

bool valid_rfc3339(std::string_view t) {
    // YYYY-MM-DDTHH:MM:SS[.frac](Z|+HH:MM|-HH:MM)
    if (t.size() < 20) return false;
    // The length is compared before substr is called, which throws when its start lies past the
    // end.
    auto digits_at = [&](std::size_t at, std::size_t n) { return at + n <= t.size() && all_digits(t.substr(at, n)); };
    // The 20 characters demanded above (19 up to the seconds and at least a "Z") keep every fixed
    // index here within the text.
    if (!digits_at(0, 4) || t[4] != '-' || !digits_at(5, 2) || t[7] != '-' || !digits_at(8, 2)) return false;
    // A small "t" or a space is accepted in place of "T" as well.
    if (t[10] != 'T' && t[10] != 't' && t[10] != ' ') return false;
    if (!digits_at(11, 2) || t[13] != ':' || !digits_at(14, 2) || t[16] != ':' || !digits_at(17, 2)) return false;
    int year = (t[0] - '0') * 1000 + (t[1] - '0') * 100 + two(t, 2);
    int month = two(t, 5), day = two(t, 8), hour = two(t, 11), minute = two(t, 14), second = two(t, 17);
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return false;
    // February has 29 days in 2024 and 2000, 28 in 2023 and 1900, so "2023-02-29" is refused
    // below.
    int max_day = kDays[month - 1] + (month == 2 && leap(year) ? 1 : 0);
    // Second 60 is let through for leap seconds, at any hour and date.
    if (day < 1 || day > max_day || hour > 23 || minute > 59 || second > 60) return false;
    std::size_t i = 19;
    if (i < t.size() && t[i] == '.') {
        std::size_t j = i + 1;
        while (j < t.size() && is_digit(t[j])) ++j;
        // A point must be followed by at least one digit: "12:00:00.Z" is refused.
        if (j == i + 1) return false;
        i = j;
    }
    std::string_view off = t.substr(i);
    if (off == "Z" || off == "z") return true;
    // Anything but Z must be exactly six characters, such as "+05:30". That leaves no room for
    // trailing text and keeps the indexes of two() within range.
    if (off.size() != 6 || (off[0] != '+' && off[0] != '-') || !all_digits(off.substr(1, 2)) || off[3] != ':' ||
        !all_digits(off.substr(4, 2)))
        return false;
    return two(off, 1) <= 23 && two(off, 4) <= 59;
}

Result<Manifest> parse_manifest(std::string_view body, std::string_view platform) {
    auto invalid = [](std::string why) { return fail("manifest", "manifesto degli aggiornamenti non valido: " + why); };
    // Runs before the parser, so that a deeply nested body is turned away before any of it is
    // built into a document.
    if (json_too_deep(body)) return invalid(fill("annidamento oltre {} livelli", {std::to_string(kJsonNestingLimit)}));
    json doc = json::parse(body, nullptr, /*allow_exceptions*/ false);
    if (doc.is_discarded()) return invalid("il testo non e' JSON");
    if (!doc.is_object()) return invalid("non e' un oggetto JSON");

    Manifest m;
    auto version = doc.find("version");
    if (version == doc.end() || !version->is_string()) return invalid("manca la versione");
    m.version = version->get<std::string>();
    // Checked here so that a malformed version is reported as a fault of the manifest;
    // newer_update would merely answer that there is nothing newer.
    if (!parse_semver(m.version)) return invalid(fill("versione {} non semantica", {m.version}));

    // A missing key and an explicit null both leave `out` empty and count as fine; only a value of
    // another type gives false.
    auto optional_text = [&](const char* key, std::optional<std::string>& out) -> bool {
        auto it = doc.find(key);
        if (it == doc.end() || it->is_null()) return true;
        if (!it->is_string()) return false;
        out = it->get<std::string>();
        return true;
    };
    if (!optional_text("notes", m.notes)) return invalid("le note non sono un testo");
    if (!optional_text("pub_date", m.pub_date)) return invalid("la data non e' un testo");
    if (m.pub_date && !valid_rfc3339(*m.pub_date)) return invalid(fill("data {} non in formato RFC 3339", {*m.pub_date}));

    // Points into `doc`, which must stay alive and unchanged while the entry is read.
    const json* entry = &doc;
    // Once "platforms" is present it alone counts: a url at the top level is not used even when
    // the platform is missing from the map.
    if (auto platforms = doc.find("platforms"); platforms != doc.end()) {
        if (!platforms->is_object()) return invalid("le piattaforme non sono un oggetto");
        auto it = platforms->find(std::string(platform));
        if (it == platforms->end())
            return fail("platform", fill("il manifesto non offre un pacchetto per la piattaforma {}", {platform}));
        if (!it->is_object()) return invalid(fill("la voce della piattaforma {} non e' un oggetto", {platform}));
        entry = &*it;
    }
    auto url = entry->find("url");
    auto sig = entry->find("signature");
    if (url == entry->end() || !url->is_string()) {
        // Neither url nor signature at the top level means that no package is offered, a
        // "platform" error. A signature without a url is a broken manifest instead.
        if (entry == &doc && sig == entry->end())
            return fail("platform", fill("il manifesto non offre un pacchetto per la piattaforma {}", {platform}));
        return invalid("manca l'indirizzo del pacchetto");
    }
    if (sig == entry->end() || !sig->is_string()) return invalid("manca la firma del pacchetto");
    m.url = url->get<std::string>();
    m.signature = sig->get<std::string>();
    if (auto ok = check_https_url(m.url); !ok) return invalid("pacchetto: " + ok.error().message);
    return m;
}

std::optional<PendingUpdate> newer_update(const Manifest& m, std::string_view running_version) {
    auto announced = parse_semver(m.version);
    auto running = parse_semver(running_version).value_or(SemVer{});
    // An equal version is no update, and build metadata makes no difference: "1.4.0+2" is not
    // newer than "1.4.0". A pre-release of the running version, such as "1.4.0-rc.1", ranks below
    // it and is not offered either.
    if (!announced || compare(*announced, running) <= 0) return std::nullopt;
    return PendingUpdate{m.version, std::string(running_version), m.notes, m.pub_date, m.url, m.signature};
}

nlohmann::ordered_json update_info(const PendingUpdate& u) {
    nlohmann::ordered_json j;
    j["versione"] = u.version;
    j["attuale"] = u.current_version;
    j["note"] = u.notes ? nlohmann::ordered_json(*u.notes) : nlohmann::ordered_json(nullptr);
    // For a date that parse_manifest accepted, the first ten characters are YYYY-MM-DD. No time
    // zone conversion takes place, so the day is the one of the written offset.
    j["data"] = u.date && u.date->size() >= 10 ? nlohmann::ordered_json(u.date->substr(0, 10))
                                               : nlohmann::ordered_json(nullptr);
    return j;
}

Result<void> check_https_url(const std::string& url) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> h(curl_url(), &curl_url_cleanup);
    if (!h) return fail("url", "memoria insufficiente");
    // With flags 0 libcurl neither guesses nor adds a scheme, so an address without one is refused
    // here.
    if (CURLUcode rc = curl_url_set(h.get(), CURLUPART_URL, url.c_str(), 0); rc != CURLUE_OK)
        return fail("url", fill("indirizzo {} non valido: {}", {url, curl_url_strerror(rc)}));
    char* scheme = nullptr;
    if (curl_url_get(h.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK || !scheme)
        return fail("url", fill("indirizzo {} senza schema", {url}));
    // The string from curl_url_get belongs to the caller. It is copied and freed at once, so
    // neither return below leaks it.
    std::string s = scheme;
    curl_free(scheme);
    if (s != "https") return fail("url", fill("indirizzo {} non ammesso: serve https", {url}));
    return {};
}

// ---- small text helpers -----------------------------------------------------

bool only_white_space(std::string_view utf8) {
    // Expects valid UTF-8. Empty text gives true.
    std::size_t i = 0;
    while (i < utf8.size())
        if (!white(next_code_point(utf8, i))) return false;
    return true;
}

}  // namespace vt::aggiornamenti
