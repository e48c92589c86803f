// Agenda series and their per-occurrence exceptions in SQLite: reading one
// or all series and exceptions, creating a series, the scoped edits (one
// occurrence, an occurrence and all that follow, the whole series) and
// deletions, the done mark of a reminder's occurrence, and the handlers of
// crm_series_create, crm_series_get and crm_occurrence_set_done.
//
// Every write runs inside the transaction of its command and uses no
// savepoint of its own: a failure at any step leaves the database as it
// was once the command rolls back. Rules are checked before the first write.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/app_error.h"
#include "crm/agenda/agenda.h"
#include "crm/args.h"
#include "crm/classes/series_rules.h"

struct sqlite3;

namespace vt::crm {

struct Ctx;

// The occurrences a scoped edit or deletion touches; `day` is the original
// date of the chosen occurrence (One, Following).
struct EditScope {
    Scope kind = Scope::All;
    std::int64_t day = 0;
    bool operator==(const EditScope&) const = default;
};

// ---- reading -----------------------------------------------------------------------

// The series, or {"crm/series-not-found", "serie inesistente"}.
CmdResult<Series> get_series(sqlite3* conn, std::int64_t id);

// Every series, by id.
CmdResult<std::vector<Series>> load_all_series(sqlite3* conn);

// The series' exceptions by original date. A stored date that cannot be read
// fails the read with "db/io" naming the column and the text.
CmdResult<std::vector<SeriesException>> load_series_exceptions(sqlite3* conn, std::int64_t series_id);

// Series id -> its exceptions, each list by original date.
CmdResult<std::unordered_map<std::int64_t, std::vector<SeriesException>>> load_all_exceptions(sqlite3* conn);

// The series among `ids` that exist, by id.
CmdResult<std::vector<Series>> load_series_of(sqlite3* conn, const std::vector<std::int64_t>& ids);

// The exceptions of the series among `ids` that have some, each list by
// original date; a series with a stored date that cannot be read holds the
// failure load_series_exceptions answers for it.
CmdResult<std::unordered_map<std::int64_t, CmdResult<std::vector<SeriesException>>>> load_exceptions_of(
    sqlite3* conn, const std::vector<std::int64_t>& ids);

// A stored exception date (`original_date`, `date`): none stays none; a text
// that is no date is the conversion text "data non valida (<column>): <text>".
std::expected<std::optional<std::int64_t>, std::string> parse_exception_date(std::string_view column,
                                                                             std::optional<std::string_view> text);

// ---- writing -----------------------------------------------------------------------

// Inserts the series with `created_at` = now; the new id.
CmdResult<std::int64_t> insert_series(sqlite3* conn, const ValidatedSeries& v, std::string_view now);

// The scope text against the rule: a single event is always All; "all";
// "one" and "following" need an occurrence date ("serve la data
// dell'occorrenza", crm/invalid-date, crm/occurrence-not-found); "following"
// on the first occurrence is All; anything else "portata sconosciuta: <scope>".
CmdResult<EditScope> resolve_scope(const Recurrence& rule, std::string_view scope,
                                   const std::optional<std::string>& occurrence_date);

// The stored series' rule, then resolve_scope.
CmdResult<EditScope> recheck_stored_series(const Series& series, std::string_view scope,
                                           const std::optional<std::string>& occurrence_date);

// Ends the series on the day before `day` (a count becomes that until date)
// and deletes its exceptions from `day` on.
CmdResult<void> truncate_series_before(sqlite3* conn, std::int64_t id, std::int64_t day);

// Deletes the series' exceptions, then the series.
CmdResult<void> delete_series_rows(sqlite3* conn, std::int64_t id);

// All: the series rewritten (exceptions that no longer fall on the new rule
// go); Following: the series ends before the chosen occurrence and the input
// becomes a new series (an unchanged count carried over so that both parts
// keep the first number of occurrences); One: the chosen occurrence moved or
// changed. Answers the new series for Following, the series otherwise.
CmdResult<Series> update_series_scoped(sqlite3* conn, std::int64_t id, const SeriesInput& in, std::string_view scope,
                                       const std::optional<std::string>& occurrence_date, std::string_view now);

// All: the series and its exceptions go; Following: the series ends before
// the chosen occurrence; One: the occurrence is skipped (a move or a done
// mark of it is wiped).
CmdResult<void> delete_series_scoped(sqlite3* conn, std::int64_t id, std::string_view scope,
                                     const std::optional<std::string>& occurrence_date);

// Marks (or unmarks) a reminder's occurrence done; see the handler.
CmdResult<void> set_occurrence_done(sqlite3* conn, std::int64_t series_id, std::string_view occurrence_date, bool done,
                                    std::string_view now);

// ---- handlers ------------------------------------------------------------------------

CmdResult<Series> crm_series_create(const Ctx& ctx, Input<SeriesInput>& arg);
CmdResult<Series> crm_series_get(const Ctx& ctx, Id& arg);
CmdResult<void> crm_occurrence_set_done(const Ctx& ctx, SetDone& arg);

}  // namespace vt::crm
