// The route table and the router of the check-in server.
#include "checkin_server/routes.h"

#include "checkin_server/visit_endpoints.h"

namespace vt::ingressi {

namespace {

// Decides what one parsed request gets. A request passes the address checks, the body limit and
// the query rule; then its path picks a row of a constant table, whose guard runs before its
// handler. The handler receives its own row, so a single file handler serves many paths from the
// bytes each row holds. A refusal flagged in the result is recorded against the peer before the
// response leaves. The last address of each device lives in the context under its own mutex.
constexpr std::string_view kHtml = "text/html; charset=utf-8";
constexpr std::string_view kJs = "text/javascript; charset=utf-8";

constexpr Guard kNone = Guard::none;

// Each path appears once, so row order does not matter; a second row for the same path would never
// be reached, even with another method.
const Rotta kRoutes[] = {
    {"/", "GET", kNone, &serve_file, kHtml, tablet::kIndexHtml, tablet::kIndexHtmlBr},
    {"/abbina", "GET", kNone, &serve_file, kHtml, tablet::kIndexHtml, tablet::kIndexHtmlBr},
    {"/kiosk.js", "GET", kNone, &serve_file, kJs, tablet::kKioskJs, tablet::kKioskJsBr},
    {"/kiosk.css", "GET", kNone, &serve_file, "text/css; charset=utf-8", tablet::kKioskCss, tablet::kKioskCssBr},
    {"/sw.js", "GET", kNone, &serve_file, kJs, tablet::kServiceWorker, tablet::kServiceWorkerBr},
    {"/jsqr.js", "GET", kNone, &serve_file, kJs, tablet::kJsQr, tablet::kJsQrBr},
    {"/manifest.webmanifest", "GET", kNone, &serve_file, "application/manifest+json", tablet::kManifest, tablet::kManifestBr},
    {"/icon-192.png", "GET", kNone, &serve_file, "image/png", tablet::kIcon192, tablet::kIcon192Br},
    {"/icon-512.png", "GET", kNone, &serve_file, "image/png", tablet::kIcon512, tablet::kIcon512Br},
    {"/certificato", "GET", kNone, &serve_certificate, kCertificateType},
    {"/api/pair", "POST", Guard::tablet_on, &handle_pair},
    {"/api/visit", "POST", kNone, &handle_visit},
    {"/api/visits/batch", "POST", kNone, &handle_visits_batch},
};

}  // namespace

std::span<const Rotta> routes() { return kRoutes; }

// The pointer aims into the static table, so it stays valid after the call and nobody frees it.
const Rotta* find_route(std::string_view path) {
    for (const auto& r : kRoutes)
        if (r.path == path) return &r;
    return nullptr;
}

Esito serve_file(const Rotta& route, const Richiesta& req, ContestoIngressi&, std::int64_t) {
    // The compressed bytes to a client that accepts them; the answer names
    // the header it depends on either way.
    const bool packed = req.accepts_brotli && !route.brotli.empty();
    Risposta r = static_response(std::string(packed ? route.brotli : route.bytes), std::string(route.content_type));
    if (packed) r.content_encoding = "br";
    // Set even when the plain bytes go out: a cache must know that another client could get the
    // compressed form from the same path.
    r.vary_encoding = !route.brotli.empty();
    return {std::move(r), false};
}

Esito serve_certificate(const Rotta&, const Richiesta&, ContestoIngressi& ctx, std::int64_t) {
    Risposta r = static_response(ctx.root_der, kCertificateType);
    r.attachment = kCertificateAttachment;
    return {std::move(r), false};
}

namespace {

// The route's guard, then its handler (or the one a test put in its place).
Esito run_route(const Rotta& route, const Richiesta& req, ContestoIngressi& ctx, std::int64_t now) {
    switch (route.guard) {
        case Guard::none: break;
        case Guard::tablet_on:
            if (auto gate = require_tablet_enabled(ctx); auto* a = std::get_if<Esito>(&gate)) return std::move(*a);
            break;
    }
    // A replacement still runs behind the route's guard. An entry holding an empty function
    // answers the internal error instead of being called.
    if (!ctx.replaced_handlers.empty())
        if (auto it = ctx.replaced_handlers.find(route.path); it != ctx.replaced_handlers.end())
            return it->second ? it->second(req, ctx, now) : internal_error_response();
    return route.handler(route, req, ctx, now);
}

}  // namespace

Risposta route_request(Richiesta req, ContestoIngressi& ctx) {
    // Read once, so that admission, the handler and a recorded refusal all use the same instant.
    const std::int64_t now = ctx.unix_now();
    const IpAddr peer = req.peer.ip;
    if (!is_lan_address(peer)) return error_response(403, "forbidden");
    switch (ctx.guardie.admit_request(peer, now)) {
        case Admission::blocked: return error_response(403, "blocked");
        case Admission::over_rate: return error_response(429, "rate-limited");
        case Admission::admitted: break;
    }
    if (req.body.size() > kMaxBody) return error_response(413, "too-large");
    // This comes before the lookup, so an unknown /api/ path with a query answers 400, not 404.
    // Elsewhere the query is ignored by routing: "/abbina?x=1" still finds "/abbina".
    if (req.path.size() >= 5 && req.path.starts_with("/api/") && !req.query.empty())
        return error_response(400, "bad-request");

    const Rotta* route = find_route(req.path);
    if (!route) return error_response(404, "not-found");
    if (route->method != req.method) return error_response(405, "method-not-allowed");

    Esito e = run_route(*route, req, ctx, now);
    if (e.refusal) ctx.guardie.record_refusal(peer, now);
    return std::move(e.risposta);
}

void remember_device_address(ContestoIngressi& ctx, std::int64_t device, const IpAddr& ip) {
    std::lock_guard lk(ctx.device_mu);
    ctx.device_address_map[device] = ip;
}

std::unordered_map<std::int64_t, IpAddr> device_addresses_snapshot(ContestoIngressi& ctx) {
    // The copy is complete before the lock is released, so the caller can iterate it while other
    // threads update the map.
    std::lock_guard lk(ctx.device_mu);
    return ctx.device_address_map;
}

}  // namespace vt::ingressi
