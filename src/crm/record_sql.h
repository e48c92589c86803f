// A record's columns, derived from its field table: a field's column is its
// JSON name in snake case ("postalCode" is postal_code), in the order of the
// table. From that one table come the column list of a SELECT, the
// assignments of an UPDATE, the values of an INSERT, the binding of a
// record's values and the reader of a row, so a field is written once.
//
//   constexpr auto kSelectMember = sql::text("SELECT ", sql::columns<Member>, " FROM members WHERE id = ?1");
//   constexpr auto kUpdate = sql::text("UPDATE members SET ", sql::assignments<MemberData>, " WHERE id = ",
//                                      sql::param<sql::count<MemberData> + 1>);
//   Member m = read_record<Member>(row);        // columns<Member> from column 0
//   bind_record(st, 1, data);                // data's fields to ?1..?n
//
// Columns by field type: std::int64_t and bool (0 or 1) are integers;
// std::string a text (NULL reads as ""); std::optional of either NULL for
// none; nlohmann::json a JSON text (one that is not JSON reads as an empty
// object); std::vector<std::string> its texts joined by "," (none stored as
// NULL; read back as split_comma_list cuts it: empty pieces left out, so
// NULL and "" read as none).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "crm/record_engine.h"
#include "store/sql.h"

namespace vt::crm {

namespace sql {

// A statement text built at compile time; it ends with a NUL.
template <std::size_t N>
struct Text {
    char chars[N]{};
    constexpr std::size_t size() const { return N - 1; }
    constexpr const char* c_str() const { return chars; }
    constexpr operator std::string_view() const { return {chars, N - 1}; }
};

namespace detail {

template <class T>
struct text_size;
template <std::size_t N>
struct text_size<char[N]> {
    static constexpr std::size_t value = N - 1;
};
template <std::size_t N>
struct text_size<Text<N>> {
    static constexpr std::size_t value = N - 1;
};

template <std::size_t N>
constexpr std::string_view view(const char (&s)[N]) {
    return {s, N - 1};
}
template <std::size_t N>
constexpr std::string_view view(const Text<N>& t) {
    return t;
}

// Writes into `out` (when given) and counts.
struct Writer {
    char* out = nullptr;
    std::size_t at = 0;
    constexpr void put(char c) {
        if (out) out[at] = c;
        ++at;
    }
    constexpr void put(std::string_view s) {
        for (char c : s) put(c);
    }
    constexpr void put_number(std::size_t n) {
        if (n >= 10) put_number(n / 10);
        put(static_cast<char>('0' + n % 10));
    }
    constexpr void put_column(const char* json_name) {
        for (const char* p = json_name; *p; ++p) {
            if (*p >= 'A' && *p <= 'Z') {
                put('_');
                put(static_cast<char>(*p - 'A' + 'a'));
            } else {
                put(*p);
            }
        }
    }
};

template <Record R>
constexpr void write_columns(Writer& w, bool with_params, std::size_t first_param) {
    std::size_t i = 0;
    std::apply(
        [&](const auto&... f) {
            auto one = [&](const auto& field) {
                static_assert(!rec::is_fold<std::decay_t<decltype(field)>>::value, "a folded part has no columns");
                if (i) w.put(", ");
                w.put_column(field.name);
                if (with_params) {
                    w.put(" = ?");
                    w.put_number(first_param + i);
                }
                ++i;
            };
            (one(f), ...);
        },
        R::fields());
}

constexpr void write_params(Writer& w, std::size_t first, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (i) w.put(", ");
        w.put('?');
        w.put_number(first + i);
    }
}

// The text that `write(w)` writes, sized to fit.
template <class Write>
constexpr auto build(Write write) {
    constexpr std::size_t n = [] {
        Writer w;
        Write{}(w);
        return w.at;
    }();
    Text<n + 1> out;
    Writer w{out.chars};
    write(w);
    return out;
}

}  // namespace detail

// How many fields (and so columns) the record has.
template <Record R>
inline constexpr int count = static_cast<int>(std::tuple_size_v<decltype(R::fields())>);

// "first_name, last_name, ...".
template <Record R>
inline constexpr auto columns = detail::build([](detail::Writer& w) { detail::write_columns<R>(w, false, 0); });

// "first_name = ?1, last_name = ?2, ..." from ?First on.
template <Record R, std::size_t First = 1>
inline constexpr auto assignments = detail::build([](detail::Writer& w) { detail::write_columns<R>(w, true, First); });

// "?First, ?First+1, ..." for Count values.
template <std::size_t First, std::size_t Count>
inline constexpr auto params = detail::build([](detail::Writer& w) { detail::write_params(w, First, Count); });

// "?N".
template <std::size_t N>
inline constexpr auto param = params<N, 1>;

// The pieces (literals and built texts) one after the other.
template <class... P>
constexpr auto text(const P&... parts) {
    Text<(detail::text_size<P>::value + ... + 0) + 1> out;
    detail::Writer w{out.chars};
    (w.put(detail::view(parts)), ...);
    return out;
}

}  // namespace sql

namespace detail {

template <class T>
T read_column(const store::SqlRow& row, int col) {
    if constexpr (std::is_same_v<T, std::int64_t>) {
        return row.column_int(col);
    } else if constexpr (std::is_same_v<T, bool>) {
        return row.column_int(col) != 0;
    } else if constexpr (std::is_same_v<T, std::string>) {
        return row.column_text(col);
    } else if constexpr (std::is_same_v<T, json>) {
        json v = json::parse(row.column_view(col), nullptr, false);
        return v.is_discarded() ? json::object() : v;
    } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
        std::vector<std::string> out;
        std::string_view rest = row.column_view(col);
        while (!rest.empty()) {
            const std::size_t comma = rest.find(',');
            if (comma != 0) out.emplace_back(rest.substr(0, comma));
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        }
        return out;
    } else if constexpr (rec::is_optional<T>::value) {
        if (row.column_is_null(col)) return std::nullopt;
        return read_column<typename T::value_type>(row, col);
    } else {
        static_assert(sizeof(T) == 0, "no column for this field type");
    }
}

// A field's value as it is bound.
template <class T>
decltype(auto) column_value(const T& v) {
    if constexpr (std::is_same_v<T, json>) {
        return v.dump(-1, ' ', false, json::error_handler_t::replace);
    } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
        if (v.empty()) return std::optional<std::string>();
        std::string out;
        for (const auto& s : v) {
            if (!out.empty()) out.push_back(',');
            out += s;
        }
        return std::optional<std::string>(std::move(out));
    } else {
        return (v);
    }
}

}  // namespace detail

// Reads the record's fields from the row's columns `first`, `first` + 1, ...
// into `out`; `out` may be a record that R is a part of.
template <Record R>
void read_into(const store::SqlRow& row, R& out, int first = 0) {
    int col = first;
    std::apply(
        [&](const auto&... f) {
            ((out.*(f.member) = detail::read_column<std::decay_t<decltype(out.*(f.member))>>(row, col++)), ...);
        },
        R::fields());
}

// The record from the row's first columns.
template <Record R>
R read_record(const store::SqlRow& row) {
    R out{};
    read_into(row, out);
    return out;
}

// Binds the record's fields to ?first, ?first + 1, ...
template <Record R, class Statement>
Statement& bind_record(Statement& st, int first, const R& r) {
    int pos = first;
    std::apply([&](const auto&... f) { (st.bind(pos++, detail::column_value(r.*(f.member))), ...); }, R::fields());
    return st;
}

}  // namespace vt::crm
