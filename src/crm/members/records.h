// The records of the member register and of medical certificates: what the
// desk sends (member data, athlete link, search, certificate) and what the
// CRM answers (Member, MemberSummary, Certificate).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "crm/parts.h"
#include "crm/record_engine.h"

namespace vt::crm {

// ---- arguments ---------------------------------------------------------------

// The data of a member as the desk writes it and the register keeps it;
// every field has a default, so {} and [] decode (the member rules then
// refuse the empty names).
struct MemberData {
    std::string first_name;
    std::string last_name;
    std::optional<std::string> birth_date;
    std::optional<std::string> tax_code;
    std::optional<std::string> sex;
    std::optional<std::string> email;
    std::optional<std::string> phone;
    std::optional<std::string> street;
    std::optional<std::string> postal_code;
    std::optional<std::string> city;
    std::optional<std::string> province;
    std::string notes;

    static constexpr const char* kRecord = "MemberData";
    static constexpr auto fields() {
        using namespace rec;
        using M = MemberData;
        return std::tuple{def("firstName", &M::first_name), def("lastName", &M::last_name),
                          opt("birthDate", &M::birth_date),   opt("taxCode", &M::tax_code),
                          opt("sex", &M::sex),                opt("email", &M::email),
                          opt("phone", &M::phone),            opt("street", &M::street),
                          opt("postalCode", &M::postal_code), opt("city", &M::city),
                          opt("province", &M::province),      def("notes", &M::notes)};
    }
    bool operator==(const MemberData&) const = default;
};

// crm_member_create and crm_member_update: the data, then the athlete's key
// (read only when creating).
struct MemberInput : MemberData {
    std::optional<std::string> athlete_key;

    static constexpr const char* kRecord = "MemberInput";
    static constexpr auto fields() {
        return std::tuple_cat(MemberData::fields(), std::tuple{rec::opt("athleteKey", &MemberInput::athlete_key)});
    }
};

// crm_member_link_athlete: none (or a blank key) unlinks; the key keeps its
// place in the array form.
struct Link {
    std::int64_t id = 0;
    std::optional<std::string> athlete_key;
    static constexpr const char* kRecord = "Link";
    static constexpr auto fields() {
        return std::tuple{rec::req("id", &Link::id), rec::opt_in_place("athleteKey", &Link::athlete_key)};
    }
};

// crm_member_find_by_athlete: the key as sent, not trimmed.
struct AthleteKey {
    std::string athlete_key;
    static constexpr const char* kRecord = "AthleteKey";
    static constexpr auto fields() { return std::tuple{rec::req("athleteKey", &AthleteKey::athlete_key)}; }
};

// crm_member_search.
struct Search {
    std::string text;
    bool include_archived = false;
    std::string today;
    static constexpr const char* kRecord = "Search";
    static constexpr auto fields() {
        return std::tuple{rec::def("text", &Search::text), rec::def("includeArchived", &Search::include_archived),
                          rec::req("today", &Search::today)};
    }
};

// One medical certificate: kind "non_agonistico" or "agonistico", expiry date.
struct CertificateInput {
    std::string kind;
    std::string expires_on;
    static constexpr const char* kRecord = "CertificateInput";
    static constexpr auto fields() {
        return std::tuple{rec::req("kind", &CertificateInput::kind), rec::req("expiresOn", &CertificateInput::expires_on)};
    }
};

// crm_certificate_add.
struct CertArg {
    std::int64_t member_id = 0;
    CertificateInput input;
    static constexpr const char* kRecord = "CertArg";
    static constexpr auto fields() {
        return std::tuple{rec::req("memberId", &CertArg::member_id), rec::req("input", &CertArg::input)};
    }
};

// ---- results -------------------------------------------------------------------

// A member: its id, its data, the athlete it is linked to and its stamps.
struct Member : MemberData, Stamps {
    std::int64_t id = 0;
    std::optional<std::string> athlete_key;

    static constexpr const char* kRecord = "Member";
    static constexpr auto fields() {
        return std::tuple_cat(std::tuple{rec::req("id", &Member::id)}, MemberData::fields(),
                              std::tuple{rec::opt("athleteKey", &Member::athlete_key)}, Stamps::fields());
    }
    bool operator==(const Member&) const = default;
};

// The short form of a member in the lists of other areas.
struct MemberSummary {
    std::int64_t id = 0;
    std::string first_name;
    std::string last_name;
    std::optional<std::string> phone;

    static constexpr const char* kRecord = "MemberSummary";
    static constexpr auto fields() {
        using namespace rec;
        return std::tuple{req("id", &MemberSummary::id), req("firstName", &MemberSummary::first_name),
                          req("lastName", &MemberSummary::last_name), opt("phone", &MemberSummary::phone)};
    }
    bool operator==(const MemberSummary&) const = default;
};

struct Certificate {
    std::int64_t id = 0;
    std::int64_t member_id = 0;
    std::string kind;
    std::string expires_on;
    std::string created_at;

    static constexpr const char* kRecord = "Certificate";
    static constexpr auto fields() {
        using namespace rec;
        return std::tuple{req("id", &Certificate::id), req("memberId", &Certificate::member_id),
                          req("kind", &Certificate::kind), req("expiresOn", &Certificate::expires_on),
                          req("createdAt", &Certificate::created_at)};
    }
    bool operator==(const Certificate&) const = default;
};

}  // namespace vt::crm
