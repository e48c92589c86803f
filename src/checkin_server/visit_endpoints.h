// The server's three POST endpoints, the handlers of their rows in the route
// table: pairing a tablet with a code the desk issued, one signed check-in,
// and a signed batch of queued check-ins; and the guard of pairing, the
// tablet switch of the CRM settings (the signed ones read it in their job).
#pragma once

#include <cstdint>
#include <variant>

#include "checkin_server/context.h"
#include "checkin_server/request.h"
#include "checkin_server/routes.h"

namespace vt::ingressi {

// The setting `checkinPinEnabled` while the tablet switch is on; else the
// answer (503 "disabled", "unavailable" or 500 "internal"), never a refusal.
std::variant<bool, Esito> require_tablet_enabled(ContestoIngressi& ctx);

Esito handle_pair(const Rotta& route, const Richiesta& req, ContestoIngressi& ctx, std::int64_t now);
Esito handle_visit(const Rotta& route, const Richiesta& req, ContestoIngressi& ctx, std::int64_t now);
Esito handle_visits_batch(const Rotta& route, const Richiesta& req, ContestoIngressi& ctx, std::int64_t now);

inline constexpr std::size_t kMaxBatchItems = 500;

}  // namespace vt::ingressi
