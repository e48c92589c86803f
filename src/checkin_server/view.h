// What the administration commands of the check-in server answer: the status
// record with its refused addresses, the pairing link record, the root
// certificate record and the device list, each copied under the server
// mutex and written with its keys in a fixed order; and the order in which
// the server's addresses are listed everywhere in them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "checkin_server/network.h"
#include "checkin_server/state.h"
#include "crm/devices/devices.h"

namespace vt::ingressi {

using ordered_json = nlohmann::ordered_json;

// The address on the interface of the default route, or none.
std::optional<IpAddr> default_route_address(const Stato& stato);

// True when `a` goes before `b`: the preferred address first, IPv4 before
// IPv6, then ascending numeric value; ports are never compared.
bool address_order(const std::optional<IpAddr>& preferred, const SocketAddr& a, const SocketAddr& b);
void sort_addresses(std::vector<SocketAddr>& addresses, const std::optional<IpAddr>& preferred);

// The class of a start error: "noNetwork", "portBusy", "certificate" or none.
std::optional<std::string> error_kind(const std::optional<std::string>& error);

// "attivo", "porta", "indirizzi", "errore", "tipoErrore", "impronta",
// "rifiuti" [{"ip", "n", "bloccato"}], "finestraAperta".
ordered_json status_from_state(Stato& stato, std::int64_t now);
// The same with "scadenzaCertificato" and "scadenzaRadice" from the files.
ordered_json status_record(Stato& stato);

// The "%Y-%m-%d" expiry of folder/name, none on any failure.
std::optional<std::string> file_expiry_text(const std::optional<std::filesystem::path>& folder, const char* name);

ordered_json refusal_records(const std::vector<std::pair<IpAddr, std::uint64_t>>& entries,
                             const std::vector<IpAddr>& blocked);

// "https://{ip}:{port}/abbina?t={code}&f={fingerprint}".
std::string pairing_link(const SocketAddr& address, const std::string& code, const std::string& fingerprint);

// {"url", "urls", "scade", "impronta"} with a new code, or none while no
// server runs.
std::optional<ordered_json> open_pairing_window(Stato& stato);
void close_pairing_window(Stato& stato);

std::unordered_map<std::int64_t, IpAddr> device_addresses(Stato& stato);
// Each device as its record's object with "ip" added, keys in byte order.
nlohmann::json device_views(const std::vector<crm::Device>& devices,
                            const std::unordered_map<std::int64_t, IpAddr>& map);

}  // namespace vt::ingressi
