// The record engine on the agenda's records:
//  - decoding the largest argument record, SeriesInput, from an object and
//    from an array, and the failure path (a bad value under the last key)
//    against the success path plus building one failure message;
//  - encoding 20,000 agenda items (half of them lessons with their folded
//    slot) to JSON text, against building the same nlohmann::json by hand
//    and writing it.
// Each figure is printed with its baseline from the same run and the ratio.
#include <benchmark/benchmark.h>

#include "collector.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "crm/agenda/records.h"
#include "crm/record_engine.h"

namespace {

using json = nlohmann::json;
using namespace vt::crm;

// Builds fixed inputs, times the record engine's decoding and encoding on them, and prints the
// results against bounds taken from the same run. The two series builders hold one value in two
// shapes, from which the decoding benchmarks and the failure case start. The agenda side encodes
// one shared list through encode and through by_hand. main first checks that both give the same
// text, since the comparison means nothing otherwise, then runs the benchmarks and picks their
// times out of the Collector by name.
json series_object() {
    return json{{"kind", "lesson"},     {"category", nullptr},  {"title", "Yoga del mattino"},
                {"notes", "portare il tappetino"}, {"color", "#33aa55"}, {"memberId", nullptr},
                {"startDate", "2026-03-02"}, {"allDay", false},    {"startTime", "07:30"},
                {"durationMin", 60},        {"days", nullptr},      {"freq", "weekly"},
                {"interval", 1},            {"byWeekday", {"MO", "WE", "FR"}}, {"untilDate", "2026-06-30"},
                {"count", nullptr},         {"courseId", 3},        {"roomId", 2},
                {"instructorId", 5},        {"capacity", 14}};
}

json series_array() {
    // The same 20 values as series_object, in the same order but without keys. Position alone
    // identifies a field, so the nulls must stay: dropping one would shift all the values after
    // it.
    return json::array({"lesson", nullptr, "Yoga del mattino", "portare il tappetino", "#33aa55", nullptr, "2026-03-02",
                        false, "07:30", 60, nullptr, "weekly", 1, json::array({"MO", "WE", "FR"}), "2026-06-30",
                        nullptr, 3, 2, 5, 14});
}

void BM_SeriesInputObject(benchmark::State& state) {
    // Built once outside the loop, so that only the decoding is timed.
    const json args = series_object();
    for (auto _ : state) {
        auto r = parse_args<SeriesInput>(args);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_SeriesInputObject)->Unit(benchmark::kNanosecond);

void BM_SeriesInputArray(benchmark::State& state) {
    const json args = series_array();
    for (auto _ : state) {
        auto r = parse_args<SeriesInput>(args);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_SeriesInputArray)->Unit(benchmark::kNanosecond);

// `untilDate` is the last key in byte order: every other field is decoded first.
void BM_SeriesInputFailure(benchmark::State& state) {
    json args = series_object();
    // A number where text is expected makes the decoding fail at this field.
    args["untilDate"] = 20260630;
    for (auto _ : state) {
        auto r = parse_args<SeriesInput>(args);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_SeriesInputFailure)->Unit(benchmark::kNanosecond);

void BM_OneFailureMessage(benchmark::State& state) {
    // The same wrong value as in BM_SeriesInputFailure, so this measures the message that the
    // failure path has to build on top of its decoding.
    const json found = 20260630;
    for (auto _ : state) {
        auto e = err_bad_arguments(detail::invalid_type(found, "a string"));
        benchmark::DoNotOptimize(e);
    }
}
BENCHMARK(BM_OneFailureMessage)->Unit(benchmark::kNanosecond);

std::vector<AgendaItem> agenda_items() {
    std::vector<AgendaItem> items;
    items.reserve(20000);
    for (int i = 0; i < 20000; ++i) {
        AgendaItem a;
        a.source = "series";
        // Series repeat every 300 items and days every 18, so the keys built from the two repeat
        // every 900. The list is material for encoding, not a set of unique records.
        a.series_id = i % 300;
        // The day runs from 10 to 27, two digits throughout, so it needs no zero padding.
        a.occurrence_date = "2026-03-" + std::to_string(10 + i % 18);
        a.key = "series:" + std::to_string(*a.series_id) + ":" + *a.occurrence_date;
        a.title = "Voce " + std::to_string(i);
        // An empty text, not an absent one: it is encoded as "" and not as null.
        a.notes = "";
        a.date = a.end_date = *a.occurrence_date;
        a.start_time = "18:00";
        a.duration_min = 60;
        a.recurring = true;
        if (i % 2 == 0) {
            a.kind = "lesson";
            a.color = "#33aa55";
            // Filled by position, so the values must follow the order in which LessonSlot declares
            // its fields.
            a.lesson = LessonSlot{3, 2, "Sala grande", 5, "Bianchi Marco", 14, i % 15, i % 3, i % 2};
        } else {
            a.kind = "appointment";
            a.category = "pt";
            a.member_id = i;
            a.member_name = "Rossi Anna";
        }
        items.push_back(std::move(a));
    }
    return items;
}

const std::vector<AgendaItem>& items() {
    // Built on the first call and shared afterwards. main makes that call for its check before any
    // benchmark runs, so no timed pass includes the building.
    static const std::vector<AgendaItem> v = agenda_items();
    return v;
}

template <class T>
json opt(const std::optional<T>& v) {
    // An empty optional becomes an explicit null, so its key stays in the object.
    return v ? json(*v) : json(nullptr);
}

json by_hand(const AgendaItem& a) {
    // nlohmann::json keeps object keys sorted, so the order of these assignments does not affect
    // the text; the set of keys and their values do.
    json o = json::object();
    o["source"] = a.source;
    o["key"] = a.key;
    o["seriesId"] = opt(a.series_id);
    o["occurrenceDate"] = opt(a.occurrence_date);
    o["kind"] = a.kind;
    o["category"] = opt(a.category);
    o["title"] = a.title;
    o["notes"] = opt(a.notes);
    o["color"] = opt(a.color);
    o["date"] = a.date;
    o["endDate"] = a.end_date;
    o["allDay"] = a.all_day;
    o["startTime"] = opt(a.start_time);
    o["durationMin"] = opt(a.duration_min);
    o["memberId"] = opt(a.member_id);
    o["memberName"] = opt(a.member_name);
    o["detail"] = opt(a.detail);
    o["recurring"] = a.recurring;
    o["done"] = opt(a.done);
    // The lesson's fields go straight into the item's own object, not into a nested one. For an
    // item without a lesson these keys are missing altogether, not null.
    if (a.lesson) {
        const LessonSlot& s = *a.lesson;
        o["courseId"] = s.course_id;
        o["roomId"] = opt(s.room_id);
        o["roomName"] = opt(s.room_name);
        o["instructorId"] = opt(s.instructor_id);
        o["instructorName"] = opt(s.instructor_name);
        o["capacity"] = s.capacity;
        o["booked"] = s.booked;
        o["waiting"] = s.waiting;
        o["toNotify"] = s.to_notify;
    }
    return o;
}

void BM_AgendaEncode(benchmark::State& state) {
    for (auto _ : state) {
        // Both the building of the JSON and its writing to text are timed, as in BM_AgendaByHand.
        std::string text = encode(items()).dump();
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_AgendaEncode)->Unit(benchmark::kMillisecond);

void BM_AgendaByHand(benchmark::State& state) {
    for (auto _ : state) {
        json out = json::array();
        for (const auto& a : items()) out.push_back(by_hand(a));
        std::string text = out.dump();
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_AgendaByHand)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Both encodings of the same items must give the same text.
    json check = json::array();
    for (const auto& a : items()) check.push_back(by_hand(a));
    // Comparing the texts covers keys, values and nulls at once. A difference ends the program
    // before anything is timed.
    if (check.dump() != encode(items()).dump()) {
        std::fprintf(stderr, "the two encodings differ\n");
        return 1;
    }
    vt::bench::Collector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto t = [&](const char* name) {
        auto it = reporter.times.find(name);
        // -1 stands for a benchmark that did not run, for instance because of a filter; the tests
        // for > 0 below then leave out the lines that need it.
        return it == reporter.times.end() ? -1.0 : it->second;
    };
    const double obj = t("BM_SeriesInputObject"), arr = t("BM_SeriesInputArray"), fail = t("BM_SeriesInputFailure"),
                 msg = t("BM_OneFailureMessage"), ours = t("BM_AgendaEncode"), hand = t("BM_AgendaByHand");
    if (obj > 0 && arr > 0) std::printf("SeriesInput decode: %.0f ns from an object, %.0f ns from an array\n", obj, arr);
    // With 1,000 ns for a success and 200 ns for a message, the reference is 1,200 ns and a
    // failure may take up to 1,260 ns. All three figures are needed.
    if (obj > 0 && fail > 0 && msg > 0)
        // at most the success path plus one message, with 5% for the noise of one run
        std::printf("SeriesInput failure path: %.0f ns against %.0f ns success + %.0f ns one message = %.0f ns, %.2fx"
                    " (target at most 1.05x)%s\n",
                    fail, obj, msg, obj + msg, fail / (obj + msg), fail <= 1.05 * (obj + msg) ? "" : "  ABOVE TARGET");
    // Here too a ratio above the target is marked in the output but leaves the exit code at 0.
    if (ours > 0 && hand > 0)
        std::printf("20,000 agenda items to text: %.2f ms against %.2f ms by hand, %.2fx (target at most 1.3x)%s\n", ours,
                    hand, ours / hand, ours / hand <= 1.3 ? "" : "  ABOVE TARGET");
    benchmark::Shutdown();
    return 0;
}
