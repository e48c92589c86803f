// The JSON request bodies of the server's three POST routes: one JSON text
// holding an object of the type's fields (no other key, none twice) or an
// array of their values in field order. Decoding gives the record or none.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crm/devices/devices.h"

namespace vt::ingressi {

// POST /api/pair.
struct CorpoAbbina {
    std::string codice;
    std::string nome;
};

// POST /api/visit: exactly one of the two is meant to be present.
struct CorpoVisita {
    std::optional<std::string> pin;
    std::optional<std::string> code;
};

// POST /api/visits/batch.
struct CorpoLotto {
    std::string device_now;
    std::vector<crm::Voce> items;
};

std::optional<CorpoAbbina> decode_corpo_abbina(std::string_view body);
std::optional<CorpoVisita> decode_corpo_visita(std::string_view body);
std::optional<CorpoLotto> decode_corpo_lotto(std::string_view body);

// The field of a key of a `Voce` object (0 "id", 1 "pin", 2 "code",
// 3 "deviceAt"), or none.
std::optional<int> voce_field_index(std::string_view key);

}  // namespace vt::ingressi
