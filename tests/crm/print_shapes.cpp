// vt_crm_shapes: prints the shape of every CRM record, as a JSON object from
// the record's name to its fields in table order, each with its JSON name,
// its JSON type and its presence class, and nothing else. The types are
// "integer", "number", "string", "boolean", "any" (any JSON value), a record's
// name, "T[]" for an array and "T | null" for an optional value; a folded
// part's fields stand at its place, marked "withOptionalPart" when the part
// may be none (its keys are then all left out). Records nested in the listed ones are
// printed too. The front-end's tests compare its record types with this.
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "crm/agenda/records.h"
#include "crm/args.h"
#include "crm/checkin/records.h"
#include "crm/classes/records.h"
#include "crm/devices/records.h"
#include "crm/insights/records.h"
#include "crm/members/records.h"
#include "crm/parts.h"
#include "crm/plans/records.h"
#include "crm/settings/settings.h"
#include "crm/subscriptions/member_rows.h"
#include "crm/subscriptions/records.h"
#include "crm/visits/records.h"

namespace {

using nlohmann::json;
using namespace vt::crm;

json shapes = json::object();

template <Record R>
void print_record();

template <class T>
std::string type_of() {
    if constexpr (std::is_same_v<T, std::int64_t>) return "integer";
    else if constexpr (std::is_same_v<T, double>) return "number";
    else if constexpr (std::is_same_v<T, std::string>) return "string";
    else if constexpr (std::is_same_v<T, bool>) return "boolean";
    else if constexpr (std::is_same_v<T, json>) return "any";
    else if constexpr (rec::is_optional<T>::value) return type_of<typename T::value_type>() + " | null";
    else if constexpr (detail::is_vector<T>::value) {
        const std::string inner = type_of<typename T::value_type>();
        return inner.find(' ') == std::string::npos ? inner + "[]" : "(" + inner + ")[]";
    } else if constexpr (Record<T>) {
        print_record<T>();
        return T::kRecord;
    } else {
        static_assert(!sizeof(T), "a field type without a JSON type");
    }
}

const char* presence_of(rec::Presence p) {
    switch (p) {
        case rec::Presence::Required: return "required";
        case rec::Presence::Optional: return "optional";
        case rec::Presence::OptionalInPlace: return "optional-in-place";
        case rec::Presence::Defaulted: return "defaulted";
        case rec::Presence::OmittedWhenNone: return "omitted-when-none";
    }
    return "?";
}

template <class T>
struct folded_record {
    using type = T;
};
template <class T>
struct folded_record<std::optional<T>> {
    using type = T;
};

template <class R, class T>
void add_field(json& out, const rec::Field<R, T>& f);
template <class R, class T>
void add_field(json& out, const rec::Fold<R, T>&);

template <Record R>
void add_fields(json& out) {
    std::apply([&](const auto&... f) { (add_field(out, f), ...); }, R::fields());
}

template <class R, class T>
void add_field(json& out, const rec::Field<R, T>& f) {
    out.push_back({{"name", f.name}, {"type", type_of<T>()}, {"presence", presence_of(f.presence)}});
}
template <class R, class T>
void add_field(json& out, const rec::Fold<R, T>&) {
    json part = json::array();
    add_fields<typename folded_record<T>::type>(part);
    for (auto& f : part) {
        // A part that may be none takes all its keys with it.
        if (rec::is_optional<T>::value) f["withOptionalPart"] = true;
        out.push_back(std::move(f));
    }
}

template <Record R>
void print_record() {
    if (shapes.contains(R::kRecord)) return;
    shapes[R::kRecord] = json::array();  // marks it while its fields are visited
    json fields = json::array();
    add_fields<R>(fields);
    shapes[R::kRecord] = std::move(fields);
}

template <Record... R>
void print_records() {
    (print_record<R>(), ...);
}

}  // namespace

int main() {
    print_records<
        // members, certificates and their lists
        MemberData, MemberInput, Link, AthleteKey, Search, CertificateInput, CertArg, Member, MemberSummary, Certificate,
        MemberRow, MemberOverview, ExpiringSubscription, ExpiringSubscriptions, ExpiringCertificate, ExpiringCertificates,
        // plans, settings and subscriptions
        PlanInput, Plan, CrmSettings, SettingsArg, SellInput, Sell, Renew, Suspend, Resume, Cancel, Window, Suspension,
        EntriesUsage, SubscriptionData, SubscriptionView,
        // the agenda
        SeriesInput, SeriesUpdate, SeriesDelete, SetDone, MemberToday, RangeArg, Series, LessonSlot, AgendaItem, ClashItem,
        Clash,
        // classes and bookings
        RoomData, InstructorData, CourseData, RoomInput, InstructorInput, CourseInput, LessonArg, BookingArg, CopyArg, NoShow,
        ConflictsArg, ImpactArg, Room, Instructor, Course, CourseSchedule, CourseListItem, Booking, MemberBooking,
        MemberBookings, LessonOccurrence, LessonBrief, BookingIssue, CopyResult, ImpactResult,
        // insights
        MonthlyReport, ActivitySignal, AtRiskMember,
        // visits, check-in credentials and devices
        VisitArg, DateArg, VisitsOfArg, MemberId, MemberPin, Visit, VisitWithMember, DayVisits, VisitRegistration,
        CheckinCodes, Device,
        // shared parts and arguments
        Stamps, Id, IdToday, IdMaybeToday, ListArg, TodayOnly, MonthRange, Import>();
    const std::string text = shapes.dump(1) + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
