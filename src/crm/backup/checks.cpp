#include "crm/backup/checks.h"

#include <optional>

#include "common/text.h"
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

constexpr std::string_view kFrequencies[] = {"none", "daily", "weekly", "monthly", "yearly"};
constexpr std::string_view kWeekdays[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};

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

// The series' rule as the agenda reads it back: interval positive, a weekly
// rule with at least one weekday code, start date, frequency, until date.
CmdResult<void> check_series(const Check& c) {
    if (const Cell& iv = c.cell("interval"); iv.kind != Cell::Kind::Null) {
        std::optional<std::int64_t> n;
        if (iv.kind == Cell::Kind::Int) n = iv.i;
        else n = parse_setting_int(iv.text);
        if (!n || *n <= 0) return std::unexpected(c.fail("interval"));
    }
    const Cell& freq = c.cell("freq");
    if (freq.kind == Cell::Kind::Text && freq.text == "weekly") {
        const Cell& days = c.cell("by_weekday");
        bool any = false;
        if (days.kind == Cell::Kind::Text)
            for (const auto& code : split_comma_list(days.text))
                for (auto w : kWeekdays)
                    if (code == w) any = true;
        if (!any) return std::unexpected(c.fail("by_weekday"));
    }
    if (auto r = c.date("start_date"); !r) return r;
    if (freq.kind != Cell::Kind::Null) {
        bool known = false;
        if (freq.kind == Cell::Kind::Text)
            for (auto f : kFrequencies)
                if (freq.text == f) known = true;
        if (!known) return std::unexpected(c.fail("freq"));
    }
    return c.date("until_date");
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
    if (table.name == "subscriptions") {
        for (auto col : {"start_date", "end_date", "cancelled_on"})
            if (auto r = c.date(col); !r) return r;
    } else if (table.name == "subscription_suspensions") {
        for (auto col : {"from_date", "to_date"})
            if (auto r = c.date(col); !r) return r;
    } else if (table.name == "agenda_series") {
        return check_series(c);
    } else if (table.name == "agenda_exceptions") {
        for (auto col : {"original_date", "date"})
            if (auto r = c.date(col); !r) return r;
    } else if (table.name == "crm_bookings") {
        return c.date("occurrence_date");
    }
    return {};
}

}  // namespace vt::crm::backup
