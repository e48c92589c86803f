// What one parsed request gets: the address guards, the served files of the
// tablet page and the root certificate, and the three POST endpoints, from
// one table of routes (a route is one row: path, method, guards, handler);
// and the last address seen for each paired device.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <unordered_map>

#include "checkin_server/context.h"
#include "checkin_server/request.h"

namespace vt::ingressi {

struct Rotta;

// What answers a route: the row itself (a served file reads its bytes from
// it), the request, the server's context and the route's now.
using RouteHandler = Esito (*)(const Rotta& route, const Richiesta& req, ContestoIngressi& ctx, std::int64_t now);

// What a route checks before its handler, beyond what every request passes
// first (a LAN peer, not blocked or over the rate, a body within the limit,
// no query on an /api/ path). A refusal the handler reports is recorded
// against the peer on every route.
enum class Guard : unsigned char {
    none,
    // The tablet switch of the CRM settings is read first: off, the answer
    // is 503 "disabled" before the body is looked at. (The signed routes
    // read it inside their one job instead.)
    tablet_on,
};

// One row: the path (compared byte for byte), its one method, its guard,
// its handler, and for a file its content type, bytes and brotli-compressed
// bytes (empty: the file is always sent as it is).
struct Rotta {
    std::string_view path;
    std::string_view method;
    Guard guard;
    RouteHandler handler;
    std::string_view content_type = {};
    std::string_view bytes = {};
    std::string_view brotli = {};
};

// The handlers of the GET rows: a file of the row, the root certificate.
Esito serve_file(const Rotta& route, const Richiesta& req, ContestoIngressi& ctx, std::int64_t now);
Esito serve_certificate(const Rotta& route, const Richiesta& req, ContestoIngressi& ctx, std::int64_t now);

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
