// The agenda's records: decoding of the series input and of the change,
// removal, completion, member-day and range arguments; the allowed words;
// the encoding of series, agenda items with their folded lesson slot, and
// clashes.
#include <gtest/gtest.h>

#include "crm/agenda/records.h"
#include "crm/args.h"
#include "crm/decode_cases.h"

namespace vt::test::crm {
namespace {

using vt::crm::json;
using namespace vt::crm;

// The five keys without which an object is refused; the rows below add or overwrite one key at a
// time, so a failing row points at that key. A field with a default or an optional one is left out
// here on purpose, which lets the first row of SeriesInput see what its absence decodes to.
json base_series() {
    return json{{"kind", "generic"}, {"title", "Riunione"}, {"startDate", "2026-03-04"}, {"allDay", true}, {"freq", "none"}};
}

// `j` is taken by value, so the caller's object stays as it was and calls can be nested. A
// `nullptr` value stores an explicit null, which the decoder tells apart from an absent key.
json with(json j, const char* key, json value) {
    j[key] = std::move(value);
    return j;
}

// In iteration order, which for this json type is sorted by key; comparing the result with a list
// therefore checks both the set of keys and their order.
std::vector<std::string> keys_of(const json& j) {
    std::vector<std::string> out;
    for (auto it = j.begin(); it != j.end(); ++it) out.push_back(it.key());
    return out;
}

// Twelve elements: everything up to `freq`.
json twelve() {
    // The position decides the field: 0 is `kind`, 6 `startDate`, 7 `allDay`, 9 `durationMin`, 11
    // `freq`. Moving an element here changes which field it feeds, and the rows built on this
    // array by index move with it.
    return json::array({"lesson", nullptr, "Yoga", "", nullptr, nullptr, "2026-03-04", false, "18:00", 60, nullptr, "weekly"});
}

TEST(CrmAgendaRecords, SeriesInput) {
    // Twelve elements and eight nulls make the full twenty. Positions 12 and 13 are `interval` and
    // `byWeekday`, which refuse null, so they get real values; the six after them are optional and
    // may stay null. The last push makes twenty-one, leaving the length as the one thing wrong.
    json twenty_one = twelve();
    for (int i = 0; i < 8; ++i) twenty_one.push_back(nullptr);
    twenty_one[12] = 1;
    twenty_one[13] = json::array();
    twenty_one.push_back(nullptr);
    json eleven = twelve();
    eleven.erase(eleven.size() - 1);  // `freq` missing
    // Absent and null differ by field: a missing `interval` becomes 1 and a missing `notes` or
    // `byWeekday` becomes empty, yet null is refused for all three, while optional fields take
    // null as no value. Decoding looks at types, not at ranges or meaning: a `memberId` of -5 and
    // a repeated "FR" pass, but 2.0 is no integer. An array may stop after `freq`, since what
    // follows has a default or is optional; with eleven elements `freq` itself is missing, and the
    // message counts all twenty.
    check_decoding<SeriesInput>({
        {base_series(),
         "",
         {{"interval", 1},
          {"notes", ""},
          {"byWeekday", json::array()},
          {"category", nullptr},
          {"color", nullptr},
          {"memberId", nullptr},
          {"startTime", nullptr},
          {"durationMin", nullptr},
          {"days", nullptr},
          {"untilDate", nullptr},
          {"count", nullptr},
          {"courseId", nullptr},
          {"roomId", nullptr},
          {"instructorId", nullptr},
          {"capacity", nullptr}}},
        {with(base_series(), "interval", nullptr), "invalid type: null, expected i64"},
        {with(base_series(), "interval", 2.0), "invalid type: floating point `2.0`, expected i64"},
        {with(base_series(), "notes", nullptr), "invalid type: null, expected a string"},
        {with(with(with(base_series(), "color", nullptr), "category", nullptr), "startTime", nullptr), "",
         {{"color", nullptr}, {"category", nullptr}, {"startTime", nullptr}}},
        {with(base_series(), "byWeekday", nullptr), "invalid type: null, expected a sequence"},
        {with(base_series(), "byWeekday", json::array({1})), "invalid type: integer `1`, expected a string"},
        {with(base_series(), "byWeekday", json::array({"FR", "MO", "FR"})), "", {{"byWeekday", {"FR", "MO", "FR"}}}},
        {with(base_series(), "allDay", nullptr), "invalid type: null, expected a boolean"},
        {with(base_series(), "memberId", 0), "", {{"memberId", 0}}},
        {with(base_series(), "memberId", -5), "", {{"memberId", -5}}},
        {with(base_series(), "Kind", 5), "", {{"kind", "generic"}}},  // unknown keys are skipped
        {json::object(), "missing field `kind`"},
        {json{{"kind", "task"}, {"title", "x"}}, "missing field `startDate`"},
        {json{{"kind", "task"}, {"title", "x"}, {"startDate", "2026-03-04"}, {"freq", "none"}}, "missing field `allDay`"},
        {eleven, "invalid length 11, expected struct SeriesInput with 20 elements"},
        {twelve(), "", {{"kind", "lesson"}, {"freq", "weekly"}, {"durationMin", 60}, {"interval", 1}, {"byWeekday", json::array()}}},
        {twenty_one, "invalid length 21, expected fewer elements in array"},
        {nullptr, "invalid type: null, expected struct SeriesInput"},
    });
}

TEST(CrmAgendaRecords, SeriesCreateTakesTheInputWrapper) {
    // The wrapper adds no context to an error from inside: an empty `input` object reports the
    // missing `kind` just as a bare series would. Only when the wrapper's own key or element is
    // absent does the message name `input` or `Input`.
    check_decoding<Input<SeriesInput>>({
        {json{{"input", base_series()}}, "", {{"input", {{"kind", "generic"}}}}},
        {json::array({base_series()}), "", {{"input", {{"title", "Riunione"}}}}},
        {json{{"input", json::object()}}, "missing field `kind`"},
        {json{{"input", nullptr}}, "invalid type: null, expected struct SeriesInput"},
        {json::object(), "missing field `input`"},
        {json::array(), "invalid length 0, expected struct Input with 1 element"},
    });
}

TEST(CrmAgendaRecords, SeriesUpdateAndDelete) {
    // As an array the order is id, input, scope, occurrenceDate, today. The last two are optional,
    // so four elements decode, while two stop before `scope` and fail on length. An absent `today`
    // and a null one give the same result.
    check_decoding<SeriesUpdate>({
        {json{{"id", 1}, {"input", base_series()}, {"scope", "one"}}, "", {{"occurrenceDate", nullptr}, {"today", nullptr}}},
        {json{{"id", 1}, {"input", base_series()}, {"scope", "all"}, {"today", nullptr}}, "", {{"today", nullptr}}},
        {json{{"id", 1}, {"input", nullptr}, {"scope", "all"}}, "invalid type: null, expected struct SeriesInput"},
        {json{{"id", 1}, {"scope", "all"}}, "missing field `input`"},
        {json::object(), "missing field `id`"},
        {json{{"id", 1}, {"input", json::object()}, {"scope", "all"}}, "missing field `kind`"},
        {json::array({1, base_series(), "following", "2026-03-11"}), "", {{"occurrenceDate", "2026-03-11"}}},
        {json::array({1, base_series()}), "invalid length 2, expected struct SeriesUpdate with 5 elements"},
    });
    // `scope` is plain text at this stage: "One" decodes unchanged, although the table of scopes
    // does not hold it. The five-element array has four acceptable values in front, so only the
    // surplus one is refused.
    check_decoding<SeriesDelete>({
        {json{{"id", 1}, {"scope", "One"}}, "", {{"scope", "One"}, {"occurrenceDate", nullptr}}},
        {json{{"scope", "all"}}, "missing field `id`"},
        {json{{"id", 1}, {"scope", nullptr}}, "invalid type: null, expected a string"},
        {json{{"id", 1}, {"scope", "all"}, {"today", 5}}, "invalid type: integer `5`, expected a string"},
        {json::array({1}), "invalid length 1, expected struct SeriesDelete with 4 elements"},
        {json::array({1, "all"}), "", {{"id", 1}, {"scope", "all"}}},
        {json::array({1, "all", nullptr, nullptr, 5}), "invalid length 5, expected fewer elements in array"},
    });
}

TEST(CrmAgendaRecords, SetDoneMemberTodayAndRange) {
    // `done` has no default and no conversion: leaving it out, null and the integer 1 are three
    // separate errors, so a completion cannot be set or cleared by accident.
    check_decoding<SetDone>({
        {json{{"seriesId", 1}, {"occurrenceDate", "2026-03-04"}, {"done", true}}, "", {{"done", true}}},
        {json{{"seriesId", 1}, {"occurrenceDate", "2026-03-04"}}, "missing field `done`"},
        {json{{"seriesId", 1}, {"occurrenceDate", "2026-03-04"}, {"done", nullptr}}, "invalid type: null, expected a boolean"},
        {json{{"seriesId", 1}, {"occurrenceDate", "2026-03-04"}, {"done", 1}}, "invalid type: integer `1`, expected a boolean"},
        {json::array({1, "2026-03-04"}), "invalid length 2, expected struct SetDone with 3 elements"},
    });
    // Here `today` is required, unlike in the update and removal arguments, where leaving it out
    // gives null.
    check_decoding<MemberToday>({
        {json{{"memberId", 1}}, "missing field `today`"},
        {json{{"today", "2026-03-04"}}, "missing field `memberId`"},
        {json::array({1, "2026-03-04"}), "", {{"memberId", 1}, {"today", "2026-03-04"}}},
        {json{{"memberId", 1}, {"today", nullptr}}, "invalid type: null, expected a string"},
    });
    // The second row has two faults, no `from` and a number for `to`. The type error wins, because
    // the keys present are read before the absent ones are reported. The row "a", "b", "c" shows
    // that dates are not parsed during decoding.
    check_decoding<RangeArg>({
        {json{{"from", "2024-01-01"}, {"to", "2024-01-31"}}, "missing field `today`"},
        {json{{"to", 5}, {"today", "x"}}, "invalid type: integer `5`, expected a string"},
        {json::array({"a", "b", "c"}), "", {{"from", "a"}, {"to", "b"}, {"today", "c"}}},
        {json::array({"a"}), "invalid length 1, expected struct RangeArg with 3 elements"},
    });
}

TEST(CrmAgendaRecords, AllowedWordsAreExact) {
    EXPECT_EQ(find_word(kScopes, "one"), Scope::One);
    EXPECT_EQ(find_word(kScopes, "following"), Scope::Following);
    EXPECT_EQ(find_word(kScopes, "all"), Scope::All);
    // Near misses in case and in spaces before or after: the lookup compares the whole word and
    // does no trimming or folding of its own.
    for (const char* bad : {"One", "ALL", " all", "all ", ""}) EXPECT_FALSE(find_word(kScopes, bad)) << bad;
    EXPECT_EQ(find_word(kSeriesKinds, "gym_event"), SeriesKind::GymEvent);
    EXPECT_FALSE(find_word(kSeriesKinds, "Lesson"));
    EXPECT_EQ(find_word(kFreqs, "yearly"), Freq::Yearly);
    EXPECT_FALSE(find_word(kFreqs, "weekly "));
    EXPECT_EQ(find_word(kWeekdays, "SU"), Weekday::Su);
    EXPECT_FALSE(find_word(kWeekdays, "mo"));
    EXPECT_EQ(find_word(kCategories, "consultation"), Category::Consultation);
    EXPECT_FALSE(find_word(kCategories, " pt"));  // the handler trims before it looks
    // The way back from value to word, over the whole table. It also fails if two words share one
    // value, as `word_of` can return only one of them.
    for (const auto& [w, e] : kWeekdays) EXPECT_EQ(word_of(kWeekdays, e), w);
}

// Only some fields are set, so the rest show their defaults: `interval` 1, `notes` empty, `allDay`
// false. Optional fields without a value are written as null, not dropped.
TEST(CrmAgendaRecords, SeriesEncodesEveryKeyInByteOrder) {
    Series s;
    s.id = 3;
    s.kind = "lesson";
    s.title = "Pilates";
    s.start_date = "2026-03-02";
    s.freq = "weekly";
    s.by_weekday = {"MO", "TH"};
    s.created_at = "2026-03-01T10:00:00Z";
    s.course_id = 2;
    s.capacity = 12;
    // The whole text is compared, so an added, missing or renamed key fails as surely as a wrong
    // value. Keys go by byte, not by declaration: "count" comes before "courseId" because n sorts
    // before r. A new field must be inserted at its sorted place.
    EXPECT_EQ(encode(s).dump(),
              R"({"allDay":false,"byWeekday":["MO","TH"],"capacity":12,"category":null,"color":null,"count":null,)"
              R"("courseId":2,"createdAt":"2026-03-01T10:00:00Z","days":null,"durationMin":null,"freq":"weekly","id":3,)"
              R"("instructorId":null,"interval":1,"kind":"lesson","memberId":null,"notes":"","roomId":null,)"
              R"("startDate":"2026-03-02","startTime":null,"title":"Pilates","untilDate":null})");
}

// The base the next test copies and alters. `done` and `lesson` stay unset, and `date` and
// `end_date` are equal, as for an entry of one day.
AgendaItem appointment() {
    AgendaItem a;
    a.source = "series";
    a.key = "series:4:2026-03-04";
    a.series_id = 4;
    a.occurrence_date = "2026-03-04";
    a.kind = "appointment";
    a.category = "pt";
    a.title = "PT";
    a.date = a.end_date = "2026-03-04";
    a.start_time = "10:00";
    a.duration_min = 60;
    a.member_id = 9;
    a.member_name = "Rossi Anna";
    return a;
}

TEST(CrmAgendaRecords, AgendaItemsFoldTheLessonSlotOnlyForLessons) {
    const std::vector<std::string> common = {"allDay",   "category",   "color",    "date",  "detail",
                                             "done",     "durationMin", "endDate", "key",   "kind",
                                             "memberId", "memberName", "notes",    "occurrenceDate",
                                             "recurring", "seriesId",  "source",   "startTime", "title"};
    json a = encode(appointment());
    // Must come before the reads with `[]`: on a non-const json that operator inserts a null for
    // an absent key, so `is_null` alone could not tell a null `done` from a missing one.
    EXPECT_EQ(keys_of(a), common);
    EXPECT_TRUE(a["done"].is_null());
    EXPECT_FALSE(a.contains("courseId"));
    EXPECT_FALSE(a.contains("lesson"));

    AgendaItem lesson = appointment();
    lesson.kind = "lesson";
    // The copy still carries the appointment's category and member, which the lesson items of the
    // agenda give as null.
    lesson.category.reset();
    lesson.member_id.reset();
    lesson.member_name.reset();
    lesson.recurring = true;
    // Filled by position: course, room id and name, instructor id and name, capacity, booked,
    // waiting, to notify. The numbers all differ, so two swapped fields would show in the checks
    // below.
    lesson.lesson = LessonSlot{2, std::nullopt, std::nullopt, 5, "Bianchi", 12, 10, 3, 1};
    json l = encode(lesson);
    // 19 common keys and the 9 of the slot, written beside them with no "lesson" object around. A
    // room that is not set still counts, as two null keys.
    EXPECT_EQ(l.size(), 28u);
    EXPECT_FALSE(l.contains("lesson"));
    EXPECT_EQ(l["courseId"], 2);
    EXPECT_TRUE(l["roomId"].is_null());
    EXPECT_TRUE(l["roomName"].is_null());
    EXPECT_EQ(l["instructorName"], "Bianchi");
    EXPECT_EQ(l["capacity"], 12);
    EXPECT_EQ(l["booked"], 10);
    EXPECT_EQ(l["waiting"], 3);
    EXPECT_EQ(l["toNotify"], 1);

    // With a value, `done` is written as a boolean; the appointment above, which has none, gave
    // null under the same key.
    AgendaItem task = appointment();
    task.kind = "task";
    task.done = true;
    EXPECT_EQ(encode(task)["done"], true);

    // Built from an empty item, not from the appointment, because an expiry belongs to no series:
    // its key has no date part, and series id and occurrence date are left unset to be written as
    // null.
    AgendaItem expiry;
    expiry.source = "subscription";
    expiry.key = "subscription:8";
    expiry.kind = "subscription_expiry";
    expiry.title = "Rossi Anna";
    expiry.date = expiry.end_date = "2026-03-31";
    expiry.all_day = true;
    expiry.detail = "Mensile";
    json e = encode(expiry);
    EXPECT_TRUE(e["seriesId"].is_null());
    EXPECT_TRUE(e["occurrenceDate"].is_null());
    EXPECT_EQ(e["recurring"], false);
    EXPECT_EQ(e["detail"], "Mensile");
}

TEST(CrmAgendaRecords, ClashNestsItsTwoItems) {
    // Both levels are filled by position, each item as key, series id, occurrence date, title,
    // start, duration, kind. The two do overlap in the room: the first runs from 18:00 to 19:00,
    // the second from 18:30 to 19:15.
    Clash c{"room", "2026-03-04", "Sala A", {"series:1:2026-03-04", 1, "2026-03-04", "Yoga", "18:00", 60, "lesson"},
            {"series:2:2026-03-04", 2, "2026-03-04", "Pilates", "18:30", 45, "lesson"}};
    // Sorting applies inside each nested item as well as to the outer object, so the two items
    // come out ahead of "date", "kind" and "name", though they are given last above.
    EXPECT_EQ(encode(c).dump(),
              R"({"a":{"durationMin":60,"key":"series:1:2026-03-04","kind":"lesson","occurrenceDate":"2026-03-04",)"
              R"("seriesId":1,"startTime":"18:00","title":"Yoga"},"b":{"durationMin":45,"key":"series:2:2026-03-04",)"
              R"("kind":"lesson","occurrenceDate":"2026-03-04","seriesId":2,"startTime":"18:30","title":"Pilates"},)"
              R"("date":"2026-03-04","kind":"room","name":"Sala A"})");
}

}  // namespace
}  // namespace vt::test::crm
