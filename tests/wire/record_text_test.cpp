// Records written straight as text: byte for byte the compact dump of their
// encoded value, for every kind of field, folded parts (keys sorted among
// the others, an optional part that is none adding nothing), keys left out,
// texts needing escapes; and, where the text cannot be written (a text that
// is not valid UTF-8, a key named twice), the encoded value instead, so the
// answer's check reports it as for any other answer.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "wire/json_text.h"
#include "wire/record_text.h"

namespace vt::wire {
namespace {

struct Place {
    std::string room;
    std::optional<std::int64_t> floor;
    static constexpr const char* kRecord = "Place";
    static constexpr auto fields() { return std::tuple{rec::req("room", &Place::room), rec::opt("floor", &Place::floor)}; }
};

// Declared in reverse of key order: once folded into Item, "alpha" must come before "id" and
// "zeta" after "tags".
struct Extra {
    std::string zeta;
    bool alpha = false;
    static constexpr const char* kRecord = "Extra";
    static constexpr auto fields() { return std::tuple{rec::req("zeta", &Extra::zeta), rec::req("alpha", &Extra::alpha)}; }
};

// fields() names omega first while the members start with beta, so Later{7, "more"} gives beta 7
// and omega "more". Folded into Item, beta falls between "alpha" and "id", omega between "note"
// and "others".
struct Later {
    std::int64_t beta = 0;
    std::string omega;
    static constexpr const char* kRecord = "Later";
    static constexpr auto fields() { return std::tuple{rec::req("omega", &Later::omega), rec::req("beta", &Later::beta)}; }
};

// One field for each shape a record can hold: numbers, texts, lists, optionals, raw JSON, a nested
// record, a list of records and two folded parts.
struct Item {
    std::int64_t id = 0;
    std::string name;
    std::vector<std::string> tags;
    std::optional<std::string> note;
    std::optional<std::string> hidden;
    double score = 0;
    json raw;
    Place place;
    std::vector<Place> others;
    Extra extra;
    std::optional<Later> more;
    static constexpr const char* kRecord = "Item";
    static constexpr auto fields() {
        using namespace rec;
        using S = Item;
        return std::tuple{req("id", &S::id),           req("name", &S::name),       req("tags", &S::tags),
                          opt("note", &S::note),       opt_omitted("hidden", &S::hidden), req("score", &S::score),
                          req("raw", &S::raw),         req("place", &S::place),     req("others", &S::others),
                          fold(&S::extra),             fold(&S::more)};
    }
};

// The record's own "zeta" and the one folded in from Extra share a key, which sorted text could
// only write twice.
struct Twice {
    std::string zeta;
    Extra extra;
    static constexpr const char* kRecord = "Twice";
    static constexpr auto fields() { return std::tuple{rec::req("zeta", &Twice::zeta), rec::fold(&Twice::extra)}; }
};

Item sample() {
    Item it;
    // The smallest 64-bit value is written as a subtraction because 9223372036854775808 does not
    // fit the signed type before the minus applies.
    it.id = -9223372036854775807 - 1;
    // Quotes and a backslash need escaping; the characters of two, three and four UTF-8 bytes and
    // the 0x7F byte go out as they are.
    it.name = "Rossi \"Mario\" \\ caff\xC3\xA8 \xE2\x82\xAC \xF0\x9F\x8F\x8B\x7F";
    // The explicit length 5 keeps the zero byte and the "x" after it; without it the text would
    // end at "nul".
    it.tags = {"a", "", "tab\there", std::string("nul\0x", 5)};
    it.note = "line\nnext\r\b\f\x01\x1F";
    it.score = 0.1;
    // The keys are given as z, a but the parsed object holds them sorted, so the dump starts with
    // "a".
    it.raw = json::parse(R"({"z":[1,2.5,null,true],"a":"\u00e8"})");
    it.place = {"Sala 1", 3};
    // An absent floor next to a floor of 0, which must not be confused.
    it.others = {{"Sala 2", std::nullopt}, {"", 0}};
    it.extra = {"last", true};
    return it;
}

// No compact dump starts with "<", so an answer that holds no text fails the comparison instead of
// dereferencing null.
std::string text_of(const json& answer) {
    json copy = answer;
    const std::string* text = json_text_of(copy);
    return text ? *text : std::string("<value>");
}

// Each item is written alone, in a list and through a list of pointers, and each text must equal
// the dump of the encoded value.
TEST(RecordText, WritesWhatTheEncodedValueDumps) {
    struct Case {
        const char* what;
        Item item;
    };
    std::vector<Case> cases;
    cases.push_back({"every kind of field", sample()});
    Item empty;
    cases.push_back({"defaults", empty});
    Item with = sample();
    with.hidden = "shown";
    with.more = Later{7, "more"};
    // JSON has no infinity: the library dumps it as null, and the direct text has to do the same.
    with.score = std::numeric_limits<double>::infinity();
    with.id = std::numeric_limits<std::int64_t>::max();
    cases.push_back({"key kept, optional part, number not finite", with});
    Item big = sample();
    big.score = 1e300;
    big.raw = nullptr;
    // The character to escape comes after 5000 plain ones, so a long unescaped run must be copied
    // whole before it.
    big.name = std::string(5000, 'x') + "\x1B";
    cases.push_back({"long text, large number, null raw", big});
    for (const auto& c : cases) {
        const json answer = encoded_text(c.item);
        ASSERT_TRUE(is_json_text(answer)) << c.what;
        EXPECT_EQ(text_of(answer), encode(c.item).dump()) << c.what;
        std::vector<Item> list{c.item, c.item};
        EXPECT_EQ(text_of(encoded_text(list)), encode(list).dump()) << c.what;
        // The second pointer refers to an equal copy inside the list, so the expected value is
        // built from two plain items.
        std::vector<const Item*> pointers{&c.item, &list[0]};
        EXPECT_EQ(text_of(encoded_text(pointers, 16)), encode(std::vector<Item>{c.item, list[0]}).dump()) << c.what;
    }
    EXPECT_EQ(text_of(encoded_text(std::vector<Item>{})), "[]");
}

TEST(RecordText, GivesTheValueWhereTheTextCannotBeWritten) {
    struct Case {
        const char* what;
        Item item;
    };
    std::vector<Case> cases;
    Item name = sample();
    // 0xC3 opens a two-byte character, but the text ends there.
    name.name = "bad \xC3";
    cases.push_back({"a field's text", name});
    Item nested = sample();
    nested.others[1].room = "\xED\xA0\x80";  // a surrogate
    cases.push_back({"a nested record's text", nested});
    Item tag = sample();
    tag.tags.back() = "\xFF";
    cases.push_back({"a list's text", tag});
    Item raw = sample();
    // The nested braces make an object with the key "k". Its bytes are an overlong form of "/",
    // which UTF-8 forbids.
    raw.raw = json{{"k", "\xC0\xAF"}};
    cases.push_back({"a raw value's text", raw});
    for (const auto& c : cases) {
        const json answer = encoded_text(c.item);
        EXPECT_FALSE(is_json_text(answer)) << c.what;
        // The values are compared directly, because dump() throws on invalid UTF-8 by default.
        EXPECT_EQ(answer, encode(c.item)) << c.what;
        EXPECT_TRUE(check_encodable(answer).has_value()) << c.what;
        const std::vector<const Item*> pointers{&c.item};
        const json list = encoded_text(pointers);
        EXPECT_FALSE(is_json_text(list)) << c.what;
        EXPECT_EQ(list, encode(std::vector<Item>{c.item})) << c.what;
    }
    // A key named twice: the value keeps the one written last.
    const Twice twice{"first", {"second", true}};
    const json answer = encoded_text(twice);
    EXPECT_FALSE(is_json_text(answer));
    // fields() lists the record's own zeta before the folded part, so "second" overwrites "first".
    EXPECT_EQ(answer.dump(), R"({"alpha":true,"zeta":"second"})");
}

}  // namespace
}  // namespace vt::wire
