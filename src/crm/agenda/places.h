// The places of a lesson, as a series, a lesson or a course type gives
// them: 1..999.
#pragma once

#include <cstdint>

namespace vt::crm {

inline constexpr std::int64_t kMaxPlaces = 999;
inline constexpr const char* kPlacesRange = "posti fuori dai limiti (1-999)";
// The same bound named as a course type's capacity.
inline constexpr const char* kCapacityRange = "capienza fuori dai limiti (1-999)";

inline constexpr bool places_in_range(std::int64_t n) { return n >= 1 && n <= kMaxPlaces; }

}  // namespace vt::crm
