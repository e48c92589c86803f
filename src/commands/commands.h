// The command table: the program's named commands, the decoding of their
// arguments in table order, and their dispatch (sync on the calling thread,
// async as tasks on the shared runtime).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/app_error.h"
#include "common/app_handle.h"

namespace vt::commands {

using json = nlohmann::json;
// What travels back to the page: objects keep the order their keys were
// written in.
using ordered_json = nlohmann::ordered_json;

// What an argument decodes into; the table's rows name one per key.
enum class ArgKind { Text, Bool, Int, Any, Key, KeyArray, TxOpArray };

struct ArgSpec {
    const char* key;
    ArgKind kind;
};

// Decoded arguments, in the order of the row's keys (values already checked
// against their kinds).
using Args = std::vector<json>;

using Body = std::function<CmdResult<json>(const AppHandle&, const Args&)>;

// A body whose answer carries objects whose keys must reach the page in a
// fixed order (a json object sorts its keys).
using OrderedBody = std::function<CmdResult<ordered_json>(const AppHandle&, const Args&)>;

struct Command {
    const char* name;
    bool async;
    std::vector<ArgSpec> args;
    Body body;                  // at most one of the two is set
    OrderedBody ordered_body;

    bool built() const { return static_cast<bool>(body) || static_cast<bool>(ordered_body); }
};

// The twenty-one rows, in a fixed order.
const std::vector<Command>& table();

// Exact, case-sensitive lookup.
const Command* find(std::string_view name);

// The rows whose bodies have not landed yet.
std::vector<std::string> unbuilt();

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

// Decodes the arguments of `cmd` from `args` (bytes payloads refused);
// a rejection text on the first failing key.
Result<Args, std::string> decode_args(const Command& cmd, const json& args, bool bytes_payload);

// Runs a call to completion on the calling thread.
Outcome run(const Command& cmd, const AppHandle& app, json args, bool bytes_payload);

// Handles a call: false when the name is not in the table. Sync rows answer
// before returning; async rows answer later from the runtime.
bool invoke_handler(const AppHandle& app, const std::string& name, json args, bool bytes_payload,
                    std::function<void(Outcome)> answer);

// Answer of a row whose body has not landed yet.
AppError not_available(std::string_view name);

}  // namespace vt::commands
