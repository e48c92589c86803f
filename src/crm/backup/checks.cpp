#include "crm/backup/checks.h"

#include <optional>
#include <string>
#include <vector>

#include "common/text.h"
#include "crm/agenda/agenda.h"
#include "crm/checkin/checkin.h"
#include "crm/classes/classes.h"
#include "crm/errors.h"
#include "crm/int_text.h"
#include "crm/settings/settings.h"
#include "crm/time.h"

namespace vt::crm::backup {

namespace {

constexpr const char* kUnknownVersion = "versione del backup CRM sconosciuta";
constexpr const char* kNoTables = "backup CRM senza tabelle";
constexpr const char* kNotAList = "la tabella {} non e' un elenco";
constexpr const char* kRefusedValue = "valore non ammesso in {}.{}: {}";
constexpr const char* kUnreadableValue = "valore non valido in {}.{} (riga {}): {}";
constexpr std::int64_t kFirstVersion = 1;
constexpr std::int64_t kLastVersion = 4;

// The settings a document may bring; the tablet switch stays this computer's.
constexpr std::string_view kImportedSettings[] = {
    setting_key::kEnrollmentFeeCents,       setting_key::kCheckinPinEnabled, setting_key::kCheckinAttendanceEnabled,
    setting_key::kCheckinAttendanceSince, setting_key::kCheckinPort,
};

// Compact JSON of a value, whatever bytes its texts hold.
std::string compact(const json& v) { return v.dump(-1, ' ', false, json::error_handler_t::replace); }

// A cell written as the document's member was: null, digits or a string.
std::string compact(const Cell& c) {
    switch (c.kind) {
        case Cell::Kind::Int: return std::to_string(c.i);
        case Cell::Kind::Text: return compact(json(std::string(c.text)));
        case Cell::Kind::Null: break;
    }
    return "null";
}

std::size_t column_index(const TableDef& t, std::string_view column) {
    for (std::size_t i = 0; i < t.columns.size(); ++i)
        if (t.columns[i] == column) return i;
    return t.columns.size();  // never: the checks name columns of the list
}

// What the column holds once stored, as the readers see it.
struct Check {
    const TableDef& table;
    std::span<const Cell> cells;

    const Cell& cell(std::string_view column) const { return cells[column_index(table, column)]; }
    AppError fail(std::string_view column) const {
        return err_invalid_input(fill(kUnreadableValue, {table.name, column, compact(cell("id")), compact(cell(column))}));
    }

    // A date column: NULL is left to the table's own constraints; a number
    // is stored as its digits, which no reader takes for a date.
    CmdResult<void> date(std::string_view column) const {
        const Cell& c = cell(column);
        if (c.kind == Cell::Kind::Null) return {};
        if (c.kind == Cell::Kind::Text && parse_date_text(c.text)) return {};
        return std::unexpected(fail(column));
    }
};

// A cell as its column holds it once stored: a number as its digits.
std::optional<std::string> stored_text(const Cell& c) {
    switch (c.kind) {
        case Cell::Kind::Int: return std::to_string(c.i);
        case Cell::Kind::Text: return std::string(c.text);
        case Cell::Kind::Null: break;
    }
    return std::nullopt;
}

std::optional<std::string_view> view_of(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return std::string_view(*text);
}

// The series' rule through the agenda's own reader of stored rules; its
// fault names the column. NULL in `interval`, `start_date` or `freq` is the
// table's to refuse (NOT NULL), so the reader is given a value it takes
// there; an interval that is no whole number is stored as a text, which
// reads as 0.
CmdResult<void> check_series(const Check& c) {
    const Cell& iv = c.cell("interval");
    std::int64_t interval = 1;
    if (iv.kind == Cell::Kind::Int) interval = iv.i;
    else if (iv.kind == Cell::Kind::Text) interval = parse_setting_int(iv.text).value_or(0);
    const std::vector<std::string> codes = split_comma_list(stored_text(c.cell("by_weekday")).value_or(""));
    const auto start = stored_text(c.cell("start_date"));
    const auto freq = stored_text(c.cell("freq"));
    const auto until = stored_text(c.cell("until_date"));
    const StoredRule rule{interval,
                          codes,
                          start ? std::string_view(*start) : std::string_view("1970-01-01"),
                          freq ? std::string_view(*freq) : word_of(kFreqs, Freq::None),
                          view_of(until),
                          std::nullopt};
    if (auto r = read_stored_rule(rule); !r) return std::unexpected(c.fail(r.error().column));
    return {};
}

// An exception's dates through the agenda's reader of them.
CmdResult<void> check_exception(const Check& c) {
    for (const char* column : {"original_date", "date"})
        if (!parse_exception_date(column, view_of(stored_text(c.cell(column)))))
            return std::unexpected(c.fail(column));
    return {};
}

bool is_switch(std::string_view v) { return v == "0" || v == "1"; }

}  // namespace

bool known_version(std::int64_t v) { return v >= kFirstVersion && v <= kLastVersion; }

AppError unknown_version() { return err_invalid_input(kUnknownVersion); }
AppError no_tables() { return err_invalid_input(kNoTables); }
AppError not_a_list(std::string_view table) { return err_invalid_input(fill(kNotAList, {table})); }

AppError refused_value(std::string_view table, std::string_view column, const json& value) {
    return err_invalid_input(fill(kRefusedValue, {table, column, compact(value)}));
}

bool imported_setting(std::string_view key) {
    for (auto known : kImportedSettings)
        if (key == known) return true;
    return false;
}

CmdResult<void> check_setting(std::string_view key, std::string_view value, const json* member) {
    auto bad = [&] {
        return std::unexpected(
            err_invalid_input(fill(kUnreadableValue, {"crm_settings", "value", key, member ? compact(*member) : "null"})));
    };
    if (key == setting_key::kEnrollmentFeeCents) {
        auto fee = parse_setting_int(value);
        if (!fee) return bad();
        if (*fee < 0) return std::unexpected(err_invalid_input(msg::kNegativeFee));
    } else if (key == setting_key::kCheckinPort) {
        auto port = parse_setting_int(value);
        if (!port) return bad();
        if (*port < 1024 || *port > 65535) return std::unexpected(err_invalid_input(msg::kPortRange));
    } else if (key == setting_key::kCheckinPinEnabled || key == setting_key::kCheckinAttendanceEnabled) {
        if (!is_switch(value)) return bad();
    } else if (key == setting_key::kCheckinAttendanceSince) {
        if (!value.empty() && !parse_date_text(value)) return bad();
    }
    return {};
}

CmdResult<void> check_row(const TableDef& table, std::span<const Cell> cells) {
    const Check c{table, cells};
    if (table.name == "members") {
        // Only credentials the program could have issued.
        for (auto [col, form] : {std::pair{"checkin_pin", &issued_pin_form}, std::pair{"checkin_code", &issued_code_form}}) {
            const Cell& v = c.cell(col);
            if (v.kind == Cell::Kind::Null) continue;
            if (v.kind != Cell::Kind::Text || !form(v.text)) return std::unexpected(c.fail(col));
        }
    } else if (table.name == "subscriptions") {
        for (auto col : {"start_date", "end_date", "cancelled_on"})
            if (auto r = c.date(col); !r) return r;
    } else if (table.name == "subscription_suspensions") {
        for (auto col : {"from_date", "to_date"})
            if (auto r = c.date(col); !r) return r;
    } else if (table.name == "agenda_series") {
        return check_series(c);
    } else if (table.name == "agenda_exceptions") {
        return check_exception(c);
    } else if (table.name == "crm_bookings") {
        return c.date("occurrence_date");
    }
    return {};
}

}  // namespace vt::crm::backup
