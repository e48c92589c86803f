// Fixed sets of words that argument texts are tested against after
// decoding (a scope, a kind, a source): compared byte for byte, case
// included, no trimming.
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace vt::crm {

template <class E, std::size_t N>
using Words = std::array<std::pair<std::string_view, E>, N>;

template <class E, std::size_t N>
constexpr std::optional<E> find_word(const Words<E, N>& words, std::string_view text) {
    for (const auto& [w, e] : words)
        if (w == text) return e;
    return std::nullopt;
}

template <class E, std::size_t N>
constexpr std::string_view word_of(const Words<E, N>& words, E e) {
    for (const auto& [w, v] : words)
        if (v == e) return w;
    return {};
}

}  // namespace vt::crm
