// What one parsed request gets: the address guards, the served files of the
// tablet page and the root certificate, and the three POST endpoints, from
// one table of routes; and the last address seen for each paired device.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <unordered_map>

#include "checkin_server/context.h"
#include "checkin_server/request.h"

namespace vt::ingressi {

enum class RouteKind { file, certificate, pair, visit, batch };

// One row: the path (compared byte for byte), its one method, what answers
// it, and for a file its content type, bytes and brotli-compressed bytes
// (empty: the file is always sent as it is).
struct Rotta {
    std::string_view path;
    std::string_view method;
    RouteKind kind;
    std::string_view content_type;
    std::string_view bytes;
    std::string_view brotli = {};
};

std::span<const Rotta> routes();

// The route of a path, or null.
const Rotta* find_route(std::string_view path);

inline constexpr const char* kCertificateType = "application/x-x509-ca-cert";
inline constexpr const char* kCertificateAttachment = "ventora-studio.crt";

Risposta route_request(Richiesta req, ContestoIngressi& ctx);

void remember_device_address(ContestoIngressi& ctx, std::int64_t device, const IpAddr& ip);
std::unordered_map<std::int64_t, IpAddr> device_addresses_snapshot(ContestoIngressi& ctx);

// The tablet page's files as the program embeds them.
namespace tablet {
extern const std::string_view kIndexHtml;
extern const std::string_view kKioskJs;
extern const std::string_view kKioskCss;
extern const std::string_view kServiceWorker;
extern const std::string_view kJsQr;
extern const std::string_view kManifest;
extern const std::string_view kIcon192;
extern const std::string_view kIcon512;
extern const std::string_view kIndexHtmlBr;
extern const std::string_view kKioskJsBr;
extern const std::string_view kKioskCssBr;
extern const std::string_view kServiceWorkerBr;
extern const std::string_view kJsQrBr;
extern const std::string_view kManifestBr;
extern const std::string_view kIcon192Br;
extern const std::string_view kIcon512Br;
}  // namespace tablet

}  // namespace vt::ingressi
