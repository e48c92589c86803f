// Declaring a record once: its fields with their JSON names, from which
// both the argument decoding and the result encoding are derived.
//
// A record is a struct with default member initialisers (they are the
// defaults of defaulted fields), its name and its field table:
//
//   struct BookingArg {
//       std::int64_t series_id = 0;
//       std::string occurrence_date;
//       std::int64_t member_id = 0;
//       bool force = false;
//       std::string today;
//       static constexpr const char* kRecord = "BookingArg";
//       static constexpr auto fields() {
//           using namespace vt::wire::rec;
//           return std::tuple{req("seriesId", &BookingArg::series_id),
//                             req("occurrenceDate", &BookingArg::occurrence_date),
//                             req("memberId", &BookingArg::member_id),
//                             def("force", &BookingArg::force),
//                             req("today", &BookingArg::today)};
//       }
//   };
//
// Field kinds follow the member's type: std::int64_t (a JSON integer within
// the signed 64-bit range, no fraction, no exponent), std::string, bool,
// std::vector<T>, another record (object or array form), nlohmann::json (any
// value, null included, taken over unchanged), std::optional<T> (null or
// absent is none). For results only, double is a JSON number (null when not
// finite).
//
// Presence classes:
//   req(name, &R::m)           required: absent -> "missing field"; null refused
//                              (except for nlohmann::json)
//   opt(name, &R::m)           std::optional member: absent or null -> none; may
//                              be left off the end of the array form
//   opt_in_place(name, &R::m)  std::optional member that keeps its place in the
//                              array form (null must be written for none)
//   def(name, &R::m)           absent -> the member initialiser's value; null is
//                              refused (it is not a way to ask for the default)
//   opt_omitted(name, &R::m)   results: the key is left out when none
//   fold(&R::m)                results: a nested record (or std::optional of
//                              one) whose keys go into this object at this
//                              place, no nested object; none adds nothing.
//                              A record with a folded part cannot be decoded.
//
// Decoding (decode_record):
//   object form: keys visited in ascending byte order (nlohmann::json keeps
//   objects sorted), matched exactly against the JSON names; unknown keys are
//   skipped unexamined; the first bad value ends decoding; then the first
//   missing required field in declaration order is reported.
//   array form: element i is field i; a short array gives the remaining fields
//   their defaults up to the first one without ("invalid length <position>,
//   expected struct X with N elements"); extra elements give "invalid length
//   <size>, expected fewer elements in array".
//   anything else: "invalid type: <found>, expected struct X".
// Generic wrappers (Input<T>, IdInput<T>) keep their own name texts; a failure
// inside the inner record is described by the inner record.
//
// Encoding (encode): a record becomes a JSON object (nlohmann::json sorts its
// keys, so the answer's text lists them in ascending byte order), a vector an
// array, an optional null or the value, nlohmann::json itself unchanged.
#pragma once

#include <array>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace vt::wire {

using json = nlohmann::json;

namespace rec {

enum class Presence { Required, Optional, OptionalInPlace, Defaulted, OmittedWhenNone };

template <class R, class T>
struct Field {
    const char* name;
    T R::*member;
    Presence presence;
};

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class R, class T>
constexpr Field<R, T> req(const char* name, T R::*m) {
    return {name, m, Presence::Required};
}
template <class R, class T>
constexpr Field<R, T> opt(const char* name, T R::*m) {
    static_assert(is_optional<T>::value, "opt() needs a std::optional member");
    return {name, m, Presence::Optional};
}
template <class R, class T>
constexpr Field<R, T> opt_in_place(const char* name, T R::*m) {
    static_assert(is_optional<T>::value, "opt_in_place() needs a std::optional member");
    return {name, m, Presence::OptionalInPlace};
}
template <class R, class T>
constexpr Field<R, T> def(const char* name, T R::*m) {
    return {name, m, Presence::Defaulted};
}
template <class R, class T>
constexpr Field<R, T> opt_omitted(const char* name, T R::*m) {
    static_assert(is_optional<T>::value, "opt_omitted() needs a std::optional member");
    return {name, m, Presence::OmittedWhenNone};
}

// A folded part (results only): no name of its own.
template <class R, class T>
struct Fold {
    T R::*member;
};

template <class F>
struct is_fold : std::false_type {};
template <class R, class T>
struct is_fold<Fold<R, T>> : std::true_type {};

template <class R, class T>
constexpr Fold<R, T> fold(T R::*m) {
    return {m};
}

}  // namespace rec

template <class T>
concept Record = requires {
    { T::kRecord } -> std::convertible_to<const char*>;
    T::fields();
};

// ---- descriptions of decoding failures -------------------------------------

namespace detail {

// How a found value is named: null, boolean `true`, integer `5`,
// floating point `5.0`, string "x", sequence, map.
std::string describe_found(const json& v);
std::string invalid_type(const json& found, std::string_view expected);
std::string invalid_value(const json& found, std::string_view expected);
std::string invalid_length(std::size_t n, std::string_view expected);
std::string missing_field(std::string_view name);
// "struct X with N elements" / "... with 1 element"
std::string struct_with(const char* name, std::size_t n);

template <class T>
struct is_vector : std::false_type {};
template <class T>
struct is_vector<std::vector<T>> : std::true_type {};

// What a kind expects, as the failure descriptions name it.
template <class T>
std::string expected_name() {
    if constexpr (std::is_same_v<T, std::int64_t>) return "i64";
    else if constexpr (std::is_same_v<T, std::string>) return "a string";
    else if constexpr (std::is_same_v<T, bool>) return "a boolean";
    else if constexpr (is_vector<T>::value) return "a sequence";
    else if constexpr (rec::is_optional<T>::value) return expected_name<typename T::value_type>();
    else if constexpr (Record<T>) return std::string("struct ") + T::kRecord;
    else return "a value";
}

}  // namespace detail

// Failure description, empty on success.
using DecodeError = std::optional<std::string>;

template <class T>
DecodeError decode_value(const json& v, T& out);
template <Record R>
DecodeError decode_record(const json& v, R& out);

namespace detail {

template <Record R, std::size_t... I>
DecodeError decode_object(const json& v, R& out, std::index_sequence<I...>) {
    constexpr auto fields = R::fields();
    constexpr std::size_t n = sizeof...(I);
    constexpr std::array<std::string_view, n> names{std::string_view(std::get<I>(fields).name)...};
    std::array<bool, n> given{};
    for (auto it = v.begin(); it != v.end(); ++it) {
        const std::string_view key = it.key();
        std::size_t index = n;
        for (std::size_t i = 0; i < n; ++i)
            if (names[i] == key) {
                index = i;
                break;
            }
        if (index == n) continue;  // no such field: skipped unexamined
        given[index] = true;
        DecodeError err;
        (void)((index == I ? (err = decode_value(it.value(), out.*(std::get<I>(fields).member)), true) : false) || ...);
        if (err) return err;
    }
    DecodeError missing;
    (void)((!missing && !given[I] && std::get<I>(fields).presence == rec::Presence::Required
                ? (missing = missing_field(std::get<I>(fields).name), 0)
                : 0),
           ...);
    return missing;
}

template <Record R, std::size_t... I>
DecodeError decode_array(const json& v, R& out, std::index_sequence<I...>) {
    constexpr auto fields = R::fields();
    constexpr std::size_t n = sizeof...(I);
    const std::size_t size = v.size();
    DecodeError err;
    auto one = [&](std::size_t index, const auto& f) {
        if (err) return;
        if (index < size) {
            err = decode_value(v[index], out.*(f.member));
        } else if (f.presence == rec::Presence::Required || f.presence == rec::Presence::OptionalInPlace) {
            err = invalid_length(index, struct_with(R::kRecord, n));
        }
    };
    (one(I, std::get<I>(fields)), ...);
    if (err) return err;
    if (size > n) return invalid_length(size, "fewer elements in array");
    return std::nullopt;
}

}  // namespace detail

template <Record R>
constexpr bool has_folded_part() {
    return std::apply([](const auto&... f) { return (rec::is_fold<std::decay_t<decltype(f)>>::value || ...); },
                      R::fields());
}

template <Record R>
DecodeError decode_record(const json& v, R& out) {
    static_assert(!has_folded_part<R>(), "a record with a folded part is a result and cannot be decoded");
    constexpr std::size_t n = std::tuple_size_v<decltype(R::fields())>;
    if (v.is_object()) return detail::decode_object(v, out, std::make_index_sequence<n>{});
    if (v.is_array()) return detail::decode_array(v, out, std::make_index_sequence<n>{});
    return detail::invalid_type(v, detail::expected_name<R>());
}

template <class T>
DecodeError decode_value(const json& v, T& out) {
    if constexpr (std::is_same_v<T, json>) {
        out = v;
        return std::nullopt;
    } else if constexpr (rec::is_optional<T>::value) {
        if (v.is_null()) {
            out.reset();
            return std::nullopt;
        }
        typename T::value_type inner{};
        if (auto err = decode_value(v, inner)) return err;
        out = std::move(inner);
        return std::nullopt;
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        if (v.is_number_unsigned()) {
            auto u = v.get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                return detail::invalid_value(v, "i64");
            out = static_cast<std::int64_t>(u);
            return std::nullopt;
        }
        if (v.is_number_integer()) {
            out = v.get<std::int64_t>();
            return std::nullopt;
        }
        return detail::invalid_type(v, "i64");
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!v.is_string()) return detail::invalid_type(v, "a string");
        out = v.get_ref<const std::string&>();
        return std::nullopt;
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!v.is_boolean()) return detail::invalid_type(v, "a boolean");
        out = v.get<bool>();
        return std::nullopt;
    } else if constexpr (detail::is_vector<T>::value) {
        if (!v.is_array()) return detail::invalid_type(v, "a sequence");
        T items;
        items.reserve(v.size());
        for (const auto& e : v) {
            typename T::value_type item{};
            if (auto err = decode_value(e, item)) return err;
            items.push_back(std::move(item));
        }
        out = std::move(items);
        return std::nullopt;
    } else if constexpr (Record<T>) {
        return decode_record(v, out);
    } else {
        static_assert(sizeof(T) == 0, "no decoding for this field type");
    }
}

// ---- encoding ----------------------------------------------------------------

template <class T>
json encode(const T& v);

// Adds the record's keys to the object `out`.
template <Record R>
void encode_into(json& out, const R& r) {
    std::apply(
        [&](const auto&... f) {
            auto one = [&](const auto& field) {
                const auto& value = r.*(field.member);
                using V = std::decay_t<decltype(value)>;
                if constexpr (rec::is_fold<std::decay_t<decltype(field)>>::value) {
                    if constexpr (rec::is_optional<V>::value) {
                        static_assert(Record<typename V::value_type>, "fold() takes a record or an optional record");
                        if (value) encode_into(out, *value);
                    } else {
                        static_assert(Record<V>, "fold() takes a record or an optional record");
                        encode_into(out, value);
                    }
                } else {
                    if constexpr (rec::is_optional<V>::value) {
                        if (field.presence == rec::Presence::OmittedWhenNone && !value) return;
                    }
                    out[field.name] = encode(value);
                }
            };
            (one(f), ...);
        },
        R::fields());
}

template <Record R>
json encode_record(const R& r) {
    json out = json::object();
    encode_into(out, r);
    return out;
}

template <class T>
json encode(const T& v) {
    if constexpr (std::is_same_v<T, json>) {
        return v;
    } else if constexpr (rec::is_optional<T>::value) {
        return v ? encode(*v) : json(nullptr);
    } else if constexpr (std::is_same_v<T, bool>) {
        return json(v);
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        return json(v);
    } else if constexpr (std::is_same_v<T, double>) {
        return std::isfinite(v) ? json(v) : json(nullptr);
    } else if constexpr (std::is_same_v<T, std::string>) {
        return json(v);
    } else if constexpr (detail::is_vector<T>::value) {
        json out = json::array();
        for (const auto& e : v) out.push_back(encode(e));
        return out;
    } else if constexpr (Record<T>) {
        return encode_record(v);
    } else {
        static_assert(sizeof(T) == 0, "no encoding for this type");
    }
}

// Checks that the answer can be written as JSON text (every text valid
// UTF-8); the encoder's own description otherwise.
DecodeError check_encodable(const json& v);

// ---- generic wrappers ----------------------------------------------------------

// {input}: the argument of the create sub-commands.
template <class T>
struct Input {
    T input{};
    static constexpr const char* kRecord = "Input";
    static constexpr auto fields() { return std::tuple{rec::req("input", &Input::input)}; }
};

// {id, input}: the argument of the update sub-commands.
template <class T>
struct IdInput {
    std::int64_t id = 0;
    T input{};
    static constexpr const char* kRecord = "IdInput";
    static constexpr auto fields() { return std::tuple{rec::req("id", &IdInput::id), rec::req("input", &IdInput::input)}; }
};

}  // namespace vt::wire
