// Decoding the request bodies strictly: a key twice, a key that is not a
// field, a missing required field or a value of another type each make the
// body invalid.
#include "checkin_server/bodies.h"

#include <array>
#include <set>

#include <nlohmann/json.hpp>

#include "wire/json_depth.h"

namespace vt::ingressi {

namespace {

using json = nlohmann::json;

bool json_white(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The JSON text, refused when an object holds a key twice, when anything
// but JSON white space stands before or after the value (the parser would
// pass over a byte-order mark) or when it nests deeper than the limit.
std::optional<json> parse_strict(std::string_view body) {
    std::size_t lead = 0;
    while (lead < body.size() && json_white(body[lead])) ++lead;
    if (lead < body.size() && static_cast<unsigned char>(body[lead]) == 0xEF) return std::nullopt;
    if (json_too_deep(body)) return std::nullopt;
    std::vector<std::set<std::string>> keys;
    bool duplicate = false;
    auto watch = [&](int, json::parse_event_t ev, json& parsed) {
        switch (ev) {
            case json::parse_event_t::object_start: keys.emplace_back(); break;
            case json::parse_event_t::object_end:
                if (!keys.empty()) keys.pop_back();
                break;
            case json::parse_event_t::key:
                if (!keys.empty() && !keys.back().insert(parsed.get<std::string>()).second) duplicate = true;
                break;
            default: break;
        }
        return true;
    };
    json v = json::parse(body.begin(), body.end(), watch, /*allow_exceptions=*/false);
    if (v.is_discarded() || duplicate) return std::nullopt;
    return v;
}

// One field of a body: its key and whether it must be there.
struct Field {
    const char* key;
    bool required;
};

// The field values in field order (null json for absent), from an object
// or, with `min_elements` to the field count, an array.
template <std::size_t N>
std::optional<std::array<const json*, N>> fields_of(const json& v, const std::array<Field, N>& fields,
                                                    std::size_t min_elements = N) {
    std::array<const json*, N> out{};
    if (v.is_object()) {
        for (auto it = v.begin(); it != v.end(); ++it) {
            std::size_t i = 0;
            while (i < N && it.key() != fields[i].key) ++i;
            if (i == N) return std::nullopt;
            out[i] = &*it;
        }
    } else if (v.is_array()) {
        if (v.size() < min_elements || v.size() > N) return std::nullopt;
        for (std::size_t i = 0; i < v.size(); ++i) out[i] = &v[i];
    } else {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < N; ++i)
        if (fields[i].required && !out[i]) return std::nullopt;
    return out;
}

bool text_of(const json* v, std::string& out) {
    if (!v || !v->is_string()) return false;
    out = v->get<std::string>();
    return true;
}

// An optional text: absent or null gives none; a string its value.
bool optional_text_of(const json* v, std::optional<std::string>& out) {
    if (!v || v->is_null()) {
        out.reset();
        return true;
    }
    if (!v->is_string()) return false;
    out = v->get<std::string>();
    return true;
}

constexpr std::array<Field, 4> kVoceFields{{{"id", true}, {"pin", false}, {"code", false}, {"deviceAt", true}}};

std::optional<crm::Voce> decode_voce(const json& v) {
    auto f = fields_of(v, kVoceFields);
    if (!f) return std::nullopt;
    crm::Voce out;
    if (!text_of((*f)[0], out.id) || !optional_text_of((*f)[1], out.pin) || !optional_text_of((*f)[2], out.code) ||
        !text_of((*f)[3], out.device_at))
        return std::nullopt;
    return out;
}

}  // namespace

std::optional<int> voce_field_index(std::string_view key) {
    for (std::size_t i = 0; i < kVoceFields.size(); ++i)
        if (key == kVoceFields[i].key) return static_cast<int>(i);
    return std::nullopt;
}

std::optional<CorpoAbbina> decode_corpo_abbina(std::string_view body) {
    static constexpr std::array<Field, 2> kFields{{{"codice", true}, {"nome", true}}};
    auto v = parse_strict(body);
    if (!v) return std::nullopt;
    auto f = fields_of(*v, kFields);
    if (!f) return std::nullopt;
    CorpoAbbina out;
    if (!text_of((*f)[0], out.codice) || !text_of((*f)[1], out.nome)) return std::nullopt;
    return out;
}

std::optional<CorpoVisita> decode_corpo_visita(std::string_view body) {
    static constexpr std::array<Field, 2> kFields{{{"pin", false}, {"code", false}}};
    auto v = parse_strict(body);
    if (!v) return std::nullopt;
    auto f = fields_of(*v, kFields, 0);
    if (!f) return std::nullopt;
    CorpoVisita out;
    if (!optional_text_of((*f)[0], out.pin) || !optional_text_of((*f)[1], out.code)) return std::nullopt;
    return out;
}

std::optional<CorpoLotto> decode_corpo_lotto(std::string_view body) {
    static constexpr std::array<Field, 2> kFields{{{"deviceNow", true}, {"items", true}}};
    auto v = parse_strict(body);
    if (!v) return std::nullopt;
    auto f = fields_of(*v, kFields);
    if (!f) return std::nullopt;
    CorpoLotto out;
    if (!text_of((*f)[0], out.device_now)) return std::nullopt;
    const json* items = (*f)[1];
    if (!items->is_array()) return std::nullopt;
    out.items.reserve(items->size());
    for (const auto& item : *items) {
        auto voce = decode_voce(item);
        if (!voce) return std::nullopt;
        out.items.push_back(std::move(*voce));
    }
    return out;
}

}  // namespace vt::ingressi
