// Building the shared context of one running server, and the event that
// announces a paired device.
#include "checkin_server/context.h"

#include <array>
#include <cstring>

#include "checkin_server/certificate.h"
#include "crm/devices/devices.h"

namespace vt::ingressi {

namespace {
std::uint64_t random_key(const RandomSource& random) {
    std::array<unsigned char, 8> b{};
    random(b);
    std::uint64_t k;
    std::memcpy(&k, b.data(), sizeof k);
    return k;
}
}  // namespace

std::shared_ptr<ContestoIngressi> build_context(std::string root_der, DatabaseHost host, SharedHost shared,
                                                const Ambiente& a, DevicePaired on_device_paired) {
    auto clock = a.clock;
    // Built in place: the pairing store, the guards and the map hold mutexes.
    auto ctx = std::shared_ptr<ContestoIngressi>(new ContestoIngressi{
        certificate_fingerprint(root_der),
        std::move(root_der),
        clock,
        PairingCodes([clock] { return clock->unix_now(); }, a.random),
        std::move(host),
        std::move(shared),
        std::move(on_device_paired),
        Guardie(random_key(a.random), random_key(a.random), random_key(a.random)),
        {},
        {},
        a.replaced_handlers,
        a.deadlines,
        a.random,
        a.start_thread,
    });
    return ctx;
}

DevicePaired emit_device_paired(AppHandle app) {
    return [app = std::move(app)](std::int64_t id, const std::string& name, const IpAddr& ip) {
        crm::emit_device_paired(app, id, name, to_text(ip));
    };
}

}  // namespace vt::ingressi
