// The server's three POST endpoints: pairing a tablet with a code the desk
// issued, one signed check-in, and a signed batch of queued check-ins; and
// the gate all three pass first, the tablet switch of the CRM settings.
#pragma once

#include <cstdint>
#include <variant>

#include "checkin_server/context.h"
#include "checkin_server/request.h"

namespace vt::ingressi {

// The setting `checkinPinEnabled` while the tablet switch is on; else the
// answer (503 "disabled", "unavailable" or 500 "internal"), never a refusal.
std::variant<bool, Esito> require_tablet_enabled(ContestoIngressi& ctx);

Esito handle_pair(const Richiesta& req, ContestoIngressi& ctx, std::int64_t now);
Esito handle_visit(const Richiesta& req, ContestoIngressi& ctx, std::int64_t now);
Esito handle_visits_batch(const Richiesta& req, ContestoIngressi& ctx, std::int64_t now);

inline constexpr std::size_t kMaxBatchItems = 500;

}  // namespace vt::ingressi
