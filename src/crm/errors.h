// The CRM's error vocabulary: every failure of a `crm` sub-command is an
// AppError with one of the codes below and an Italian message. The builders
// here are the only way CRM code makes errors; database failures go through
// crm_error_from_sql / crm_error_from_store so that their codes stay the
// store's.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "common/app_error.h"
#include "store/errors.h"

// Declared here so that crm_error_from_sql can take a connection pointer without every includer
// pulling in sqlite3.h; errors.cpp includes it for sqlite3_errmsg.
struct sqlite3;

namespace vt::crm {

// The codes the CRM answers ("crm/..."), as the front-end knows them.
namespace code {
// These constants are pointers to text: compare a code through std::string or std::string_view,
// since == between two const char* compares addresses.
inline constexpr const char* kUnknownCommand = "crm/unknown-command";
inline constexpr const char* kInvalidInput = "crm/invalid-input";
// For a date handed in by a caller. A bad date read back from the database is a db/corrupt error
// instead, made with err_corrupt.
inline constexpr const char* kInvalidDate = "crm/invalid-date";
inline constexpr const char* kInvalidRecurrence = "crm/invalid-recurrence";
inline constexpr const char* kRangeTooWide = "crm/range-too-wide";
inline constexpr const char* kMemberNotFound = "crm/member-not-found";
inline constexpr const char* kMemberArchived = "crm/member-archived";
inline constexpr const char* kAthleteLinked = "crm/athlete-linked";
inline constexpr const char* kTaxCodeTaken = "crm/tax-code-taken";
inline constexpr const char* kCertificateNotFound = "crm/certificate-not-found";
inline constexpr const char* kPlanNotFound = "crm/plan-not-found";
inline constexpr const char* kPlanInactive = "crm/plan-inactive";
inline constexpr const char* kSubscriptionNotFound = "crm/subscription-not-found";
inline constexpr const char* kSubscriptionOverlap = "crm/subscription-overlap";
inline constexpr const char* kSubscriptionAlreadyRenewed = "crm/subscription-already-renewed";
inline constexpr const char* kSubscriptionHasRenewal = "crm/subscription-has-renewal";
inline constexpr const char* kSubscriptionCancelled = "crm/subscription-cancelled";
inline constexpr const char* kSubscriptionNotActive = "crm/subscription-not-active";
inline constexpr const char* kSuspensionOverlap = "crm/suspension-overlap";
inline constexpr const char* kSuspensionOpen = "crm/suspension-open";
inline constexpr const char* kNoOpenSuspension = "crm/no-open-suspension";
inline constexpr const char* kSeriesNotFound = "crm/series-not-found";
inline constexpr const char* kOccurrenceNotFound = "crm/occurrence-not-found";
inline constexpr const char* kRoomNotFound = "crm/room-not-found";
inline constexpr const char* kRoomArchived = "crm/room-archived";
inline constexpr const char* kInstructorNotFound = "crm/instructor-not-found";
inline constexpr const char* kInstructorArchived = "crm/instructor-archived";
inline constexpr const char* kCourseNotFound = "crm/course-not-found";
inline constexpr const char* kCourseArchived = "crm/course-archived";
inline constexpr const char* kBookingNotFound = "crm/booking-not-found";
inline constexpr const char* kAlreadyBooked = "crm/already-booked";
// No text in msg bears this name, so whoever raises this code passes its own message to
// crm_error_new.
inline constexpr const char* kBookingNeedsForce = "crm/booking-needs-force";
inline constexpr const char* kLessonPast = "crm/lesson-past";
inline constexpr const char* kLessonFuture = "crm/lesson-future";
inline constexpr const char* kLessonHasHistory = "crm/lesson-has-history";
inline constexpr const char* kVisitNotFound = "crm/visit-not-found";
inline constexpr const char* kClientIdConflict = "crm/client-id-conflict";
inline constexpr const char* kCheckinUnknown = "crm/checkin-unknown";
inline constexpr const char* kPinTaken = "crm/pin-taken";
inline constexpr const char* kNoFreePin = "crm/no-free-pin";
inline constexpr const char* kDeviceNotFound = "crm/device-not-found";
inline constexpr const char* kDeviceUnknown = "crm/device-unknown";
// This text is also the beginning of "crm/checkin-server-off", so a test by prefix would take one
// code for the other; compare whole codes. No text in msg bears this name either.
inline constexpr const char* kCheckinServer = "crm/checkin-server";
inline constexpr const char* kCheckinServerOff = "crm/checkin-server-off";
}  // namespace code

// Every "crm/" code, in the order above (44 of them).
std::span<const char* const> all_codes();

// The fixed messages, and the patterns of those that carry values ("{}").
namespace msg {
// command entry, dispatch and decoding
inline constexpr const char* kUnknownCommand = "operazione sconosciuta: {}";
inline constexpr const char* kBadArguments = "argomenti non validi: {}";
// Exactly one credential is asked for, so giving none breaks the rule as much as giving two. The
// three argument names stand untranslated in the text and have to follow if the arguments are
// renamed.
inline constexpr const char* kOneCredential = "serve uno solo fra memberId, code e pin";
// err_invalid_date fills the label first and the rejected text second: "dal" and "2024-13-01" give
// "data non valida in dal: «2024-13-01»". The guillemets are written as escapes, so they do not
// depend on the encoding the compiler assumes for the source.
inline constexpr const char* kInvalidDate = "data non valida in {}: \u00AB{}\u00BB";
// settings
inline constexpr const char* kNegativeFee = "la quota d'iscrizione non puo' essere negativa";
// The bounds are part of the text, so they must change together with the check. Ports below 1024
// are the privileged ones on Unix systems, and 65535 is the largest 16-bit port number.
inline constexpr const char* kPortRange = "la porta del tablet va da 1024 a 65535";
inline constexpr const char* kBadSystemDate = "data di sistema non valida";
// recurrence
inline constexpr const char* kUnknownFrequency = "frequenza sconosciuta";
// Both limits are allowed values: the nearest intervals this text refuses are 0 and 100.
inline constexpr const char* kIntervalRange = "intervallo fuori dai limiti (1-99)";
// The last day whose year has four digits. Up to it, YYYY-MM-DD dates keep ten characters and sort
// as text in calendar order, which the visit queries rely on.
inline constexpr const char* kPastLastDay = "la serie finirebbe dopo il 9999-12-31";
// The rule works in both directions: a weekly series must name its weekdays, and a series of
// another frequency must name none.
inline constexpr const char* kWeekdaysOnlyWeekly =
    "i giorni della settimana valgono solo, e sono obbligatori, per le serie settimanali";
inline constexpr const char* kUnknownWeekday = "giorno della settimana sconosciuto";
// Objects only to an end date and a count given together; it says nothing against a series that
// has neither.
inline constexpr const char* kUntilOrCount = "una serie finisce a una data oppure dopo un numero di volte, non entrambe";
// Speaks of an end strictly before the start: for a series starting on 2024-03-10 it fits an end
// on 2024-03-09, not one on the same day.
inline constexpr const char* kEndBeforeStart = "la fine della serie precede l'inizio";
// Limits included: 1 and 1000 are allowed, 0 and 1001 are not.
inline constexpr const char* kCountRange = "numero di ripetizioni fuori dai limiti (1-1000)";
inline constexpr const char* kSingleNoRule = "un evento singolo non ha regola di ripetizione";
// The chosen occurrence's own day is still allowed: with 10 March chosen, the following ones may
// begin on 10 March but not on 9 March.
inline constexpr const char* kFollowingBeforeOccurrence = "le successive non possono cominciare prima dell'occorrenza scelta";
// ranges
inline constexpr const char* kAtMostMonths = "al massimo {} mesi";
// The limit is filled in, so ranges with different limits can share the pattern. The noun is a
// fixed plural: 31 gives "al massimo 31 giorni", while 1 would read wrongly.
inline constexpr const char* kAtMostDays = "al massimo {} giorni";
// not found / state
inline constexpr const char* kMemberNotFound = "iscritto inesistente";
inline constexpr const char* kMemberArchived = "l'iscritto e' archiviato";
inline constexpr const char* kAthleteLinked = "l'atleta {} e' gia' collegato a un altro iscritto";
inline constexpr const char* kTaxCodeTaken = "codice fiscale gia' presente: {}";
inline constexpr const char* kCertificateNotFound = "certificato inesistente";
inline constexpr const char* kPlanNotFound = "piano inesistente";
inline constexpr const char* kPlanInactive = "il piano non e' piu' in vendita";
inline constexpr const char* kSubscriptionNotFound = "abbonamento inesistente";
// Values go in from left to right: "Mensile", "2024-01-01" and "2024-01-31" give "si sovrappone
// all'abbonamento Mensile (2024-01-01 - 2024-01-31)".
inline constexpr const char* kSubscriptionOverlap = "si sovrappone all'abbonamento {} ({} - {})";
// No code above bears this name, so this text has to go out under one of the others.
inline constexpr const char* kSubscriptionNotExpired = "l'abbonamento non e' ancora scaduto: va rinnovato dalla scadenza";
inline constexpr const char* kSubscriptionAlreadyRenewed = "l'abbonamento e' gia' stato rinnovato";
// Sets the order for undoing a chain: the renewal is cancelled first, then the subscription it
// renewed.
inline constexpr const char* kSubscriptionHasRenewal = "l'abbonamento ha un rinnovo: va disdetto prima il rinnovo";
inline constexpr const char* kSubscriptionCancelled = "l'abbonamento e' disdetto";
// Activity is stated for one day, which fills the place; the same subscription may be active on
// another.
inline constexpr const char* kSubscriptionNotActive = "l'abbonamento non e' attivo il {}";
inline constexpr const char* kSuspensionOverlap = "si sovrappone a un'altra sospensione";
// Sets an order of calls: the open suspension is closed first, and the renewal comes after.
inline constexpr const char* kSuspensionOpen = "c'e' una sospensione aperta: va chiusa prima del rinnovo";
inline constexpr const char* kNoOpenSuspension = "nessuna sospensione aperta";
inline constexpr const char* kSeriesNotFound = "serie inesistente";
inline constexpr const char* kNoOccurrence = "nessuna occorrenza il {}";
// Same shape as kNoOccurrence, worded for lessons; the place takes the day that was looked up.
inline constexpr const char* kNoLesson = "nessuna lezione il {}";
inline constexpr const char* kRoomNotFound = "sala inesistente";
inline constexpr const char* kRoomArchived = "la sala e' archiviata";
inline constexpr const char* kInstructorNotFound = "istruttore inesistente";
inline constexpr const char* kInstructorArchived = "l'istruttore e' archiviato";
inline constexpr const char* kCourseNotFound = "corso inesistente";
inline constexpr const char* kCourseArchived = "il corso e' archiviato";
inline constexpr const char* kBookingNotFound = "prenotazione inesistente";
inline constexpr const char* kAlreadyBooked = "l'iscritto e' gia' prenotato a questa lezione";
inline constexpr const char* kLessonPast = "la lezione e' gia' passata";
inline constexpr const char* kLessonFuture = "la lezione non c'e' ancora stata";
// Also tells the user the way out: deleting from a date on leaves the lessons before that date in
// the series.
inline constexpr const char* kLessonHasHistory = "la serie ha lezioni passate con prenotazioni: cancellala da una data in poi";
inline constexpr const char* kVisitNotFound = "passaggio inesistente";
inline constexpr const char* kClientIdConflict = "identificativo del passaggio gia' usato altrove";
inline constexpr const char* kCheckinUnknownMember = "iscritto non riconosciuto";
// Names code and PIN together, so the answer does not tell which of the two was tried.
inline constexpr const char* kCheckinUnknownCredential = "codice o PIN non riconosciuto";
inline constexpr const char* kPinTaken = "PIN gia' usato da un altro iscritto";
inline constexpr const char* kNoFreePin = "nessun PIN libero: tutti i PIN sono gia' assegnati";
inline constexpr const char* kDeviceNotFound = "dispositivo inesistente";
inline constexpr const char* kDeviceUnknown = "dispositivo non collegato";
inline constexpr const char* kCheckinServerOff = "il server degli ingressi e' spento";
// stored values a reader cannot use (code db/corrupt)
inline constexpr const char* kStoredDate = "data non valida nel database: {}";
// The first place says which value is bad, the second shows it: "inizio" and "2024-02-30" give
// "data non valida nel database (inizio): 2024-02-30".
inline constexpr const char* kStoredDateOf = "data non valida nel database ({}): {}";
// Passed to err_corrupt, it follows the store's prefix: "database illeggibile o corrotto:
// intervallo non valido nel database". kIntervalRange is the text for an interval given as input.
inline constexpr const char* kStoredInterval = "intervallo non valido nel database";
inline constexpr const char* kStoredFrequency = "frequenza non valida nel database";
// The stored counterpart of kWeekdaysOnlyWeekly, covering only one half of that rule: a weekly
// series with no weekdays.
inline constexpr const char* kStoredWeeklyNoDays = "serie settimanale senza giorni nel database";
}  // namespace msg

// An error with a code and a message that is taken over as it is.
AppError crm_error_new(std::string_view code, std::string message);

// {"crm/invalid-input", message}.
AppError err_invalid_input(std::string message);

// {"crm/unknown-command", "operazione sconosciuta: <name>"}.
AppError err_unknown_command(std::string_view name);

// {"crm/invalid-date", "data non valida in <label>: «<text>»"}.
AppError err_invalid_date(std::string_view label, std::string_view text);

// A store failure as the CRM answers it: the kind's code and message.
AppError crm_error_from_store(const store::StoreError& e);

// A SQLite failure (result code and SQLite's text of it, which may be null)
// through the store's conversion.
AppError crm_error_from_sql(int rc, const char* message);

// The same, taking SQLite's text from the connection's last error.
AppError crm_error_from_sql(sqlite3* conn, int rc);

// {"db/corrupt", "database illeggibile o corrotto: <text>"}: a stored value a
// reader cannot use.
AppError err_corrupt(std::string text);

}  // namespace vt::crm
