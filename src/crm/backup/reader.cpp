/*
 * Turns the JSON events of a backup document into checked rows and writes them as they complete. A
 * stack of frames says where in the document the reader stands, and a slot says what the last key
 * announced. Values without a place there are skipped by depth, while containers standing where a
 * cell belongs are captured whole for the failure message. Failures are remembered by the table's
 * place in the fixed list while the events go on, so finish() must be called after the last event
 * to give the verdict. Without a connection the same path checks and writes nothing.
 */
#include "crm/backup/reader.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>

#include "common/text.h"
#include "crm/errors.h"
#include "crm/settings/settings.h"

namespace vt::crm::backup {

namespace {

constexpr std::string_view kSettingsTable = "crm_settings";
// Tables are filled in the document's order, so a child row may be inserted before its parent;
// deferring moves the foreign key test from the single statement to the commit. SQLite switches
// this off again when the transaction ends.
constexpr const char* kDeferForeignKeys = "PRAGMA defer_foreign_keys = ON";
constexpr const char* kClearSettings = "DELETE FROM crm_settings WHERE key <> 'schema_version'";
constexpr const char* kInsertSetting = "INSERT INTO crm_settings (key, value) VALUES (?1, ?2)";
constexpr const char* kSettingDefaults =
    "INSERT OR IGNORE INTO crm_settings (key, value) VALUES ('checkin_pin_enabled', '1'), "
    "('checkin_tablet_enabled', '0'), ('checkin_attendance_enabled', '0'), ('checkin_attendance_since', ''), "
    "('checkin_port', '8787')";
constexpr const char* kForeignKeyCheck = "SELECT count(*) FROM pragma_foreign_key_check";
constexpr const char* kBrokenReferences = "backup CRM incoerente: {} riferimenti senza destinazione";

// Ranks order the failures: set-up -1, settings 0, then the table's index plus 1. A write needs a
// rank below the failed one, so a failed set-up at -1 stops all writes.
constexpr int kSetupRank = -1;
constexpr int kSettingsRank = 0;

// A row whose column the schema requires came without it: the constraint's
// failure, telling the column and the row's id.
std::optional<AppError> missing_required(sqlite3* conn, const TableDef& t, std::span<const Cell> cells, AppError e) {
    // Reads the connection's last error, so it must be called right after the failed run, before
    // another statement replaces the code and message. Other failures give nullopt and keep their
    // own error.
    if (!conn || sqlite3_extended_errcode(conn) != SQLITE_CONSTRAINT_NOTNULL) return std::nullopt;
    // "NOT NULL constraint failed: <table>.<column>"
    std::string_view msg = sqlite3_errmsg(conn);
    // "NOT NULL constraint failed: agenda_series.start_date" is cut after the last dot and leaves
    // start_date. The view points into SQLite's own message, so it must be used before the next
    // call on the connection.
    const auto dot = msg.rfind('.');
    if (dot == std::string_view::npos) return std::nullopt;
    const std::string_view column = msg.substr(dot + 1);
    // Stays "?" when the row has no id or a null one. A text id is written as JSON, so "7" keeps
    // its quotes and can be told from the number 7.
    std::string id = "?";
    for (std::size_t c = 0; c < t.columns.size() && c < cells.size(); ++c) {
        if (t.columns[c] != "id") continue;
        if (cells[c].kind == Cell::Kind::Int) id = std::to_string(cells[c].i);
        else if (cells[c].kind == Cell::Kind::Text) id = json(std::string(cells[c].text)).dump();
    }
    e.message = fill("valore mancante in {}.{}, riga con id {}", {t.name, column, id});
    return e;
}

// The member's text; the empty text (bound as text, never as NULL) when it
// is missing or no string.
std::string_view text_of(const std::optional<json>& v) {
    return v && v->is_string() ? std::string_view(v->get_ref<const std::string&>()) : std::string_view("");
}

// Binds one converted row to ?1..?n; texts stay where they are until the
// step is done. A failure to bind is answered by the step.
void bind_cells(Stmt& st, const std::vector<Cell>& cells) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const int pos = static_cast<int>(i + 1);
        const Cell& c = cells[i];
        switch (c.kind) {
            case Cell::Kind::Null: st.bind(pos, std::nullopt); break;
            case Cell::Kind::Int: st.bind(pos, c.i); break;
            case Cell::Kind::Text: st.bind_static(pos, c.text); break;
        }
    }
}

}  // namespace

// The row buffer is sized once for the widest table and reused by all of them, so a column index
// of any table falls inside it.
ImportReader::ImportReader(sqlite3* conn) : conn_(conn) {
    inserts_.resize(backup_tables().size());
    std::size_t widest = 0;
    for (const auto& t : backup_tables()) widest = std::max(widest, t.columns.size());
    row_.resize(widest);
    cells_.reserve(widest);
}

// ---- events ----------------------------------------------------------------------

bool ImportReader::null_value() { return scalar(nullptr, 0, {}, Member::Kind::Null); }
bool ImportReader::integer(std::int64_t v) { return scalar(nullptr, v, {}, Member::Kind::Int); }
bool ImportReader::text(std::string_view v) { return scalar(nullptr, 0, v, Member::Kind::Text); }

bool ImportReader::unsigned_integer(std::uint64_t v) {
    // nlohmann's parser reports non-negative integers as unsigned, so ordinary ids arrive here.
    // 9223372036854775807 still becomes an Int; 9223372036854775808 does not fit and is refused,
    // with its digits kept for the message.
    if (v <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return scalar(nullptr, static_cast<std::int64_t>(v), {}, Member::Kind::Int);
    const json value(v);
    return scalar(&value, 0, {}, Member::Kind::Refused);
}

bool ImportReader::boolean(bool v) {
    const json value(v);
    return scalar(&value, 0, {}, Member::Kind::Refused);
}

bool ImportReader::floating(double v) {
    const json value(v);
    return scalar(&value, 0, {}, Member::Kind::Refused);
}

bool ImportReader::other(const json& v) { return scalar(&v, 0, {}, Member::Kind::Refused); }

// A value that is no container. `other` holds it when it is neither null, an
// integer of 64 signed bits nor a text.
bool ImportReader::scalar(const json* other, std::int64_t i, std::string_view s, Member::Kind kind) {
    // Skipping and capturing exclude each other, since neither can start inside the other. Both
    // are tested before the frames, which keep standing where the container began.
    if (skip_depth_ > 0) return true;
    if (!capture_.empty()) {
        switch (kind) {
            case Member::Kind::Null: add_captured(json(nullptr)); break;
            case Member::Kind::Int: add_captured(json(i)); break;
            case Member::Kind::Text: add_captured(json(std::string(s))); break;
            default: add_captured(*other); break;
        }
        return true;
    }
    if (frames_.empty()) return true;  // a document that is no object
    switch (frames_.back()) {
        case Frame::Document:
            // The version must be a whole number: 4 passes, while "4" arrives as Text and 4.0 as
            // Refused, and both leave the flag false.
            if (slot_ == Slot::Version) version_ok_ = kind == Member::Kind::Int && known_version(i);
            else if (slot_ == Slot::Tables) tables_object_ = false;
            break;
        case Frame::Tables:
            if (slot_ == Slot::Table) refuse(table_ + 1, not_a_list(table_name()));
            break;
        case Frame::Rows:
            // A bare value in the list, such as 7, counts as a row whose columns are all absent,
            // so it goes through the checks and the insert as a row of NULLs instead of being
            // dropped.
            start_row();
            end_row();
            break;
        case Frame::Row:
            if (slot_ == Slot::Column) {
                Member& m = row_[static_cast<std::size_t>(column_)];
                m.kind = kind;
                if (kind == Member::Kind::Int) m.i = i;
                else if (kind == Member::Kind::Text) m.text.assign(s);
                else if (kind == Member::Kind::Refused) m.refused = *other;
            }
            break;
        case Frame::Settings:
            // Cleared first, or end_entry would take the key and value of the previous entry for
            // this one's.
            entry_key_.reset();
            entry_value_.reset();
            end_entry();
            break;
        case Frame::Entry:
            if (slot_ == Slot::EntryKey || slot_ == Slot::EntryValue) {
                json v = kind == Member::Kind::Null   ? json(nullptr)
                         : kind == Member::Kind::Int  ? json(i)
                         : kind == Member::Kind::Text ? json(std::string(s))
                                                      : *other;
                (slot_ == Slot::EntryKey ? entry_key_ : entry_value_) = std::move(v);
            }
            break;
    }
    return true;
}

bool ImportReader::start_object() { return open(true); }
bool ImportReader::start_array() { return open(false); }

bool ImportReader::open(bool object) {
    if (skip_depth_ > 0) {
        // Counts the open containers of an ignored value: for [[1],2] the depth goes 1, 2, 1, 0,
        // and at 0 the next event belongs to the frame again.
        ++skip_depth_;
        return true;
    }
    if (!capture_.empty()) {
        capture_.push_back(add_captured(object ? json::object() : json::array()));
        return true;
    }
    if (frames_.empty()) {
        object_ = object;
        if (object) frames_.push_back(Frame::Document);
        else skip_depth_ = 1;
        return true;
    }
    switch (frames_.back()) {
        case Frame::Document:
            if (slot_ == Slot::Version) version_ok_ = false;
            if (slot_ == Slot::Tables) {
                tables_object_ = object;
                if (object) {
                    frames_.push_back(Frame::Tables);
                    // The old data goes as soon as the tables open, before the rows are judged, so
                    // a document that fails later relies on the rollback around the import.
                    if (conn_ && !set_up_) set_up();
                    return true;
                }
            }
            skip_depth_ = 1;
            return true;
        case Frame::Tables:
            if (slot_ == Slot::Table) {
                if (!object) {
                    frames_.push_back(table_ < 0 ? Frame::Settings : Frame::Rows);
                    return true;
                }
                refuse(table_ + 1, not_a_list(table_name()));
            }
            skip_depth_ = 1;
            return true;
        case Frame::Rows:
            start_row();
            if (object) {
                frames_.push_back(Frame::Row);
                return true;
            }
            end_row();  // a row that is no object has no members
            skip_depth_ = 1;
            return true;
        case Frame::Row:
            // No container can be a cell, but it is kept whole because the refusal prints it; one
            // under an unknown name is skipped without being stored.
            if (slot_ == Slot::Column) start_capture(object);
            else skip_depth_ = 1;
            return true;
        case Frame::Settings:
            entry_key_.reset();
            entry_value_.reset();
            if (object) {
                frames_.push_back(Frame::Entry);
                slot_ = Slot::Ignored;
                return true;
            }
            end_entry();
            skip_depth_ = 1;
            return true;
        case Frame::Entry:
            if (slot_ == Slot::EntryKey || slot_ == Slot::EntryValue) start_capture(object);
            else skip_depth_ = 1;
            return true;
    }
    return true;
}

bool ImportReader::end_object() { return close(); }
bool ImportReader::end_array() { return close(); }

bool ImportReader::close() {
    if (skip_depth_ > 0) {
        --skip_depth_;
        return true;
    }
    if (!capture_.empty()) {
        capture_.pop_back();
        if (capture_.empty()) captured();
        return true;
    }
    if (frames_.empty()) return true;
    const Frame f = frames_.back();
    frames_.pop_back();
    // A row is judged when it closes, since its members may come in any order and a repeated one
    // overwrites the earlier value.
    if (f == Frame::Row) end_row();
    else if (f == Frame::Entry) end_entry();
    return true;
}

bool ImportReader::key(std::string_view k) {
    if (skip_depth_ > 0) return true;
    if (!capture_.empty()) {
        capture_key_.assign(k);
        return true;
    }
    if (frames_.empty()) return true;
    switch (frames_.back()) {
        case Frame::Document:
            if (k == "version") {
                slot_ = Slot::Version;
                version_ok_ = false;
            } else if (k == "tables") {
                // Rows of the first "tables" may already be written, so the second cannot simply
                // win. Returning false stops the parser, and repeated_ tells the caller that this
                // is no syntax error but a document to be read whole from the start.
                if (tables_seen_) {
                    repeated_ = true;
                    return false;
                }
                tables_seen_ = true;
                slot_ = Slot::Tables;
            } else {
                slot_ = Slot::Ignored;
            }
            break;
        case Frame::Tables: {
            int index = -2;
            if (k == kSettingsTable) index = -1;
            else if (const TableDef* t = find_backup_table(k)) index = static_cast<int>(t - backup_tables().data());
            if (index == -2) {
                slot_ = Slot::Ignored;
                break;
            }
            // Bit 0 stands for the settings (index -1) and bit 1 for the first table; index 3
            // gives 1 << 4 = 16. With 32 bits the list can hold at most 31 tables.
            const std::uint32_t bit = std::uint32_t{1} << (index + 1);
            if (seen_tables_ & bit) {
                repeated_ = true;
                return false;
            }
            seen_tables_ |= bit;
            enter_table(index);
            slot_ = Slot::Table;
            break;
        }
        case Frame::Row:
            column_ = column_of(k);
            slot_ = column_ < 0 ? Slot::Ignored : Slot::Column;
            break;
        case Frame::Entry:
            slot_ = k == "key" ? Slot::EntryKey : k == "value" ? Slot::EntryValue : Slot::Ignored;
            break;
        default: break;
    }
    return true;
}

// ---- values kept whole ------------------------------------------------------------

void ImportReader::start_capture(bool object) {
    capture_root_ = object ? json::object() : json::array();
    capture_.push_back(&capture_root_);
}

json* ImportReader::add_captured(json v) {
    // The returned pointer stays valid while its container is open: an array may move its elements
    // when it grows, but it grows only after the child it last received has been closed and popped
    // from capture_.
    json& parent = *capture_.back();
    if (parent.is_array()) {
        parent.push_back(std::move(v));
        return &parent.back();
    }
    json& member = parent[capture_key_];
    member = std::move(v);
    return &member;
}

void ImportReader::captured() {
    // The frame did not move during the capture and key() left slot_ and column_ alone, so they
    // still name the member the container belongs to.
    if (frames_.back() == Frame::Row) {
        Member& m = row_[static_cast<std::size_t>(column_)];
        m.kind = Member::Kind::Refused;
        m.refused = std::move(capture_root_);
    } else if (slot_ == Slot::EntryKey) {
        entry_key_ = std::move(capture_root_);
    } else {
        entry_value_ = std::move(capture_root_);
    }
    capture_root_ = json();
}

// ---- tables and rows ---------------------------------------------------------------

std::string_view ImportReader::table_name() const {
    return table_ < 0 ? kSettingsTable : backup_tables()[static_cast<std::size_t>(table_)].name;
}

void ImportReader::enter_table(int index) {
    table_ = index;
    sorted_columns_.clear();
    if (index < 0) return;
    const auto& cols = backup_tables()[static_cast<std::size_t>(index)].columns;
    for (std::size_t i = 0; i < cols.size(); ++i) sorted_columns_.emplace_back(cols[i], static_cast<int>(i));
    std::sort(sorted_columns_.begin(), sorted_columns_.end());
}

// Members mostly come in byte order of their names (as the export writes
// them): the next one is tried first.
int ImportReader::column_of(std::string_view name) {
    // With sorted columns date, id, title and members in that order, each is found by one
    // comparison as the hint goes 0, 1, 2. A name out of order costs a binary search and moves the
    // hint behind it; an unknown name leaves the hint where it was.
    if (column_hint_ < sorted_columns_.size() && sorted_columns_[column_hint_].first == name)
        return sorted_columns_[column_hint_++].second;
    auto it = std::lower_bound(sorted_columns_.begin(), sorted_columns_.end(), name,
                               [](const auto& entry, std::string_view n) { return entry.first < n; });
    if (it == sorted_columns_.end() || it->first != name) return -1;
    column_hint_ = static_cast<std::size_t>(it - sorted_columns_.begin()) + 1;
    return it->second;
}

void ImportReader::start_row() {
    for (auto& m : row_) m.kind = Member::Kind::Absent;
    column_hint_ = 0;
    slot_ = Slot::Ignored;
}

void ImportReader::end_row() {
    const int rank = table_ + 1;
    if (rank >= refused_rank_) return;  // nothing of this table can come first any more
    const TableDef& t = backup_tables()[static_cast<std::size_t>(table_)];
    cells_.clear();
    // Goes through the table's columns, not the document's members, so of several refused values
    // in a row the first in column order is reported. Cell texts are views into row_, which must
    // stay unchanged until the insert has run.
    for (std::size_t c = 0; c < t.columns.size(); ++c) {
        const Member& m = row_[c];
        Cell cell;
        switch (m.kind) {
            case Member::Kind::Absent:
            case Member::Kind::Null: break;
            case Member::Kind::Int:
                cell.kind = Cell::Kind::Int;
                cell.i = m.i;
                break;
            case Member::Kind::Text:
                cell.kind = Cell::Kind::Text;
                cell.text = m.text;
                break;
            case Member::Kind::Refused: refuse(rank, refused_value(t.name, t.columns[c], m.refused)); return;
        }
        cells_.push_back(cell);
    }
    if (auto ok = check_row(t, cells_); !ok) {
        refuse(rank, std::move(ok.error()));
        return;
    }
    // Checks go on without writing once something was refused, because a later table with a lower
    // rank may still hold the value to be reported.
    if (!writing(rank)) return;
    const auto index = static_cast<std::size_t>(table_);
    auto st = prepared(inserts_[index], table_sql(t).insert);
    if (!st) {
        failed(rank, std::move(st.error()));
        return;
    }
    (*st)->reset();
    bind_cells(**st, cells_);
    if (auto ok = (*st)->run(); !ok) {
        if (auto why = missing_required(conn_, t, cells_, ok.error())) return failed(rank, std::move(*why));
        failed(rank, std::move(ok.error()));
    }
}

void ImportReader::end_entry() {
    if (kSettingsRank >= refused_rank_) return;
    const std::string_view key = text_of(entry_key_);
    if (!imported_setting(key)) return;
    const std::string_view value = text_of(entry_value_);
    if (auto ok = check_setting(key, value, entry_value_ ? &*entry_value_ : nullptr); !ok) {
        refuse(kSettingsRank, std::move(ok.error()));
        return;
    }
    if (!writing(kSettingsRank)) return;
    auto st = prepared(insert_setting_, kInsertSetting);
    if (!st) return failed(kSettingsRank, std::move(st.error()));
    (*st)->reset();
    (*st)->bind_all(key, value);
    if (auto ok = (*st)->run(); !ok) failed(kSettingsRank, std::move(ok.error()));
}

// Each statement is prepared once, at its first use.
CmdResult<Stmt*> ImportReader::prepared(std::optional<Stmt>& slot, std::string_view sql) {
    if (!slot) {
        auto st = Stmt::prepare(conn_, sql);
        if (!st) return std::unexpected(std::move(st.error()));
        slot.emplace(std::move(*st));
    }
    return &*slot;
}

// ---- failures and writes -------------------------------------------------------------

void ImportReader::refuse(int rank, AppError e) {
    // The lowest rank wins, and within a rank the first: after a refusal at rank 5, one at rank 2
    // from a table further on replaces it, and a second at rank 2 is ignored. The outcome follows
    // the fixed list, not the order of the document's tables.
    if (rank >= refused_rank_) return;
    refused_rank_ = rank;
    refused_ = std::move(e);
}

void ImportReader::failed(int rank, AppError e) {
    if (rank < failed_rank_) {
        failed_rank_ = rank;
        failed_ = std::move(e);
    }
    // Some failures end the transaction itself; nothing may be written
    // outside it.
    if (sqlite3_get_autocommit(conn_)) gone_ = true;
}

bool ImportReader::writing(int rank) const {
    return conn_ && !gone_ && !refused_ && rank < failed_rank_;
}

// Out with the old data, children before parents, once `tables` opens.
void ImportReader::set_up() {
    set_up_ = true;
    // Must be read before kClearSettings removes it; finish() puts it back.
    auto tablet = get_setting(conn_, setting_key::kCheckinTabletEnabled);
    if (!tablet) return failed(kSetupRank, std::move(tablet.error()));
    tablet_ = tablet->value_or("0");
    if (auto ok = exec_sql(conn_, kDeferForeignKeys); !ok) return failed(kSetupRank, std::move(ok.error()));
    const auto list = backup_tables();
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (auto ok = exec_sql(conn_, table_sql(*it).remove.c_str()); !ok) return failed(kSetupRank, std::move(ok.error()));
    if (auto ok = exec_sql(conn_, kClearSettings); !ok) return failed(kSetupRank, std::move(ok.error()));
}

CmdResult<void> ImportReader::finish() {
    // The version can be judged only now, because the export writes it after the tables, when the
    // rows have already been read.
    if (!object_ || !version_ok_) return std::unexpected(unknown_version());
    if (!tables_seen_ || !tables_object_) return std::unexpected(no_tables());
    // A refused value is reported before a failed write, whatever their ranks.
    if (refused_) return std::unexpected(std::move(*refused_));
    if (failed_) return std::unexpected(std::move(*failed_));
    // A check without a connection ends here, so the database's own constraints and references are
    // met only by a real import.
    if (!conn_) return {};

    // The check-in defaults the document lacks, and this computer's switch.
    if (auto ok = exec_sql(conn_, kSettingDefaults); !ok) return ok;
    if (auto ok = put_setting(conn_, setting_key::kCheckinTabletEnabled, tablet_); !ok) return ok;

    // Every reference must land.
    auto count = Stmt(conn_, kForeignKeyCheck).one([](const SqlRow& r) { return r.column_int(0); });
    if (!count) return std::unexpected(std::move(count.error()));
    const std::int64_t broken = count->value_or(0);
    // Asked here because the deferred constraints would otherwise show up at the caller's commit,
    // without this message and its number.
    if (broken > 0) return std::unexpected(err_invalid_input(fill(kBrokenReferences, {std::to_string(broken)})));
    return {};
}

}  // namespace vt::crm::backup
