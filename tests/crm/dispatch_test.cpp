// The dispatch table: every row's decoder, dates and day of reference, the
// answer of rows not bound yet, the list of those rows, the dispatcher's own
// invokers, and routing of all 72 names to recording fakes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <tuple>

#include "crm/args.h"
#include "crm/classes/records.h"
#include "crm/dispatch/entry.h"
#include "crm/dispatch/table.h"
#include "crm/members/records.h"
#include "crm/plans/records.h"
#include "crm/settings/settings.h"
#include "crm/subscriptions/records.h"
#include "crm/time.h"
#include "crm/visits/records.h"

namespace vt {
// Failures print the two texts.
static void PrintTo(const AppError& e, std::ostream* os) { *os << "{" << e.code << ", " << e.message << "}"; }
}  // namespace vt

namespace vt::test::crm {
namespace {

using namespace vt::crm;
using T = vt::crm::Today;

constexpr const char* kNow = "2026-12-14T16:29:37Z";
constexpr const char* kDay = "2026-03-04";

std::int64_t day(const char* text) { return *parse_date_text(text); }

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

AppError not_available(std::string_view name) {
    return AppError{"crm/unknown-command", "operazione non ancora disponibile: " + std::string(name)};
}

AppError bad_args(const std::string& description) {
    return AppError{"crm/invalid-input", "argomenti non validi: " + description};
}

AppError bad_date(const std::string& label, const std::string& text) {
    return AppError{"crm/invalid-date", "data non valida in " + label + ": \u00AB" + text + "\u00BB"};
}

// ---- the catalogue of the 72 rows -----------------------------------------------

struct NoArgs {};  // a row that ignores args

template <Today D, class Arg>
struct Spec {
    const char* name;
    bool now;  // the handler stamps or judges with the command's time
    std::vector<DateField<Arg>> dates;
};

template <Today D, class Arg>
Spec<D, Arg> row(const char* name, bool now, std::vector<DateField<Arg>> dates = {}) {
    return {name, now, std::move(dates)};
}

Spec<T::None, NoArgs> ignoring(const char* name) { return {name, false, {}}; }

template <class S>
struct SpecOf;
template <Today D, class A>
struct SpecOf<Spec<D, A>> {
    static constexpr Today today = D;
    using Arg = A;
};
template <class S>
using ArgOf = typename SpecOf<std::decay_t<S>>::Arg;
template <class S>
constexpr Today today_of = SpecOf<std::decay_t<S>>::today;

constexpr bool kNowYes = true;
constexpr bool kNowNo = false;

std::vector<DateField<RangeArg>> range_dates() { return {{&RangeArg::from, "from"}, {&RangeArg::to, "to"}}; }

auto catalogue() {
    return std::tuple{
        // writes
        row<T::None, Input<MemberInput>>("crm_member_create", kNowYes),
        row<T::None, IdInput<MemberInput>>("crm_member_update", kNowNo),
        row<T::OptionalAfter, IdMaybeToday>("crm_member_archive", kNowYes),
        row<T::None, MemberId>("crm_member_checkin_codes", kNowNo),
        row<T::None, MemberPin>("crm_member_set_pin", kNowNo),
        row<T::None, MemberId>("crm_member_regenerate_code", kNowNo),
        row<T::None, Id>("crm_member_restore", kNowNo),
        row<T::None, Link>("crm_member_link_athlete", kNowNo),
        row<T::None, CertArg>("crm_certificate_add", kNowYes),
        row<T::None, Input<PlanInput>>("crm_plan_create", kNowNo),
        row<T::None, IdInput<PlanInput>>("crm_plan_update", kNowNo),
        row<T::Optional, SettingsArg>("crm_settings_set", kNowNo),
        row<T::Required, Sell>("crm_subscription_sell", kNowYes),
        row<T::Required, Renew>("crm_subscription_renew", kNowYes),
        row<T::Required, Suspend>("crm_subscription_suspend", kNowNo),
        row<T::Required, Resume>("crm_subscription_resume", kNowNo),
        row<T::Required, Cancel>("crm_subscription_cancel", kNowNo),
        row<T::None, Input<SeriesInput>>("crm_series_create", kNowYes),
        row<T::Optional, SeriesUpdate>("crm_series_update", kNowYes),
        row<T::Optional, SeriesDelete>("crm_series_delete", kNowYes),
        row<T::None, SetDone>("crm_occurrence_set_done", kNowYes),
        row<T::None, Input<RoomInput>>("crm_room_create", kNowYes),
        row<T::None, IdInput<RoomInput>>("crm_room_update", kNowYes),
        row<T::None, Input<InstructorInput>>("crm_instructor_create", kNowYes),
        row<T::None, IdInput<InstructorInput>>("crm_instructor_update", kNowYes),
        row<T::None, Input<CourseInput>>("crm_course_create", kNowYes),
        row<T::None, IdInput<CourseInput>>("crm_course_update", kNowYes),
        row<T::Required, BookingArg>("crm_booking_create", kNowYes),
        row<T::Required, IdToday>("crm_booking_cancel", kNowYes),
        row<T::Required, NoShow>("crm_booking_set_no_show", kNowNo),
        row<T::None, Id>("crm_booking_set_notified", kNowYes),
        row<T::Optional, IdMaybeToday>("crm_member_delete", kNowYes),
        row<T::None, Id>("crm_certificate_delete", kNowNo),
        row<T::None, Id>("crm_subscription_delete", kNowNo),
        row<T::None, Id>("crm_plan_delete", kNowNo),
        row<T::None, Id>("crm_room_delete", kNowNo),
        row<T::None, Id>("crm_instructor_delete", kNowNo),
        row<T::None, Id>("crm_course_delete", kNowNo),
        row<T::Optional, IdMaybeToday>("crm_booking_delete", kNowYes),
        row<T::Required, CopyArg>("crm_booking_copy", kNowYes),
        row<T::None, Import>("crm_import", kNowNo),
        row<T::None, VisitArg>("crm_visit_register", kNowYes),
        row<T::None, Id>("crm_visit_delete", kNowNo),
        row<T::None, Id>("crm_device_revoke", kNowYes),
        // reads
        row<T::Required, MonthRange>("crm_report_monthly", kNowNo),
        row<T::Required, TodayOnly>("crm_report_at_risk", kNowNo),
        row<T::None, Id>("crm_member_get", kNowNo),
        row<T::Required, Search>("crm_member_search", kNowNo),
        row<T::None, AthleteKey>("crm_member_find_by_athlete", kNowNo),
        row<T::Required, IdToday>("crm_member_overview", kNowNo),
        row<T::Required, Window>("crm_certificates_expiring", kNowNo),
        ignoring("crm_plan_list"),
        ignoring("crm_settings_get"),
        row<T::Required, Window>("crm_subscriptions_expiring", kNowNo),
        row<T::Required, RangeArg>("crm_agenda_range", kNowNo, range_dates()),
        row<T::Required, MemberToday>("crm_member_appointments", kNowNo),
        row<T::None, Id>("crm_series_get", kNowNo),
        row<T::None, ListArg>("crm_room_list", kNowNo),
        row<T::None, ListArg>("crm_instructor_list", kNowNo),
        row<T::Optional, ListArg>("crm_course_list", kNowNo),
        row<T::Required, LessonArg>("crm_lesson_get", kNowNo),
        row<T::Required, ConflictsArg>("crm_lesson_conflicts", kNowNo),
        row<T::Required, ImpactArg>("crm_series_impact", kNowYes),
        row<T::Required, BookingArg>("crm_booking_check", kNowNo),
        row<T::Required, MemberToday>("crm_member_bookings", kNowNo),
        row<T::Required, TodayOnly>("crm_bookings_to_notify", kNowNo),
        row<T::Required, RangeArg>("crm_agenda_conflicts", kNowNo, range_dates()),
        ignoring("crm_export"),
        row<T::None, DateArg>("crm_visits_day", kNowNo, {{&DateArg::date, "date"}}),
        row<T::None, VisitsOfArg>("crm_member_visits", kNowNo),
        row<T::None, MemberId>("crm_member_checkin_get", kNowNo),
        ignoring("crm_devices_list"),
    };
}

using Catalogue = decltype(catalogue());
constexpr std::size_t kRows = std::tuple_size_v<Catalogue>;
static_assert(kRows == 72);

template <class F, std::size_t... I>
void for_each_row(const Catalogue& c, F&& f, std::index_sequence<I...>) {
    (f(std::integral_constant<std::size_t, I>{}, std::get<I>(c)), ...);
}
template <class F>
void for_each_row(F&& f) {
    static const Catalogue c = catalogue();
    for_each_row(c, std::forward<F>(f), std::make_index_sequence<kRows>{});
}

// ---- valid arguments of a record: its required fields, defaults left out -------

template <class V>
json sample_value() {
    if constexpr (std::is_same_v<V, std::int64_t>) return 7;
    else if constexpr (std::is_same_v<V, std::string>) return kDay;
    else if constexpr (std::is_same_v<V, bool>) return true;
    else if constexpr (std::is_same_v<V, json>) return "any document";
    else if constexpr (rec::is_optional<V>::value) return sample_value<typename V::value_type>();
    else if constexpr (vt::crm::detail::is_vector<V>::value) return json::array();
    else if constexpr (Record<V>) {
        json out = json::object();
        std::apply(
            [&](const auto&... f) {
                auto one = [&](const auto& field) {
                    using M = std::decay_t<decltype(std::declval<V&>().*(field.member))>;
                    if (field.presence == rec::Presence::Required) out[field.name] = sample_value<M>();
                };
                (one(f), ...);
            },
            V::fields());
        return out;
    } else {
        static_assert(sizeof(V) == 0, "no sample for this field");
    }
}

template <class Arg>
json sample_args(std::string_view name) {
    if constexpr (std::is_same_v<Arg, NoArgs>) {
        return json::array({1, "whatever"});
    } else {
        json args = sample_value<Arg>();
        if (name == "crm_visit_register") args["memberId"] = 7;  // one identifier
        return args;
    }
}

// ---- recording fakes ------------------------------------------------------------------

struct Call {
    std::size_t slot;
    json arg;
    std::int64_t today;
    std::array<std::int64_t, 2> dates;
    std::string now;
};
std::vector<Call> g_calls;

constexpr std::size_t kRegisterVisit = 1000;
constexpr std::size_t kRegisterByCredential = 1001;
constexpr std::size_t kCancelFuture = 1002;
constexpr std::size_t kDeleteBookings = 1003;
constexpr std::size_t kMemberWarnings = 1004;

void record(std::size_t slot, json arg, const Ctx& ctx) {
    g_calls.push_back({slot, std::move(arg), ctx.today, ctx.dates, std::string(ctx.now)});
}

template <std::size_t I, class Arg>
CmdResult<json> fake(const Ctx& ctx, Arg& arg) {
    record(I, encode(arg), ctx);
    return json(I);
}

template <std::size_t I>
CmdResult<json> fake_ignoring(const Ctx& ctx) {
    record(I, nullptr, ctx);
    return json(I);
}

template <std::size_t I, Today D, class Arg>
void bind_fake(Binder& b, const Spec<D, Arg>& s) {
    if constexpr (std::is_same_v<Arg, NoArgs>) {
        b.bind(s.name, &fake_ignoring<I>);
    } else {
        if (std::string_view(s.name) == "crm_visit_register") return;  // the dispatcher's own
        if (s.dates.empty()) b.bind<D>(s.name, &fake<I, Arg>);
        else if (s.dates.size() == 1) b.bind<D>(s.name, &fake<I, Arg>, {s.dates[0]});
        else b.bind<D>(s.name, &fake<I, Arg>, {s.dates[0], s.dates[1]});
    }
}

void bind_all_fakes(Binder& b) {
    for_each_row([&](auto i, const auto& spec) { bind_fake<decltype(i)::value>(b, spec); });
}

CmdResult<void> g_follow_up_result;

void provide_fake_services(Binder& b) {
    b.provide(&Services::register_visit,
              [](const Ctx& ctx, std::int64_t member, const std::string& source, const std::string& at) -> CmdResult<json> {
                  record(kRegisterVisit, json{{"memberId", member}, {"source", source}, {"at", at}}, ctx);
                  return json("by member");
              },
              "register_visit");
    b.provide(&Services::register_visit_by_credential,
              [](const Ctx& ctx, const Credential& c, const std::string& source, const std::string& at) -> CmdResult<json> {
                  const char* kind = c.kind == Credential::Kind::Code ? "code" : "pin";
                  record(kRegisterByCredential, json{{kind, c.text}, {"source", source}, {"at", at}}, ctx);
                  return json("by credential");
              },
              "register_visit_by_credential");
    b.provide(&Services::cancel_member_future_bookings,
              [](const Ctx& ctx, std::int64_t member) -> CmdResult<void> {
                  record(kCancelFuture, member, ctx);
                  return g_follow_up_result;
              },
              "cancel_member_future_bookings");
    b.provide(&Services::delete_member_bookings,
              [](const Ctx& ctx, std::int64_t member) -> CmdResult<void> {
                  record(kDeleteBookings, member, ctx);
                  return {};
              },
              "delete_member_bookings");
    b.provide(&Services::member_warnings,
              [](sqlite3*, std::int64_t, std::int64_t) -> CmdResult<std::vector<std::string>> {
                  return std::vector<std::string>{};
              },
              "member_warnings");
}

constexpr RegisterFn kFakeAreas[] = {&bind_all_fakes, &provide_fake_services};
constexpr RegisterFn kFakesWithoutServices[] = {&bind_all_fakes};

const DispatchTable& fake_table() {
    static const DispatchTable t{std::span<const RegisterFn>(kFakeAreas)};
    return t;
}

// The dispatch's own declarations and nothing bound.
const DispatchTable& declared_table() {
    static const DispatchTable t{std::span<const RegisterFn>()};
    return t;
}

// `expected` is contained in `got`: every key of an object, recursively.
bool contains(const json& expected, const json& got) {
    if (!expected.is_object()) return expected == got;
    if (!got.is_object()) return false;
    for (auto it = expected.begin(); it != expected.end(); ++it)
        if (!got.contains(it.key()) || !contains(it.value(), got[it.key()])) return false;
    return true;
}

// ---- the catalogue's totals and the table it describes -------------------------------

TEST(CrmDispatchRows, TheCatalogueTotals) {
    int write = 0, read = 0, required = 0, optional = 0, now_writes = 0, now_reads = 0;
    for_each_row([&](auto, const auto& spec) {
        auto access = find_access(spec.name);
        ASSERT_TRUE(access) << spec.name;
        constexpr Today d = today_of<decltype(spec)>;
        (*access == Access::Write ? write : read)++;
        if (d == T::Required) ++required;
        if (d == T::Optional || d == T::OptionalAfter) ++optional;
        if (spec.now) (*access == Access::Write ? now_writes : now_reads)++;
    });
    EXPECT_EQ(write, 44);
    EXPECT_EQ(read, 28);
    EXPECT_EQ(required, 24);
    EXPECT_EQ(optional, 7);
    EXPECT_EQ(now_writes, 23);
    EXPECT_EQ(now_reads, 1);
}

TEST(CrmDispatchRows, DeclarationsAgreeWithTheCatalogue) {
    // Each fake is bound with the catalogue's record, day of reference and
    // dates; a bind that disagrees with the row's declaration is a problem.
    EXPECT_TRUE(fake_table().problems().empty()) << joined({fake_table().problems().begin(), fake_table().problems().end()});
    EXPECT_TRUE(declared_table().problems().empty());
    EXPECT_TRUE(program_table().problems().empty())
        << joined({program_table().problems().begin(), program_table().problems().end()});
    ASSERT_EQ(fake_table().rows().size(), 72u);
    for (const auto& r : declared_table().rows()) EXPECT_TRUE(r.run) << r.name << " has no decoder";
    EXPECT_TRUE(fake_table().unbound().empty()) << joined(fake_table().unbound());
    EXPECT_EQ(declared_table().unbound().size(), 72u);
}

TEST(CrmDispatchRows, BindingAgainstTheDeclarationIsAProblem) {
    static constexpr RegisterFn areas[] = {[](Binder& b) {
        b.bind<T::None>("crm_booking_create", &fake<0, BookingArg>);             // declared Today::Required
        b.bind<T::Required>("crm_lesson_get", &fake<1, BookingArg>);             // declared LessonArg
        b.bind<T::Required>("crm_agenda_range", &fake<2, RangeArg>);             // declared with from/to
        b.bind("crm_devices_list", &fake_ignoring<3>);
        b.bind("crm_devices_list", &fake_ignoring<3>);                           // twice
        b.bind("crm_nope", &fake_ignoring<4>);                                   // no such row
        b.bind<T::Optional>("crm_member_archive", &fake<5, IdMaybeToday>);       // has a follow-up
        b.provide(&Services::member_warnings, Services{}.member_warnings, "w");  // empty slot: fine
    }};
    DispatchTable t{std::span<const RegisterFn>(areas)};
    std::vector<std::string> problems(t.problems().begin(), t.problems().end());
    ASSERT_EQ(problems.size(), 6u) << joined(problems);
    for (const char* name : {"crm_booking_create", "crm_lesson_get", "crm_agenda_range", "crm_devices_list", "crm_nope",
                             "crm_member_archive"})
        EXPECT_TRUE(std::any_of(problems.begin(), problems.end(), [&](const std::string& p) { return p.starts_with(name); }))
            << name;
    // The refused binds left the declared rows as they were.
    auto r = t.run(nullptr, "crm_booking_create", sample_args<BookingArg>(""), kNow);
    EXPECT_EQ(r.error(), not_available("crm_booking_create"));
}

// ---- routing ---------------------------------------------------------------------------

TEST(CrmDispatchRouting, EveryNameReachesItsOwnSlotWithItsRecordAndDays) {
    const std::int64_t given = day(kDay);
    const std::int64_t of_now = day("2026-12-14");
    g_follow_up_result = {};
    for_each_row([&](auto i, const auto& spec) {
        constexpr std::size_t I = decltype(i)::value;
        using Arg = ArgOf<decltype(spec)>;
        constexpr Today d = today_of<decltype(spec)>;
        SCOPED_TRACE(spec.name);
        g_calls.clear();
        const json args = sample_args<Arg>(spec.name);
        auto r = fake_table().run(nullptr, spec.name, args, kNow);
        ASSERT_TRUE(r) << r.error().code << " " << r.error().message;

        std::string_view name = spec.name;
        if (name == "crm_visit_register") {
            EXPECT_EQ(*r, json("by member"));
            ASSERT_EQ(g_calls.size(), 1u);
            EXPECT_EQ(g_calls[0].slot, kRegisterVisit);
            EXPECT_EQ(g_calls[0].arg, (json{{"memberId", 7}, {"source", kDay}, {"at", kDay}}));
            return;
        }
        EXPECT_EQ(*r, (name == "crm_booking_check" ? json{{"reasons", I}} : json(I)));
        ASSERT_GE(g_calls.size(), 1u);
        const Call& c = g_calls[0];
        EXPECT_EQ(c.slot, I);
        EXPECT_EQ(c.now, kNow);
        if (!args.is_array()) {
            EXPECT_TRUE(contains(args, c.arg)) << args.dump() << " vs " << c.arg.dump();
        }
        switch (d) {
            case T::Required: EXPECT_EQ(c.today, given); break;
            case T::Optional: EXPECT_EQ(c.today, of_now); break;  // the samples leave `today` out
            case T::None: EXPECT_EQ(c.today, 0); break;
            case T::OptionalAfter:
                EXPECT_EQ(c.today, 0);  // not resolved before the archive
                ASSERT_EQ(g_calls.size(), 2u);
                EXPECT_EQ(g_calls[1].slot, kCancelFuture);
                EXPECT_EQ(g_calls[1].arg, 7);
                EXPECT_EQ(g_calls[1].today, of_now);
                break;
        }
        if (d != T::OptionalAfter) {
            EXPECT_EQ(g_calls.size(), 1u);
        }
        for (std::size_t k = 0; k < spec.dates.size(); ++k) EXPECT_EQ(c.dates[k], given);
    });
}

TEST(CrmDispatchRouting, RowsOfTwoAreasWaitForEveryPart) {
    DispatchTable t{std::span<const RegisterFn>(kFakesWithoutServices)};
    EXPECT_EQ(t.unbound(), (std::vector<std::string>{"crm_member_archive", "crm_member_delete", "crm_visit_register"}));
    const SubCommand* archive = t.find("crm_member_archive");
    ASSERT_NE(archive, nullptr);
    EXPECT_TRUE(archive->handler);
    EXPECT_EQ(archive->needs, (std::vector<std::string>{"cancel_member_future_bookings"}));
    EXPECT_EQ(t.find("crm_visit_register")->needs,
              (std::vector<std::string>{"register_visit", "register_visit_by_credential", "member_warnings"}));
    g_calls.clear();
    for (const char* name : {"crm_member_archive", "crm_member_delete"}) {
        auto r = t.run(nullptr, name, json{{"id", 3}}, kNow);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), not_available(name));
        // decoding still comes first
        auto bad = t.run(nullptr, name, json{{"id", "3"}}, kNow);
        EXPECT_EQ(bad.error(), bad_args("invalid type: string \"3\", expected i64"));
    }
    EXPECT_TRUE(g_calls.empty());  // no handler ran
}

TEST(CrmDispatchRouting, TheArchiveResolvesItsDayAfterTheArchive) {
    struct Case {
        json args;
        CmdResult<void> follow_up;
        std::vector<std::size_t> slots;  // what ran, in order
        std::optional<AppError> error;
        std::int64_t follow_up_day;
    };
    const std::size_t archive = 2;  // its place in the catalogue
    const Case cases[] = {
        {json{{"id", 4}}, {}, {archive, kCancelFuture}, std::nullopt, day("2026-12-14")},
        {json{{"id", 4}, {"today", nullptr}}, {}, {archive, kCancelFuture}, std::nullopt, day("2026-12-14")},
        {json{{"id", 4}, {"today", "2026-01-31"}}, {}, {archive, kCancelFuture}, std::nullopt, day("2026-01-31")},
        // a bad day is found after the archive ran; the entry rolls it back
        {json{{"id", 4}, {"today", "2026-02-30"}}, {}, {archive}, bad_date("today", "2026-02-30"), 0},
        {json{{"id", 4}}, std::unexpected(AppError{"db/io", "x"}), {archive, kCancelFuture}, AppError{"db/io", "x"},
         day("2026-12-14")},
        {json{{"today", "2026-02-30"}}, {}, {}, bad_args("missing field `id`"), 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.args.dump());
        g_calls.clear();
        g_follow_up_result = k.follow_up;
        auto r = fake_table().run(nullptr, "crm_member_archive", k.args, kNow);
        std::vector<std::size_t> slots;
        for (const auto& c : g_calls) slots.push_back(c.slot);
        EXPECT_EQ(slots, k.slots);
        if (k.error) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error(), *k.error);
        } else {
            ASSERT_TRUE(r);
            EXPECT_EQ(*r, json(archive));
        }
        if (slots.size() == 2) {
            EXPECT_EQ(g_calls[1].today, k.follow_up_day);
        }
    }
    g_follow_up_result = {};
}

TEST(CrmDispatchRouting, VisitRegistrationTakesExactlyOneIdentifier) {
    const AppError one{"crm/invalid-input", "serve uno solo fra memberId, code e pin"};
    const std::string at = "2026-03-04T18:05:09";
    struct Case {
        json args;
        std::optional<std::size_t> slot;
        json seen;
        std::optional<AppError> error;
    };
    const Case cases[] = {
        {json{{"memberId", 12}, {"code", nullptr}, {"source", "reception"}, {"at", at}}, kRegisterVisit,
         json{{"memberId", 12}, {"source", "reception"}, {"at", at}}, std::nullopt},
        {json{{"memberId", 5}, {"pin", nullptr}, {"source", "reception"}, {"at", at}}, kRegisterVisit,
         json{{"memberId", 5}, {"source", "reception"}, {"at", at}}, std::nullopt},
        {json{{"code", "vtz1:ABC"}, {"source", "qr"}, {"at", at}}, kRegisterByCredential,
         json{{"code", "vtz1:ABC"}, {"source", "qr"}, {"at", at}}, std::nullopt},
        {json{{"pin", "012345"}, {"source", "pin"}, {"at", at}}, kRegisterByCredential,
         json{{"pin", "012345"}, {"source", "pin"}, {"at", at}}, std::nullopt},
        {json{{"code", ""}, {"source", "qr"}, {"at", at}}, kRegisterByCredential,
         json{{"code", ""}, {"source", "qr"}, {"at", at}}, std::nullopt},
        {json::array({nullptr, nullptr, "777777", "pin", at}), kRegisterByCredential,
         json{{"pin", "777777"}, {"source", "pin"}, {"at", at}}, std::nullopt},
        {json{{"memberId", 5}, {"pin", "123456"}, {"source", "reception"}, {"at", at}}, std::nullopt, nullptr, one},
        {json{{"memberId", 5}, {"code", "x"}, {"pin", "1"}, {"source", "qr"}, {"at", at}}, std::nullopt, nullptr, one},
        {json{{"source", "reception"}, {"at", at}}, std::nullopt, nullptr, one},
        {json::array({nullptr, nullptr, nullptr, "qr", at}), std::nullopt, nullptr, one},
        {json::array({nullptr, nullptr, "qr", at}), std::nullopt, nullptr,
         bad_args("invalid length 4, expected struct VisitArg with 5 elements")},
        {json{{"memberId", 5}, {"source", "qr"}, {"at", nullptr}}, std::nullopt, nullptr,
         bad_args("invalid type: null, expected a string")},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.args.dump());
        g_calls.clear();
        auto r = fake_table().run(nullptr, "crm_visit_register", k.args, kNow);
        if (k.error) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error(), *k.error);
            EXPECT_TRUE(g_calls.empty());
            // the one-identifier rule holds while the row is not bound too
            auto unbound = declared_table().run(nullptr, "crm_visit_register", k.args, kNow);
            EXPECT_EQ(unbound.error(), *k.error);
            continue;
        }
        ASSERT_TRUE(r) << r.error().message;
        ASSERT_EQ(g_calls.size(), 1u);
        EXPECT_EQ(g_calls[0].slot, *k.slot);
        EXPECT_EQ(g_calls[0].arg, k.seen);
        EXPECT_EQ(g_calls[0].now, kNow);
    }
}

TEST(CrmDispatchRouting, MemberVisitsGetTwentyWhenNoLimitIsGiven) {
    struct Case {
        json args;
        json limit;
    };
    const Case cases[] = {
        {json{{"memberId", 9}}, 20},
        {json{{"memberId", 9}, {"limit", nullptr}}, 20},
        {json{{"memberId", 9}, {"limit", 5}}, 5},
        {json{{"memberId", 9}, {"limit", 0}}, 0},
        {json{{"memberId", 9}, {"limit", -1}}, -1},
        {json::array({9, nullptr}), 20},
    };
    for (const auto& k : cases) {
        g_calls.clear();
        auto r = fake_table().run(nullptr, "crm_member_visits", k.args, kNow);
        ASSERT_TRUE(r) << k.args.dump();
        ASSERT_EQ(g_calls.size(), 1u);
        EXPECT_EQ(g_calls[0].arg, (json{{"memberId", 9}, {"limit", k.limit}})) << k.args.dump();
    }
    auto short_array = fake_table().run(nullptr, "crm_member_visits", json::array({7}), kNow);
    EXPECT_EQ(short_array.error(), bad_args("invalid length 1, expected struct VisitsOfArg with 2 elements"));
}

CmdResult<std::vector<std::string>> no_reasons(const Ctx&, BookingArg&) { return std::vector<std::string>{}; }
CmdResult<std::vector<std::string>> two_reasons(const Ctx&, BookingArg&) {
    return std::vector<std::string>{"subscription", "certificate"};
}

TEST(CrmDispatchRouting, BookingCheckAnswersAnObjectOfReasons) {
    static constexpr RegisterFn none[] = {[](Binder& b) { b.bind<T::Required>("crm_booking_check", &no_reasons); }};
    static constexpr RegisterFn two[] = {[](Binder& b) { b.bind<T::Required>("crm_booking_check", &two_reasons); }};
    const json args = sample_args<BookingArg>("");
    DispatchTable t1{std::span<const RegisterFn>(none)};
    DispatchTable t2{std::span<const RegisterFn>(two)};
    EXPECT_EQ(t1.run(nullptr, "crm_booking_check", args, kNow)->dump(), R"({"reasons":[]})");
    EXPECT_EQ(t2.run(nullptr, "crm_booking_check", args, kNow)->dump(), R"({"reasons":["subscription","certificate"]})");
}

// ---- rows not bound yet ------------------------------------------------------------------

TEST(CrmDispatchUnbound, EveryDeclaredRowDecodesThenAnswersNotAvailable) {
    for_each_row([&](auto, const auto& spec) {
        using Arg = ArgOf<decltype(spec)>;
        auto r = declared_table().run(nullptr, spec.name, sample_args<Arg>(spec.name), kNow);
        ASSERT_FALSE(r) << spec.name;
        EXPECT_EQ(r.error(), not_available(spec.name));
        if constexpr (!std::is_same_v<Arg, NoArgs>) {
            // a string is no record of any row
            auto bad = declared_table().run(nullptr, spec.name, "x", kNow);
            EXPECT_EQ(bad.error(), bad_args(std::string("invalid type: string \"x\", expected struct ") + Arg::kRecord))
                << spec.name;
        }
    });
}

TEST(CrmDispatchUnbound, DecodingThenDatesThenTheMissingHandler) {
    struct Case {
        const char* cmd;
        json args;
        AppError expected;
    };
    const Case cases[] = {
        {"crm_agenda_range", nullptr, bad_args("invalid type: null, expected struct RangeArg")},
        {"crm_agenda_range", json{{"from", "2024-02-30"}, {"to", "x"}, {"today", "y"}}, bad_date("from", "2024-02-30")},
        {"crm_agenda_range", json{{"from", "2024-01-01"}, {"to", "x"}, {"today", "y"}}, bad_date("to", "x")},
        {"crm_agenda_range", json{{"from", "2024-01-01"}, {"to", "2025-02-04"}, {"today", "y"}}, bad_date("today", "y")},
        {"crm_agenda_range", json{{"from", "2024-01-01"}, {"to", "2025-02-04"}, {"today", "2024-02-29"}},
         not_available("crm_agenda_range")},
        {"crm_agenda_conflicts", json::array({"2024-01-01", "2024-13-01", "2024-01-01"}), bad_date("to", "2024-13-01")},
        {"crm_agenda_conflicts", json::array({"2024-01-01", "2024-01-02"}),
         bad_args("invalid length 2, expected struct RangeArg with 3 elements")},
        {"crm_visits_day", json{{"date", "2026-02-30"}}, bad_date("date", "2026-02-30")},
        {"crm_visits_day", json{{"date", nullptr}}, bad_args("invalid type: null, expected a string")},
        {"crm_room_list", json{{"today", "xyz"}}, not_available("crm_room_list")},
        {"crm_instructor_list", json{{"today", "xyz"}}, not_available("crm_instructor_list")},
        {"crm_course_list", json{{"today", "xyz"}}, bad_date("today", "xyz")},
        {"crm_course_list", json::object(), not_available("crm_course_list")},
        {"crm_room_list", json::array(), not_available("crm_room_list")},
        {"crm_room_list", nullptr, bad_args("invalid type: null, expected struct ListArg")},
        {"crm_room_list", json{{"today", 5}}, bad_args("invalid type: integer `5`, expected a string")},
        {"crm_room_list", json{{"includeArchived", nullptr}}, bad_args("invalid type: null, expected a boolean")},
        {"crm_lesson_get", json{{"seriesId", 1}, {"occurrenceDate", "bad"}, {"today", "worse"}}, bad_date("today", "worse")},
        {"crm_series_update", json{{"id", 1}, {"input", sample_value<SeriesInput>()}, {"scope", "one"}},
         not_available("crm_series_update")},
        {"crm_series_update", json{{"id", 1}, {"input", sample_value<SeriesInput>()}, {"scope", "one"}, {"today", nullptr}},
         not_available("crm_series_update")},
        {"crm_series_delete", json{{"id", 1}, {"scope", "One"}, {"today", "2024-02-30"}}, bad_date("today", "2024-02-30")},
        {"crm_member_appointments", json{{"memberId", 1}}, bad_args("missing field `today`")},
        {"crm_booking_delete", json{{"id", 1}, {"today", "2026-1-05"}}, bad_date("today", "2026-1-05")},
        {"crm_booking_cancel", json{{"id", 1}, {"today", ""}}, bad_date("today", "")},
        {"crm_bookings_to_notify", json::array({"2026-01-05T00:00"}), bad_date("today", "2026-01-05T00:00")},
        // the archive's day is resolved only after the archive, which is not there
        {"crm_member_archive", json{{"id", 1}, {"today", "2024-02-30"}}, not_available("crm_member_archive")},
        {"crm_devices_list", nullptr, not_available("crm_devices_list")},
        {"crm_export", "x", not_available("crm_export")},
        {"crm_import", json{{"data", nullptr}}, not_available("crm_import")},
        {"crm_import", json::object(), bad_args("missing field `data`")},
    };
    for (const auto& k : cases) {
        auto r = declared_table().run(nullptr, k.cmd, k.args, kNow);
        ASSERT_FALSE(r) << k.cmd << " " << k.args.dump();
        EXPECT_EQ(r.error(), k.expected) << k.cmd << " " << k.args.dump();
    }
    auto unknown = declared_table().run(nullptr, "crm_nope", nullptr, kNow);
    EXPECT_EQ(unknown.error(), (AppError{"crm/unknown-command", "operazione sconosciuta: crm_nope"}));
}

TEST(CrmDispatchUnbound, AnUnavailableDatabaseComesFirst) {
    store::Db unopened;
    unopened.path = "/dati/studio.db";
    unopened.reason = "motivo";
    for (const char* cmd : {"crm_booking_create", "crm_agenda_range", "crm_devices_list"}) {
        auto r = vt::crm::crm(unopened, cmd, "not even a record", [] { return std::chrono::system_clock::now(); });
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), (AppError{"db/unavailable", "database non disponibile (/dati/studio.db): motivo"}));
    }
}

// ---- the list of rows still unbound --------------------------------------------------------

// Beside this file: tests/crm/unbound_rows.txt.
std::filesystem::path unbound_file() { return std::filesystem::path(__FILE__).parent_path() / "unbound_rows.txt"; }

std::vector<std::string> read_unbound_file(std::vector<std::string>& duplicates) {
    std::ifstream in(unbound_file());
    EXPECT_TRUE(in.is_open()) << unbound_file();
    std::vector<std::string> out;
    std::set<std::string> seen;
    std::string line;
    while (std::getline(in, line)) {
        auto b = line.find_first_not_of(" \t\r");
        if (b == std::string::npos || line[b] == '#') continue;
        auto e = line.find_last_not_of(" \t\r");
        std::string name = line.substr(b, e - b + 1);
        if (!seen.insert(name).second) duplicates.push_back(name);
        out.push_back(name);
    }
    return out;
}

TEST(CrmUnboundRows, TheFileListsExactlyTheRowsNotBoundYet) {
    std::vector<std::string> duplicates;
    const auto listed = read_unbound_file(duplicates);
    const auto unbound = program_table().unbound();
    const std::set<std::string> in_file(listed.begin(), listed.end());
    const std::set<std::string> in_table(unbound.begin(), unbound.end());
    std::vector<std::string> now_bound, not_listed, no_row;
    for (const auto& n : in_file) {
        if (!find_access(n)) no_row.push_back(n);
        else if (!in_table.count(n)) now_bound.push_back(n);
    }
    for (const auto& n : in_table)
        if (!in_file.count(n)) not_listed.push_back(n);
    const char* file = "tests/crm/unbound_rows.txt";
    EXPECT_TRUE(now_bound.empty()) << "bound now, remove from " << file << ": " << joined(now_bound);
    EXPECT_TRUE(not_listed.empty()) << "not bound, add to " << file << ": " << joined(not_listed);
    EXPECT_TRUE(no_row.empty()) << "no such sub-command in " << file << ": " << joined(no_row);
    EXPECT_TRUE(duplicates.empty()) << "listed twice in " << file << ": " << joined(duplicates);
}

TEST(CrmUnboundRows, EachAnswersNotAvailableThroughTheProgramTable) {
    const auto unbound = program_table().unbound();
    const std::set<std::string> in_table(unbound.begin(), unbound.end());
    for_each_row([&](auto, const auto& spec) {
        if (!in_table.count(spec.name)) return;
        using Arg = ArgOf<decltype(spec)>;
        auto r = run_command(nullptr, spec.name, sample_args<Arg>(spec.name), kNow);
        ASSERT_FALSE(r) << spec.name;
        EXPECT_EQ(r.error(), not_available(spec.name));
    });
}

}  // namespace
}  // namespace vt::test::crm
