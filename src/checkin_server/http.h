// One connection of the check-in server over TLS: the socket set-up, the
// request read within its deadlines, the route, the response written within
// its own budget, the closing alert and the close.
#pragma once

#include "checkin_server/context.h"
#include "checkin_server/network.h"

struct ssl_ctx_st;

namespace vt::ingressi {

// Owns `fd` and closes it in every case.
void handle_connection(int fd, const SocketAddr& peer, ContestoIngressi& ctx, ssl_ctx_st* tls);

}  // namespace vt::ingressi
