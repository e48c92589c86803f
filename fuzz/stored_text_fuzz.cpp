// libFuzzer target over the check of stored texts: each input is taken as
// the text of a stored document. The rules (a break aborts):
//   - a text the check vouches for parses, and writing the parsed value out
//     as the store's answers do gives back the text to the byte;
//   - append_document answers what parsing and writing out gives, or
//     corrupt exactly when the text does not parse, and leaves the answer
//     untouched then; on the first read and on a later one alike.
//
// Built by fuzz/CMakeLists.txt with clang 16 and libc++ (see
// scripts/fuzz.sh), run for a bounded time.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "store/stored_text.h"

namespace {

void fail(const char* what, std::string_view text) {
    std::fprintf(stderr, "stored_text_fuzz: %s: %.*s\n", what, static_cast<int>(text.size()), text.data());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    using nlohmann::json;
    std::optional<std::string> written;
    try {
        written = json::parse(text).dump(-1, ' ', false, json::error_handler_t::replace);
    } catch (const json::exception&) {
    }
    if (vt::store::is_compact_document(text) && (!written || *written != text)) fail("vouched for, but not the writer's", text);
    for (int read = 0; read < 2; ++read) {
        std::string out = "[";
        auto r = vt::store::append_document(out, text);
        if (!written) {
            if (r || r.error().kind != vt::store::StoreErrorKind::Corrupt || out != "[") fail("not corrupt", text);
        } else if (!r || out != "[" + *written) {
            fail("answer differs", text);
        }
    }
    return 0;
}
