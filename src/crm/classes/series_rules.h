// The rules of an agenda series: the single gate that turns the desk's
// SeriesInput into a ValidatedSeries (title, kind, category and member,
// lesson fields, start, all-day or timed, reminders, colour, the repetition
// rule), the time-and-duration rule that a single-occurrence edit also
// applies, and the small text tests they share with the catalogue (times of
// day, colours, trimming). The first failing rule, in the order below,
// answers; nothing here writes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/app_error.h"
#include "crm/agenda/agenda.h"

struct sqlite3;

namespace vt::crm {

// A series that passed every rule. Texts are trimmed; the presence of the
// optional fields follows the kind and the all-day switch.
struct ValidatedSeries {
    SeriesKind kind = SeriesKind::Generic;
    std::optional<std::string> category;          // appointments only
    std::string title;                            // never empty
    std::string notes;
    std::optional<std::string> color;             // "#" and six hexadecimal digits
    std::optional<std::int64_t> member_id;        // appointments always; lessons never
    bool all_day = false;
    std::optional<std::string> start_time;        // exactly for timed series
    std::optional<std::int64_t> duration_min;     // exactly for timed series, 5..1440
    std::optional<std::int64_t> days;             // exactly for all-day series, 1..366
    std::optional<std::int64_t> course_id;        // lessons
    std::optional<std::int64_t> room_id;          // lessons, when named
    std::optional<std::int64_t> instructor_id;    // lessons, when named
    std::optional<std::int64_t> capacity;         // lessons, 1..999
    Recurrence recurrence;                        // weekdays sorted, no repeats; empty unless weekly
};

// The rules of a new series (`existing` null) or of a change to the stored
// `existing`, which only relaxes the archive checks for the course, room and
// instructor that series already uses. Reads the member, course, room and
// instructor it names.
//  1 title              "il titolo e' obbligatorio"
//  2 kind               "tipo di evento sconosciuto: <kind as sent>"
//  3 category, member   "solo gli appuntamenti hanno una categoria", "l'appuntamento richiede un iscritto",
//                       crm/member-not-found, crm/member-archived (appointments),
//                       "categoria dell'appuntamento non valida"
//  4 lesson fields      "la lezione richiede un corso", crm/course-not-found, crm/course-archived,
//                       "una lezione ha un orario", "servono i posti della lezione",
//                       "posti fuori dai limiti (1-999)", room and instructor checks,
//                       "una lezione non ha un iscritto: si prenota";
//                       other kinds: "solo le lezioni hanno corso, sala, istruttore e posti"
//  5 startDate          crm/invalid-date
//  6 all-day or timed   "un evento di tutto il giorno non ha orario", "giorni fuori dai limiti (1-366)",
//                       "un evento a orario non ha giorni", validate_time_and_duration
//  7 reminders          "un promemoria dura tutto un giorno"
//  8 colour             "colore non valido: <trimmed>"
//  9-16 the rule        crm/invalid-recurrence (and crm/invalid-date for untilDate)
CmdResult<ValidatedSeries> validate_series_input(sqlite3* conn, const SeriesInput& in, const Series* existing);

struct TimeAndDuration {
    std::string start_time;
    std::int64_t duration_min = 0;
};

// A timed occurrence: "serve l'ora d'inizio", "ora non valida: <trimmed>",
// "serve la durata", "durata fuori dai limiti (5-1440 minuti)", "l'evento
// deve finire entro mezzanotte" (ending exactly at midnight is allowed).
CmdResult<TimeAndDuration> validate_time_and_duration(const std::optional<std::string>& start_time,
                                                      std::optional<std::int64_t> duration_min);

// Exactly "HH:MM", hours 00..23, minutes 00..59 -> minutes since midnight.
std::optional<int> parse_time_of_day(std::string_view text);

// Exactly "#" and six ASCII hexadecimal digits, either case.
bool is_hex_color(std::string_view text);

// Trimmed of Unicode white space; absent or blank gives none.
std::optional<std::string> trimmed_or_none(const std::optional<std::string>& text);

// A room (instructor) chosen for a lesson: nothing to check without one;
// the one already used (`current`) must still exist; any other must exist
// and not be archived.
CmdResult<void> check_room_usable(sqlite3* conn, std::optional<std::int64_t> chosen, std::optional<std::int64_t> current);
CmdResult<void> check_instructor_usable(sqlite3* conn, std::optional<std::int64_t> chosen,
                                        std::optional<std::int64_t> current);

}  // namespace vt::crm
