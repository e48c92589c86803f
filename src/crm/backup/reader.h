// The import's reader: takes a backup document as a stream of JSON events,
// from the text parser (nlohmann's SAX interface) or from a walk over a
// parsed value, judges every value as it arrives and, given a connection,
// replaces the CRM data table by table: the old rows go when `tables`
// opens, each row is inserted once it is whole, the check-in defaults, this
// computer's tablet switch and the count of references pointing nowhere
// come at the end. Memory stays that of one row.
//
// The outcome is the one a judgement of the whole document before any
// write would give: a bad version first, then missing tables, then the
// first refused value in the order of the list (settings, plans, ...,
// visits) whatever the document's order, then the first database failure in
// that order, then broken references. So once a value is refused nothing
// more is written, and after a database failure only tables earlier in the
// list are; a failure leaves the writes to the caller's rollback.
#pragma once

#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/app_error.h"
#include "crm/backup/checks.h"
#include "crm/backup/tables.h"
#include "crm/sql.h"

struct sqlite3;

namespace vt::crm::backup {

class ImportReader {
public:
    // A null connection judges without writing.
    explicit ImportReader(sqlite3* conn);

    // The events of one JSON value; false stops the stream (see repeated()).
    bool null_value();
    bool boolean(bool v);
    bool integer(std::int64_t v);
    bool unsigned_integer(std::uint64_t v);
    bool floating(double v);
    bool text(std::string_view v);
    bool other(const json& v);  // any other value that is no container (a binary value)
    bool key(std::string_view k);
    bool start_object();
    bool end_object();
    bool start_array();
    bool end_array();

    // The document names `tables`, or one table, twice: only a parse of the
    // whole text, which keeps the last, can read it. The stream stopped.
    bool repeated() const { return repeated_; }

    // After the document's last event: the outcome, and, when it is a
    // success, the closing writes.
    CmdResult<void> finish();

private:
    // What the next value is, from the container it is in and its key.
    enum class Slot { Version, Tables, Table, Column, EntryKey, EntryValue, Ignored };
    enum class Frame { Document, Tables, Rows, Row, Settings, Entry };

    // A row member until the row is whole.
    struct Member {
        enum class Kind { Absent, Null, Int, Text, Refused } kind = Kind::Absent;
        std::int64_t i = 0;
        std::string text;
        json refused;
    };

    bool scalar(const json* other, std::int64_t i, std::string_view s, Member::Kind kind);
    bool open(bool object);
    bool close();
    void start_capture(bool object);
    json* add_captured(json v);
    void captured();

    std::string_view table_name() const;
    void enter_table(int index);
    int column_of(std::string_view name);
    void start_row();
    void end_row();
    void end_entry();
    CmdResult<Stmt*> prepared(std::optional<Stmt>& slot, std::string_view sql);

    void refuse(int rank, AppError e);
    void failed(int rank, AppError e);
    bool writing(int rank) const;
    void set_up();

    sqlite3* conn_;
    std::vector<Frame> frames_;
    Slot slot_ = Slot::Ignored;
    int skip_depth_ = 0;           // inside a value that is not read
    std::vector<json*> capture_;   // inside a value kept whole (its open containers)
    json capture_root_;
    std::string capture_key_;

    // The document.
    bool object_ = false;
    bool version_ok_ = false;
    bool tables_seen_ = false;
    bool tables_object_ = false;
    bool repeated_ = false;
    std::uint32_t seen_tables_ = 0;  // bit 0 the settings, bit i+1 table i of the list

    // The table being read (index in the list, or -1 for the settings).
    int table_ = -1;
    std::vector<std::pair<std::string_view, int>> sorted_columns_;
    std::size_t column_hint_ = 0;
    int column_ = 0;
    std::vector<Member> row_;
    std::vector<Cell> cells_;
    std::optional<json> entry_key_, entry_value_;

    // Failures by rank: -1 the opening writes, 0 the settings, i+1 table i.
    int refused_rank_ = INT_MAX;
    std::optional<AppError> refused_;
    int failed_rank_ = INT_MAX;
    std::optional<AppError> failed_;
    bool gone_ = false;  // the transaction ended with a failure: no more writes

    bool set_up_ = false;
    std::string tablet_ = "0";
    std::optional<Stmt> insert_setting_;
    std::vector<std::optional<Stmt>> inserts_;
};

}  // namespace vt::crm::backup
