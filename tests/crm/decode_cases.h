// Tables of decoding cases for argument records: the JSON given, and either
// the failure description or what the decoded record holds (as it encodes).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crm/record_engine.h"

namespace vt::test::crm {

struct DecodeCase {
    vt::crm::json args;
    std::string error;                 // the description after "argomenti non validi: "; empty for success
    vt::crm::json holds = nullptr;     // on success: keys the decoded record must hold with these values
};

// `expected` is contained in `got`: every key of an object, recursively.
inline bool holds_keys(const vt::crm::json& expected, const vt::crm::json& got) {
    if (!expected.is_object()) return expected == got;
    if (!got.is_object()) return false;
    for (auto it = expected.begin(); it != expected.end(); ++it)
        if (!got.contains(it.key()) || !holds_keys(it.value(), got[it.key()])) return false;
    return true;
}

template <class R>
void check_decoding(const std::vector<DecodeCase>& cases) {
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(R::kRecord) + " " + k.args.dump());
        auto r = vt::crm::parse_args<R>(k.args);
        if (!k.error.empty()) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().code, "crm/invalid-input");
            EXPECT_EQ(r.error().message, "argomenti non validi: " + k.error);
            continue;
        }
        ASSERT_TRUE(r) << r.error().message;
        const vt::crm::json got = vt::crm::encode(*r);
        EXPECT_TRUE(holds_keys(k.holds, got)) << "holds " << got.dump();
    }
}

}  // namespace vt::test::crm
