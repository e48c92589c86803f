// The status, pairing-link and device records of the check-in server.
#include "checkin_server/view.h"

#include <algorithm>

#include "checkin_server/certificate.h"
#include "checkin_server/routes.h"
#include "checkin_server/server.h"
#include "wire/record.h"

namespace vt::ingressi {

// Assembles the JSON answers for the administration side from the running server, if there is one.
// Functions that read the server hold `server_mu` while they copy what they need, and the default
// route is looked up before that lock is taken. The status and the pairing links sort addresses by
// the same rule, so both begin with the same one. Without a server the status still has all its
// keys, while a pairing window cannot be opened.
std::optional<IpAddr> default_route_address(const Stato& stato) {
    if (!stato.ambiente.default_route) return std::nullopt;
    // The lookup comes from outside and may throw; a missing preference changes only the order of
    // the addresses, so it must not fail the whole answer.
    try {
        return stato.ambiente.default_route();
    } catch (...) {
        return std::nullopt;
    }
}

bool address_order(const std::optional<IpAddr>& p, const SocketAddr& a, const SocketAddr& b) {
    const bool a_first = p && a.ip == *p;
    const bool b_first = p && b.ip == *p;
    // Exactly one of the two is the preferred address here. If both or neither are, or there is no
    // preference, the numeric order decides.
    if (a_first != b_first) return a_first;
    return a.ip < b.ip;  // IPv4 first, then the bytes as one big-endian number
}

void sort_addresses(std::vector<SocketAddr>& v, const std::optional<IpAddr>& p) {
    // Entries with the same IP but different ports compare as equal, and the stable sort keeps
    // them in their given order.
    std::stable_sort(v.begin(), v.end(), [&](const SocketAddr& a, const SocketAddr& b) { return address_order(p, a, b); });
}

std::optional<std::string> error_kind(const std::optional<std::string>& e) {
    if (!e) return std::nullopt;
    // The class rests on how the text begins, so rewording an error such as "nessun indirizzo di
    // rete locale" in start_server would lose its class here. Any other text gives none.
    if (e->starts_with("nessun indirizzo")) return "noNetwork";
    if (e->starts_with("porta occupata")) return "portBusy";
    if (e->starts_with("certificato")) return "certificate";
    return std::nullopt;
}

ordered_json refusal_records(const std::vector<std::pair<IpAddr, std::uint64_t>>& entries,
                             const std::vector<IpAddr>& blocked) {
    ordered_json out = ordered_json::array();
    for (const auto& [ip, n] : entries) {
        ordered_json r;
        r["ip"] = to_text(ip);
        r["n"] = n;
        // The blocked list only marks entries; a blocked address without a refusal entry does not
        // appear.
        r["bloccato"] = std::find(blocked.begin(), blocked.end(), ip) != blocked.end();
        out.push_back(std::move(r));
    }
    return out;
}

ordered_json status_from_state(Stato& stato, std::int64_t now) {
    // Looked up before locking, so a slow lookup does not hold up a start or stop.
    const auto p = default_route_address(stato);
    std::lock_guard lk(stato.server_mu);
    ordered_json out;
    // Every key is written here first, in its final order. The assignments further down replace
    // values in place, because an ordered object keeps the position of an existing key.
    out["attivo"] = stato.server != nullptr;
    out["porta"] = stato.port;
    out["indirizzi"] = ordered_json::array();
    out["errore"] = stato.last_error ? ordered_json(*stato.last_error) : ordered_json(nullptr);
    const auto kind = error_kind(stato.last_error);
    out["tipoErrore"] = kind ? ordered_json(*kind) : ordered_json(nullptr);
    out["impronta"] = nullptr;
    out["rifiuti"] = ordered_json::array();
    out["finestraAperta"] = false;
    if (!stato.server) return out;

    ServerIngressi& s = *stato.server;
    // A copy is sorted, so the server's own list keeps its order.
    auto addresses = s.addresses;
    sort_addresses(addresses, p);
    // The port of an actual listener replaces the one of the last start attempt.
    if (!addresses.empty()) out["porta"] = addresses.front().port;
    for (const auto& a : addresses) out["indirizzi"].push_back(to_text(a.ip));
    out["impronta"] = s.context->fingerprint;
    const auto blocked = s.context->guardie.blocked_addresses(now);
    const auto entries = s.context->guardie.refusal_entries();
    out["rifiuti"] = refusal_records(entries, blocked);
    out["finestraAperta"] = s.context->pairing_codes.window_open();
    return out;
}

std::optional<std::string> file_expiry_text(const std::optional<std::filesystem::path>& folder, const char* name) {
    if (!folder) return std::nullopt;
    auto text = read_text_if_present(*folder / name);
    // The outer test covers a failed read and the inner one an absent file; both end as no date.
    if (!text || !*text) return std::nullopt;
    auto date = expiry_date_text((*text)->bytes);
    if (!date) return std::nullopt;
    return *date;
}

ordered_json status_record(Stato& stato) {
    // A folder that cannot be determined stays empty, which makes both expiry dates null instead
    // of failing the record.
    std::optional<std::filesystem::path> folder;
    if (stato.ambiente.data_dir)
        if (auto d = stato.ambiente.data_dir()) folder = *d;
    const auto now = unix_seconds_now();
    // The lock is released when this returns, so the certificate files below are read without
    // holding it.
    ordered_json out = status_from_state(stato, now);
    auto cert = file_expiry_text(folder, kServerCertFile);
    auto root = file_expiry_text(folder, kRootCertFile);
    out["scadenzaCertificato"] = cert ? ordered_json(*cert) : ordered_json(nullptr);
    out["scadenzaRadice"] = root ? ordered_json(*root) : ordered_json(nullptr);
    return out;
}

std::string pairing_link(const SocketAddr& a, const std::string& code, const std::string& fingerprint) {
    return "https://" + to_text(a.ip) + ":" + std::to_string(a.port) + "/abbina?t=" + code + "&f=" + fingerprint;
}

std::optional<ordered_json> open_pairing_window(Stato& stato) {
    const auto p = default_route_address(stato);
    std::lock_guard lk(stato.server_mu);
    if (!stato.server) return std::nullopt;
    auto addresses = stato.server->addresses;
    sort_addresses(addresses, p);
    ContestoIngressi& ctx = *stato.server->context;
    // One code serves all the links, so the tablet can use whichever address it reaches.
    const PairingCode code = ctx.pairing_codes.issue_pairing_code();
    if (addresses.empty()) return std::nullopt;
    ordered_json urls = ordered_json::array();
    for (const auto& a : addresses) urls.push_back(pairing_link(a, code.code, ctx.fingerprint));
    ordered_json out;
    // Must come before the next line, which moves the array away.
    out["url"] = urls.front();
    out["urls"] = std::move(urls);
    out["scade"] = code.expires_at;
    out["impronta"] = ctx.fingerprint;
    return out;
}

void close_pairing_window(Stato& stato) {
    std::lock_guard lk(stato.server_mu);
    if (stato.server) stato.server->context->pairing_codes.clear_pairing_codes();
}

std::unordered_map<std::int64_t, IpAddr> device_addresses(Stato& stato) {
    std::lock_guard lk(stato.server_mu);
    if (!stato.server) return {};
    // The map is returned by value, so the caller can use it after the lock is gone.
    return device_addresses_snapshot(*stato.server->context);
}

nlohmann::json device_views(const std::vector<crm::Device>& devices,
                            const std::unordered_map<std::int64_t, IpAddr>& map) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& d : devices) {
        nlohmann::json v = wire::encode_record(d);
        auto it = map.find(d.id);
        // A device without a known address gets null, so "ip" is present in every record;
        // addresses without a device in the list are ignored.
        v["ip"] = it == map.end() ? nlohmann::json(nullptr) : nlohmann::json(to_text(it->second));
        out.push_back(std::move(v));
    }
    return out;
}

}  // namespace vt::ingressi
