// The records of the class catalogue, lessons and bookings: decoding of the
// catalogue inputs and of the lesson, booking, copy, no-show, clash and
// preview arguments; the preview's words; the encoding of catalogue rows,
// lessons, bookings, copies and previews with their folded parts.
#include <gtest/gtest.h>

#include "crm/args.h"
#include "crm/classes/records.h"
#include "crm/decode_cases.h"

namespace vt::test::crm {
namespace {

using vt::crm::json;
using namespace vt::crm;

// The smallest series input the cases need: these five keys are enough for SeriesInput to decode
// inside ConflictsArg and ImpactArg below. Dropping one risks turning their success cases into
// missing-field failures.
json series() {
    return json{{"kind", "lesson"}, {"title", "Yoga"}, {"startDate", "2026-03-04"}, {"allDay", false}, {"freq", "none"}};
}

// Gives a complete BookingArg object except for force, which is left out on purpose so that the
// plain call shows its default. The keys of extra are laid over the base, so a case names only
// what it changes.
json booking(json extra = json::object()) {
    json j{{"seriesId", 1}, {"occurrenceDate", "2026-03-04"}, {"memberId", 9}, {"today", "2026-03-01"}};
    // Assignment by key replaces a value already there as well as adding a new one: {"seriesId":
    // "x"} overwrites the 1, while {"force": true} becomes a fifth key. With the default empty
    // object the loop does nothing.
    for (auto it = extra.begin(); it != extra.end(); ++it) j[it.key()] = it.value();
    return j;
}

// Keys come out in the iteration order of the JSON object, which is alphabetical here and not the
// order of the struct's fields. Expected lists must therefore be sorted, and an exact comparison
// catches a surplus key as well as a missing one.
std::vector<std::string> keys_of(const json& j) {
    std::vector<std::string> out;
    for (auto it = j.begin(); it != j.end(); ++it) out.push_back(it.key());
    return out;
}

TEST(CrmClassRecords, CatalogueInputs) {
    // Success cases compare only the keys they name, so an expected null or false documents a
    // default. An absent archived becomes false, yet an explicit null is refused because the field
    // is a plain boolean. Records also decode from arrays by position: one element fills name and
    // the rest take defaults, five are too many for four fields, and none leaves the required name
    // without a value.
    check_decoding<RoomInput>({
        {json{{"name", "Sala A"}}, "", {{"capacity", nullptr}, {"color", nullptr}, {"archived", false}}},
        {json{{"name", "Sala A"}, {"archived", nullptr}}, "invalid type: null, expected a boolean"},
        {json{{"name", ""}, {"capacity", 0}}, "", {{"name", ""}, {"capacity", 0}}},  // the handler judges
        {json{{"capacity", 10}}, "missing field `name`"},
        {json::array({"Sala A"}), "", {{"name", "Sala A"}, {"archived", false}}},
        {json::array({"Sala A", nullptr, "#aabbcc", true, 1}), "invalid length 5, expected fewer elements in array"},
        {json::array(), "invalid length 0, expected struct RoomInput with 4 elements"},
    });
    // phone and color may both be absent but differ on null: phone is a plain string that defaults
    // to "", so null is a type error, while color is optional and keeps the null.
    check_decoding<InstructorInput>({
        {json{{"name", "Marco"}}, "", {{"phone", ""}, {"color", nullptr}, {"archived", false}}},
        {json{{"name", "Marco"}, {"phone", nullptr}}, "invalid type: null, expected a string"},
        {json{{"name", "Marco"}, {"color", nullptr}}, "", {{"color", nullptr}}},
    });
    // With both numbers absent the error names defaultCapacity, the first missing field in record
    // order. In array form the four elements fill positions 0 to 3, so the required
    // defaultDurationMin at position 4 is the one missing and the message says length 4. With five
    // elements the remaining fields take their defaults.
    check_decoding<CourseInput>({
        {json{{"name", "Yoga"}, {"defaultCapacity", 12}, {"defaultDurationMin", 60}},
         "",
         {{"description", ""}, {"defaultRoomId", nullptr}, {"defaultInstructorId", nullptr}, {"archived", false}}},
        {json{{"name", "Yoga"}, {"defaultDurationMin", 60}}, "missing field `defaultCapacity`"},
        {json{{"name", "Yoga"}}, "missing field `defaultCapacity`"},
        {json{{"name", "Yoga"}, {"defaultCapacity", 12}, {"defaultDurationMin", 60}, {"description", nullptr}},
         "invalid type: null, expected a string"},
        {json{{"name", "Yoga"}, {"defaultCapacity", 12}, {"defaultDurationMin", 60}, {"defaultRoomId", nullptr}}, "",
         {{"defaultRoomId", nullptr}}},
        {json::array({"Yoga", "", nullptr, 12}), "invalid length 4, expected struct CourseInput with 8 elements"},
        {json::array({"Yoga", "", nullptr, 12, 60}), "", {{"defaultDurationMin", 60}, {"archived", false}}},
    });
    // The wrapper and the record inside it can each be an object or an array. An error in the
    // inner record comes out unchanged, with no mention of input. The last case lacks id too, but
    // the wrongly typed input is reported first, because missing fields are looked for only after
    // the given values have been read.
    check_decoding<IdInput<CourseInput>>({
        {json::array({4, json::array({"Yoga", "", nullptr, 12, 60})}), "", {{"id", 4}, {"input", {{"name", "Yoga"}}}}},
        {json{{"id", 4}, {"input", json::object()}}, "missing field `name`"},
        {json::object(), "missing field `id`"},
        {json{{"input", "x"}}, "invalid type: string \"x\", expected struct CourseInput"},
    });
}

TEST(CrmClassRecords, LessonAndBookingArguments) {
    // Integers are not coerced: 12.0 is refused although it is whole, and so is the string "12".
    // 9223372036854775808 is one above the largest signed 64-bit value, so it fails as a value out
    // of range and not as a wrong type. Decoding checks neither sign nor date format: -1, "x" and
    // "y" all pass in the last case.
    check_decoding<LessonArg>({
        {json{{"seriesId", 1}, {"occurrenceDate", "2026-03-04"}, {"today", "2026-03-01"}, {"force", true}}, "",
         {{"seriesId", 1}}},  // extra keys are ignored
        {json{{"seriesId", 1}, {"occurrenceDate", "2026-03-04"}}, "missing field `today`"},
        {json{{"seriesId", 12.0}, {"occurrenceDate", "x"}, {"today", "y"}}, "invalid type: floating point `12.0`, expected i64"},
        {json{{"seriesId", "12"}, {"occurrenceDate", "x"}, {"today", "y"}}, "invalid type: string \"12\", expected i64"},
        {json::parse(R"({"seriesId": 9223372036854775808, "occurrenceDate": "x", "today": "y"})"),
         "invalid value: integer `9223372036854775808`, expected i64"},
        {json{{"seriesId", -1}, {"occurrenceDate", "x"}, {"today", "y"}}, "", {{"seriesId", -1}}},
    });
    // The length in an array error is the position of the first required field without a value,
    // not the number of elements given. Three elements fill positions 0 to 2, force at position 3
    // falls back to its default, and today at position 4 is missing, hence "invalid length 4".
    check_decoding<BookingArg>({
        {booking(), "", {{"force", false}}},
        {booking({{"force", true}}), "", {{"force", true}}},
        {booking({{"force", nullptr}}), "invalid type: null, expected a boolean"},
        {booking({{"seriesId", "x"}, {"today", 5}}), "invalid type: string \"x\", expected i64"},
        {json{{"seriesId", "x"}, {"occurrenceDate", "2026-03-04"}, {"today", "2026-03-01"}},
         "invalid type: string \"x\", expected i64"},  // a bad value wins over the missing memberId
        {json{{"seriesId", 1}, {"occurrenceDate", "2026-03-04"}, {"today", "2026-03-01"}}, "missing field `memberId`"},
        {json::array({1, "2026-03-04", 9}), "invalid length 4, expected struct BookingArg with 5 elements"},
        {json::array({1, "2026-03-04", 9, false, "2026-03-01"}), "", {{"memberId", 9}}},
        {nullptr, "invalid type: null, expected struct BookingArg"},
        {true, "invalid type: boolean `true`, expected struct BookingArg"},
    });
    // The same rule for the reported length applies: four elements are given, force at position 4
    // has a default, and today at position 5 is required, so the message says 5.
    check_decoding<CopyArg>({
        {json::array({1, "2026-03-04", 2, "2026-03-11", true, "2026-03-01"}), "",
         {{"fromSeriesId", 1}, {"toDate", "2026-03-11"}, {"force", true}}},
        {json{{"fromSeriesId", 1}, {"fromDate", "a"}, {"toSeriesId", 2}, {"toDate", "b"}, {"today", "c"}}, "",
         {{"force", false}}},
        {json{{"fromSeriesId", 1}, {"fromDate", "a"}, {"toSeriesId", 2}, {"today", "c"}}, "missing field `toDate`"},
        {json::array({1, "a", 2, "b"}), "invalid length 5, expected struct CopyArg with 6 elements"},
    });
    // Unlike force, noShow has no default: the caller has to say true or false, so an omitted flag
    // cannot silently clear or set the mark.
    check_decoding<NoShow>({
        {json{{"id", 3}, {"today", "2026-03-01"}}, "missing field `noShow`"},
        {json{{"id", 3}, {"noShow", nullptr}, {"today", "2026-03-01"}}, "invalid type: null, expected a boolean"},
        {json{{"id", 3}, {"noShow", false}, {"today", "2026-03-01"}}, "", {{"noShow", false}}},
    });
    check_decoding<IdToday>({
        {json{{"id", 3}}, "missing field `today`"},
        {json::array({3, "2026-03-01"}), "", {{"id", 3}, {"today", "2026-03-01"}}},
    });
    // The counterpart of IdToday with an optional today: the object and the one-element array that
    // would lack a field there decode here with null.
    check_decoding<IdMaybeToday>({
        {json{{"id", 3}}, "", {{"today", nullptr}}},
        {json::array({3}), "", {{"id", 3}, {"today", nullptr}}},
    });
}

TEST(CrmClassRecords, ConflictsAndPreviewArguments) {
    // An absent excludeSeriesId and an explicit null decode alike. input is not optional, so null
    // is refused there with the name of the record expected.
    check_decoding<ConflictsArg>({
        {json{{"input", series()}, {"today", "2026-03-01"}}, "", {{"excludeSeriesId", nullptr}}},
        {json{{"input", series()}, {"excludeSeriesId", nullptr}, {"today", "2026-03-01"}}, "", {{"excludeSeriesId", nullptr}}},
        {json{{"input", series()}, {"excludeSeriesId", 4}, {"today", "2026-03-01"}}, "", {{"excludeSeriesId", 4}}},
        {json{{"input", nullptr}, {"today", "2026-03-01"}}, "invalid type: null, expected struct SeriesInput"},
        {json{{"today", "2026-03-01"}}, "missing field `input`"},
        {json::array({series(), nullptr}), "invalid length 2, expected struct ConflictsArg with 3 elements"},
    });
    // input may be null or absent, but once an object is given it must be a full SeriesInput, even
    // for a delete: the empty object fails on kind. action stays free text at this stage, so
    // "Update" decodes and is judged later by the word lookup.
    check_decoding<ImpactArg>({
        {json{{"id", 1}, {"action", "delete"}, {"input", nullptr}, {"scope", "all"}, {"today", "2026-03-01"}}, "",
         {{"input", nullptr}, {"occurrenceDate", nullptr}}},
        {json{{"id", 1}, {"action", "update"}, {"scope", "one"}, {"today", "2026-03-01"}}, "",
         {{"action", "update"}, {"input", nullptr}}},  // the handler refuses an update without input
        {json{{"id", 1}, {"action", "Update"}, {"input", series()}, {"scope", "one"}, {"today", "2026-03-01"}}, "",
         {{"action", "Update"}, {"input", {{"kind", "lesson"}}}}},
        {json{{"id", 1}, {"action", "delete"}, {"scope", "all"}}, "missing field `today`"},
        {json{{"id", 1}, {"action", "delete"}, {"input", json::object()}, {"scope", "all"}, {"today", "x"}},
         "missing field `kind`"},
        {json::array({1, "delete", nullptr, "all", nullptr, "2026-03-01"}), "", {{"scope", "all"}}},
        {json::array({1, "delete", nullptr, "all"}), "invalid length 5, expected struct ImpactArg with 6 elements"},
    });
    // The lookup is exact and case-sensitive, and an unknown word gives an empty result rather
    // than a fallback action.
    EXPECT_EQ(find_word(kImpactActions, "update"), ImpactAction::Update);
    EXPECT_EQ(find_word(kImpactActions, "delete"), ImpactAction::Delete);
    EXPECT_FALSE(find_word(kImpactActions, "Update"));
    EXPECT_FALSE(find_word(kImpactActions, "remove"));
}

TEST(CrmClassRecords, ListsAndTodayOnly) {
    // Every field has a default, so an empty object and an empty array both decode, whereas null
    // in place of the record does not. today is checked for being a string, not for being a date.
    check_decoding<ListArg>({
        {json::object(), "", {{"includeArchived", false}, {"today", nullptr}}},
        {json::array(), "", {{"includeArchived", false}, {"today", nullptr}}},
        {json::array({true}), "", {{"includeArchived", true}}},
        {json{{"includeArchived", nullptr}}, "invalid type: null, expected a boolean"},
        {json{{"today", 5}}, "invalid type: integer `5`, expected a string"},
        {json{{"today", "xyz"}}, "", {{"today", "xyz"}}},
        {nullptr, "invalid type: null, expected struct ListArg"},
    });
    check_decoding<TodayOnly>({
        {json::object(), "missing field `today`"},
        {json::array(), "invalid length 0, expected struct TodayOnly with 1 element"},
        {json::array({"2026-03-01"}), "", {{"today", "2026-03-01"}}},
    });
}

// Leaves the attended, cancelled, promoted and notified stamps unset, so the encodings below show
// what an untouched optional or list looks like.
Booking a_booking() {
    Booking b;
    b.id = 5;
    b.series_id = 1;
    b.occurrence_date = "2026-03-04";
    b.member_id = 9;
    b.member_name = "Rossi Anna";
    b.status = "booked";
    b.created_at = "2026-03-01T10:00:00Z";
    return b;
}

TEST(CrmClassRecords, BookingsAndTheirFoldedForms) {
    // The whole text is compared, which fixes key names, order and defaults at once: unset stamps
    // are written as null and not left out, and forced is an empty array.
    EXPECT_EQ(encode(a_booking()).dump(),
              R"({"attendedAt":null,"cancelledAt":null,"createdAt":"2026-03-01T10:00:00Z","forced":[],"id":5,)"
              R"("memberId":9,"memberName":"Rossi Anna","notifiedAt":null,"occurrenceDate":"2026-03-04",)"
              R"("promotedAt":null,"seriesId":1,"status":"booked","toNotify":false})");

    MemberBooking mb{a_booking(), "2026-03-05", "18:00", "Yoga", std::nullopt};
    json m = encode(mb);
    // The 13 keys of the booking plus date, startTime, title and roomName. A clash of names
    // between the two levels would lower the count.
    EXPECT_EQ(m.size(), 17u);
    EXPECT_FALSE(m.contains("booking"));
    // The two dates differ on purpose: the occurrence of 4 March is held on the 5th. If folding
    // let one overwrite the other, one of these checks would fail.
    EXPECT_EQ(m["date"], "2026-03-05");
    EXPECT_EQ(m["occurrenceDate"], "2026-03-04");
    EXPECT_TRUE(m["roomName"].is_null());

    // The first list is the upcoming one and the second the past one. An empty list must still be
    // written as an array.
    MemberBookings both{{mb}, {}};
    EXPECT_EQ(keys_of(encode(both)), (std::vector<std::string>{"past", "upcoming"}));
    EXPECT_EQ(encode(both)["past"], json::array());

    LessonOccurrence lo;
    lo.series_id = 1;
    lo.occurrence_date = "2026-03-04";
    lo.date = "2026-03-05";
    lo.start_time = "18:00";
    lo.duration_min = 60;
    lo.title = "Yoga";
    lo.course_name = "Yoga";
    // Filled by position, so changing the order of the slot's fields would shift these values
    // without a compile error wherever the types agree.
    lo.slot = LessonSlot{2, 3, "Sala A", std::nullopt, std::nullopt, 12, 1, 0, 0};
    lo.bookings = {a_booking()};
    json l = encode(lo);
    // The slot's values stand beside the lesson's own, and no slot key may appear: 20 keys in all,
    // including those this test never assigns by name.
    EXPECT_EQ(keys_of(l), (std::vector<std::string>{"booked", "bookings", "capacity", "color", "courseId", "courseName",
                                                    "date", "durationMin", "instructorId", "instructorName",
                                                    "notes", "occurrenceDate", "past", "roomId", "roomName",
                                                    "seriesId", "startTime", "title", "toNotify", "waiting"}));
    EXPECT_EQ(l["roomName"], "Sala A");
    EXPECT_EQ(l["bookings"].size(), 1u);
}

TEST(CrmClassRecords, CopiesPreviewsAndBriefs) {
    // reasons is written only when it is set: the first skipped member has no such key, unlike the
    // optional fields of a booking, which are encoded as null.
    CopyResult c{2, 1, {{7, "Verdi Luca", "already", std::nullopt},
                        {8, "Neri Sara", "needsForce", std::vector<std::string>{"subscription", "certificate"}}}};
    EXPECT_EQ(encode(c).dump(),
              R"({"booked":2,"skipped":[{"memberId":7,"memberName":"Verdi Luca","reason":"already"},)"
              R"({"memberId":8,"memberName":"Neri Sara","reason":"needsForce","reasons":["subscription","certificate"]}],)"
              R"("waiting":1})");
    // Unequal numbers make a swap of the two counts visible.
    EXPECT_EQ(encode(ImpactResult{3, 2}).dump(), R"({"cancelledBookings":3,"lessons":2})");
    EXPECT_EQ(encode(LessonBrief{"2026-03-04", "18:00", "Yoga", "room"}).dump(),
              R"({"date":"2026-03-04","kind":"room","startTime":"18:00","title":"Yoga"})");
}

TEST(CrmClassRecords, CatalogueRows) {
    Room r;
    r.id = 1;
    r.name = "Sala A";
    r.color = "#aabbcc";
    r.created_at = "2026-03-01T10:00:00Z";
    EXPECT_EQ(encode(r).dump(),
              R"({"archivedAt":null,"capacity":null,"color":"#aabbcc","createdAt":"2026-03-01T10:00:00Z","id":1,"name":"Sala A"})");
    Instructor i;
    i.id = 2;
    i.name = "Marco";
    i.archived_at = "2026-03-02T10:00:00Z";
    i.created_at = "2026-03-01T10:00:00Z";
    // An instructor without a phone is written with "" and not null, matching the default of
    // InstructorInput.
    EXPECT_EQ(encode(i)["phone"], "");
    EXPECT_EQ(encode(i)["archivedAt"], "2026-03-02T10:00:00Z");

    Course course;
    course.id = 3;
    course.name = "Yoga";
    course.default_capacity = 12;
    course.default_duration_min = 60;
    course.default_room_id = 1;
    course.created_at = "2026-03-01T10:00:00Z";
    EXPECT_EQ(encode(course).size(), 10u);
    CourseSchedule s;
    s.series_id = 4;
    s.freq = "weekly";
    s.by_weekday = {"MO"};
    s.start_date = "2026-03-02";
    // The course's 10 keys are folded in next to schedules, which makes 11. Each schedule keeps
    // all of its 12 keys although only four fields were set, and the open end shows as null.
    CourseListItem item{course, {s}};
    json j = encode(item);
    EXPECT_EQ(j.size(), 11u);
    EXPECT_FALSE(j.contains("course"));
    EXPECT_EQ(j["defaultRoomId"], 1);
    EXPECT_EQ(j["schedules"][0].size(), 12u);
    EXPECT_TRUE(j["schedules"][0]["untilDate"].is_null());
}

}  // namespace
}  // namespace vt::test::crm
