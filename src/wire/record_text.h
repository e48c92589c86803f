// A record's answer written straight as JSON text, without building the
// nlohmann::json value first: byte for byte what encode() followed by the
// value's compact dump writes. An object lists its keys in ascending byte
// order (a folded part's keys among the others), integers are written in
// decimal, other numbers as the dump writes them (null when not finite),
// texts with quotes, backslashes and control characters escaped and every
// other character as it is.
//
// A text that is not valid UTF-8 stops the writing: encoded_text() then
// answers the encoded value, whose check before writing reports that text
// as it reports it for any other answer. A record whose keys (folded parts
// included) repeat a name is encoded as a value too (the value keeps the
// last one written).
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "wire/json_text.h"
#include "wire/record.h"

namespace vt::wire {

// `s` as a JSON string; false, with `out` as it was, when `s` is not valid
// UTF-8.
bool append_json_string(std::string& out, std::string_view s);
void append_json_integer(std::string& out, std::int64_t v);
// null when not finite.
void append_json_number(std::string& out, double v);
// A value kept as nlohmann::json; false when a text in it cannot be written.
bool append_json_value(std::string& out, const json& v);

template <class T>
bool write_text(std::string& out, const T& v);

namespace detail {

// One key of a record's object, its name written with its colon, and the
// writing of its value: Absent (the key is left out), Written or Failed.
enum class KeyText { Absent, Written, Failed };

template <class Root>
struct TextKey {
    std::string name;
    std::string head;  // "name":
    std::function<KeyText(const Root&, std::string&)> write;
};

template <class Root>
struct TextKeys {
    std::vector<TextKey<Root>> keys;  // in the object's order
    bool unique = true;               // no name twice
};

// Adds the keys of the record R, reached from the root through `get` (null
// when a folded optional part is none).
template <class Root, Record R>
void collect_text_keys(std::vector<TextKey<Root>>& out, std::function<const R*(const Root&)> get) {
    std::apply(
        [&](const auto&... f) {
            auto one = [&](const auto& field) {
                const auto member = field.member;
                using V = std::remove_cvref_t<decltype(std::declval<const R&>().*member)>;
                if constexpr (rec::is_fold<std::decay_t<decltype(field)>>::value) {
                    if constexpr (rec::is_optional<V>::value) {
                        using P = typename V::value_type;
                        collect_text_keys<Root, P>(out, [get, member](const Root& r) -> const P* {
                            const R* p = get(r);
                            return p && (p->*member) ? &*(p->*member) : nullptr;
                        });
                    } else {
                        collect_text_keys<Root, V>(out, [get, member](const Root& r) -> const V* {
                            const R* p = get(r);
                            return p ? &(p->*member) : nullptr;
                        });
                    }
                } else {
                    const bool omitted = field.presence == rec::Presence::OmittedWhenNone;
                    TextKey<Root> key{field.name, {}, nullptr};
                    key.write = [get, member, omitted](const Root& r, std::string& text) {
                        const R* p = get(r);
                        if (!p) return KeyText::Absent;
                        const V& value = p->*member;
                        if constexpr (rec::is_optional<V>::value)
                            if (omitted && !value) return KeyText::Absent;
                        return write_text(text, value) ? KeyText::Written : KeyText::Failed;
                    };
                    out.push_back(std::move(key));
                }
            };
            (one(f), ...);
        },
        R::fields());
}

template <Record R>
TextKeys<R> text_keys_of() {
    TextKeys<R> out;
    collect_text_keys<R, R>(out.keys, [](const R& r) { return &r; });
    std::stable_sort(out.keys.begin(), out.keys.end(),
                     [](const auto& a, const auto& b) { return std::string_view(a.name) < std::string_view(b.name); });
    for (std::size_t i = 0; i < out.keys.size(); ++i) {
        if (i > 0 && out.keys[i].name == out.keys[i - 1].name) out.unique = false;
        out.keys[i].head.clear();
        (void)append_json_string(out.keys[i].head, out.keys[i].name);
        out.keys[i].head.push_back(':');
    }
    return out;
}

template <Record R>
const TextKeys<R>& text_keys() {
    static const TextKeys<R> keys = text_keys_of<R>();
    return keys;
}

}  // namespace detail

// Appends the text of `v` as encode(v).dump() writes it; false when it
// cannot be written here (see above), `out` then holding a partial text.
template <class T>
bool write_text(std::string& out, const T& v) {
    if constexpr (std::is_same_v<T, json>) {
        return append_json_value(out, v);
    } else if constexpr (std::is_pointer_v<T>) {
        return write_text(out, *v);  // a list of items kept elsewhere, never null
    } else if constexpr (rec::is_optional<T>::value) {
        if (v) return write_text(out, *v);
        out += "null";
        return true;
    } else if constexpr (std::is_same_v<T, bool>) {
        out += v ? "true" : "false";
        return true;
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        append_json_integer(out, v);
        return true;
    } else if constexpr (std::is_same_v<T, double>) {
        append_json_number(out, v);
        return true;
    } else if constexpr (std::is_same_v<T, std::string>) {
        return append_json_string(out, v);
    } else if constexpr (detail::is_vector<T>::value) {
        out.push_back('[');
        bool first = true;
        for (const auto& e : v) {
            if (!first) out.push_back(',');
            first = false;
            if (!write_text(out, e)) return false;
        }
        out.push_back(']');
        return true;
    } else if constexpr (Record<T>) {
        const auto& keys = detail::text_keys<T>();
        if (!keys.unique) return false;
        out.push_back('{');
        bool first = true;
        for (const auto& key : keys.keys) {
            const std::size_t start = out.size();
            if (!first) out.push_back(',');
            out += key.head;
            switch (key.write(v, out)) {
                case detail::KeyText::Absent: out.resize(start); break;
                case detail::KeyText::Written: first = false; break;
                case detail::KeyText::Failed: return false;
            }
        }
        out.push_back('}');
        return true;
    } else {
        static_assert(sizeof(T) == 0, "no text for this type");
    }
}

// The answer of `v`: its text (json_text.h) when it can be written here,
// else the encoded value; `size` is the room asked for the text at first.
template <class T>
json encoded_text(const T& v, std::size_t size = 0) {
    std::string text;
    text.reserve(size);
    if (write_text(text, v)) return json_text(std::move(text));
    return encode(v);
}

// The same for a list given as pointers to its items (never null).
template <class T>
json encoded_text(const std::vector<const T*>& items, std::size_t size = 0) {
    std::string text;
    text.reserve(size);
    if (write_text(text, items)) return json_text(std::move(text));
    json out = json::array();
    for (const T* item : items) out.push_back(encode(*item));
    return out;
}

}  // namespace vt::wire
