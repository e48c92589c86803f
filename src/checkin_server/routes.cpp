// The route table and the router of the check-in server.
#include "checkin_server/routes.h"

namespace vt::ingressi {

namespace {

constexpr std::string_view kHtml = "text/html; charset=utf-8";
constexpr std::string_view kJs = "text/javascript; charset=utf-8";

const Rotta kRoutes[] = {
    {"/", "GET", RouteKind::file, kHtml, tablet::kIndexHtml, tablet::kIndexHtmlBr},
    {"/abbina", "GET", RouteKind::file, kHtml, tablet::kIndexHtml, tablet::kIndexHtmlBr},
    {"/kiosk.js", "GET", RouteKind::file, kJs, tablet::kKioskJs, tablet::kKioskJsBr},
    {"/kiosk.css", "GET", RouteKind::file, "text/css; charset=utf-8", tablet::kKioskCss, tablet::kKioskCssBr},
    {"/sw.js", "GET", RouteKind::file, kJs, tablet::kServiceWorker, tablet::kServiceWorkerBr},
    {"/jsqr.js", "GET", RouteKind::file, kJs, tablet::kJsQr, tablet::kJsQrBr},
    {"/manifest.webmanifest", "GET", RouteKind::file, "application/manifest+json", tablet::kManifest, tablet::kManifestBr},
    {"/icon-192.png", "GET", RouteKind::file, "image/png", tablet::kIcon192, tablet::kIcon192Br},
    {"/icon-512.png", "GET", RouteKind::file, "image/png", tablet::kIcon512, tablet::kIcon512Br},
    {"/certificato", "GET", RouteKind::certificate, kCertificateType, {}},
    {"/api/pair", "POST", RouteKind::pair, {}, {}},
    {"/api/visit", "POST", RouteKind::visit, {}, {}},
    {"/api/visits/batch", "POST", RouteKind::batch, {}, {}},
};

}  // namespace

std::span<const Rotta> routes() { return kRoutes; }

const Rotta* find_route(std::string_view path) {
    for (const auto& r : kRoutes)
        if (r.path == path) return &r;
    return nullptr;
}

Risposta route_request(Richiesta req, ContestoIngressi& ctx) {
    const std::int64_t now = ctx.unix_now();
    const IpAddr peer = req.peer.ip;
    if (!is_lan_address(peer)) return error_response(403, "forbidden");
    switch (ctx.guardie.admit_request(peer, now)) {
        case Admission::blocked: return error_response(403, "blocked");
        case Admission::over_rate: return error_response(429, "rate-limited");
        case Admission::admitted: break;
    }
    if (req.body.size() > kMaxBody) return error_response(413, "too-large");
    if (req.path.size() >= 5 && req.path.starts_with("/api/") && !req.query.empty())
        return error_response(400, "bad-request");

    const Rotta* route = find_route(req.path);
    if (!route) return error_response(404, "not-found");
    if (route->method != req.method) return error_response(405, "method-not-allowed");

    const Handler* handler = nullptr;
    switch (route->kind) {
        case RouteKind::file: {
            // The compressed bytes to a client that accepts them; the
            // answer names the header it depends on either way.
            const bool packed = req.accepts_brotli && !route->brotli.empty();
            Risposta r = static_response(std::string(packed ? route->brotli : route->bytes), std::string(route->content_type));
            if (packed) r.content_encoding = "br";
            r.vary_encoding = !route->brotli.empty();
            return r;
        }
        case RouteKind::certificate: {
            Risposta r = static_response(ctx.root_der, kCertificateType);
            r.attachment = kCertificateAttachment;
            return r;
        }
        case RouteKind::pair: handler = &ctx.endpoints.pair; break;
        case RouteKind::visit: handler = &ctx.endpoints.visit; break;
        case RouteKind::batch: handler = &ctx.endpoints.batch; break;
    }
    Esito e = (handler && *handler) ? (*handler)(req, ctx, now) : internal_error_response();
    if (e.refusal) ctx.guardie.record_refusal(peer, now);
    return std::move(e.risposta);
}

void remember_device_address(ContestoIngressi& ctx, std::int64_t device, const IpAddr& ip) {
    std::lock_guard lk(ctx.device_mu);
    ctx.device_address_map[device] = ip;
}

std::unordered_map<std::int64_t, IpAddr> device_addresses_snapshot(ContestoIngressi& ctx) {
    std::lock_guard lk(ctx.device_mu);
    return ctx.device_address_map;
}

}  // namespace vt::ingressi
