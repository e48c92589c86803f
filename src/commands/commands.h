// The command table: the program's named commands, one row each, pointing
// at its body and, through the body's signature, at the record its
// arguments decode into; the decoding of a call in the record's field order
// with the shell's texts; and the dispatch (sync on the calling thread,
// async as tasks on the shared runtime).
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/app_error.h"
#include "common/app_handle.h"
#include "wire/json_repeats.h"

namespace vt::commands {

using json = nlohmann::json;
// What travels back to the page: objects keep the order their keys were
// written in.
using ordered_json = nlohmann::ordered_json;

// One call as the shell hands it over; the row takes its arguments apart.
struct Call {
    json args = json::object();
    bool bytes_payload = false;            // the page sent raw bytes instead of an argument object
    std::vector<RepeatedMember> repeated;  // members given twice inside `args` (pointers relative to it)
    // A row that takes its argument as text gets the JSON text of the
    // arguments here instead (its nesting checked, `args` unused). The view
    // lives while the call runs on the caller's thread; a call that runs
    // later holds the text in `owned_text`.
    bool args_as_text = false;
    std::string_view args_text;
    std::string owned_text;
};

// The answer of one call: resolved value or rejection (an AppError object,
// or a plain text for the shell's own failures).
struct Outcome {
    bool ok;
    ordered_json value;
    // A plain body's answer is written out once, here, instead of being
    // copied into an ordered value; empty when `value` holds the answer.
    std::string text;

    // The answer as JSON text.
    std::string dump() const { return text.empty() ? value.dump() : text; }
};

struct Command {
    const char* name;
    bool async;
    bool built;  // false while the row's body has not landed
    // Decodes the call's arguments into the row's record and runs the body
    // (or answers not_available for a row without one).
    Outcome (*call)(const Command& self, const AppHandle& app, Call& call);
    // The decoding alone: the shell's text for the first refused argument.
    std::optional<std::string> (*refusal)(const Command& self, Call& call);
    // The row takes its argument as text (Call::args_text): its body reads
    // what it can straight from the text and parses the rest.
    bool text_argument = false;
};

// The twenty-one rows, in a fixed order.
std::span<const Command> table();

// Exact, case-sensitive lookup.
const Command* find(std::string_view name);

// The rows whose bodies have not landed yet.
std::vector<std::string> unbuilt();

// Decodes the arguments of `cmd` without running it; the rejection text on
// the first failing key.
Result<void, std::string> decode_args(const Command& cmd, Call call);

// Runs a call to completion on the calling thread.
Outcome run(const Command& cmd, const AppHandle& app, Call call);

// Handles a call: false when the name is not in the table. Sync rows answer
// before returning; async rows answer later from the runtime.
bool invoke_handler(const AppHandle& app, const std::string& name, Call call, std::function<void(Outcome)> answer);

// Answer of a row whose body has not landed yet.
AppError not_available(std::string_view name);

}  // namespace vt::commands
