// The records of visits: a visit to register, a day, a member's visits
// (arguments); visits, a day's visits, a registration (results).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "crm/members/members.h"
#include "crm/record_engine.h"
#include "crm/words.h"

namespace vt::crm {

// ---- allowed words -------------------------------------------------------------

// How the member was identified at the entrance.
enum class VisitSource { Reception, Qr, Pin };
inline constexpr Words<VisitSource, 3> kVisitSources{
    {{"reception", VisitSource::Reception}, {"qr", VisitSource::Qr}, {"pin", VisitSource::Pin}}};

// How many visits crm_member_visits answers when no limit is given.
inline constexpr std::int64_t kDefaultVisitLimit = 20;

// ---- arguments -------------------------------------------------------------------

// crm_visit_register: exactly one of memberId, code and pin (the dispatch
// checks it); all three keep their place in the array form.
struct VisitArg {
    std::optional<std::int64_t> member_id;
    std::optional<std::string> code;
    std::optional<std::string> pin;
    std::string source;
    std::string at;

    static constexpr const char* kRecord = "VisitArg";
    static constexpr auto fields() {
        using namespace rec;
        return std::tuple{opt_in_place("memberId", &VisitArg::member_id), opt_in_place("code", &VisitArg::code),
                          opt_in_place("pin", &VisitArg::pin), req("source", &VisitArg::source),
                          req("at", &VisitArg::at)};
    }
};

// crm_visits_day: the day, parsed by the dispatch (label "date").
struct DateArg {
    std::string date;

    static constexpr const char* kRecord = "DateArg";
    static constexpr auto fields() { return std::tuple{rec::req("date", &DateArg::date)}; }
};

// crm_member_visits: none for `limit` reaches the handler as 20.
struct VisitsOfArg {
    std::int64_t member_id = 0;
    std::optional<std::int64_t> limit;

    static constexpr const char* kRecord = "VisitsOfArg";
    static constexpr auto fields() {
        using namespace rec;
        return std::tuple{req("memberId", &VisitsOfArg::member_id), opt_in_place("limit", &VisitsOfArg::limit)};
    }
};

// ---- results ------------------------------------------------------------------------

struct Visit {
    std::int64_t id = 0;
    std::int64_t member_id = 0;
    std::string at;
    std::string direction;
    std::string source;
    std::optional<std::int64_t> device_id;
    std::vector<std::string> warnings;

    static constexpr const char* kRecord = "Visit";
    static constexpr auto fields() {
        using namespace rec;
        return std::tuple{req("id", &Visit::id),         req("memberId", &Visit::member_id), req("at", &Visit::at),
                          req("direction", &Visit::direction), req("source", &Visit::source),
                          opt("deviceId", &Visit::device_id), req("warnings", &Visit::warnings)};
    }
};

struct VisitWithMember {
    Visit visit;
    std::string member_name;
    std::optional<std::string> phone;

    static constexpr const char* kRecord = "VisitWithMember";
    static constexpr auto fields() {
        using namespace rec;
        return std::tuple{req("visit", &VisitWithMember::visit), req("memberName", &VisitWithMember::member_name),
                          opt("phone", &VisitWithMember::phone)};
    }
};

struct DayVisits {
    std::vector<VisitWithMember> visits;
    std::vector<VisitWithMember> inside;

    static constexpr const char* kRecord = "DayVisits";
    static constexpr auto fields() {
        using namespace rec;
        return std::tuple{req("visits", &DayVisits::visits), req("inside", &DayVisits::inside)};
    }
};

struct VisitRegistration {
    Visit visit;
    MemberSummary member;
    std::string direction;
    std::vector<std::string> warnings;
    bool duplicate = false;

    static constexpr const char* kRecord = "VisitRegistration";
    static constexpr auto fields() {
        using namespace rec;
        using S = VisitRegistration;
        return std::tuple{req("visit", &S::visit), req("member", &S::member), req("direction", &S::direction),
                          req("warnings", &S::warnings), req("duplicate", &S::duplicate)};
    }
};

}  // namespace vt::crm
