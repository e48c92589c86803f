#include "wire/json_repeats.h"

#include <algorithm>
#include <unordered_set>

#include "wire/json_depth.h"

namespace vt {

namespace {

using json = nlohmann::json;

// Objects with more members than this look their names up in a hash set.
constexpr std::size_t kLinearNames = 16;

// One open object or array of the text being parsed.
struct Frame {
    bool object = false;
    std::size_t index = 0;       // arrays: the elements placed so far
    std::string key;             // objects: the member being read
    std::vector<std::string> names;
    std::unordered_set<std::string> many;

    void reset(bool is_object) {
        object = is_object;
        index = 0;
        key.clear();
        names.clear();
        many.clear();
    }

    // Records the name; false when the object gave it already.
    bool first_time(const std::string& name) {
        if (names.size() < kLinearNames) {
            if (std::find(names.begin(), names.end(), name) != names.end()) return false;
            names.push_back(name);
            if (names.size() == kLinearNames) many.insert(names.begin(), names.end());
            return true;
        }
        return many.insert(name).second;
    }
};

// Builds the value as the plain parser does (a later member replaces an
// earlier one of the same name) and notes each repetition on the way.
class Builder {
public:
    using number_integer_t = json::number_integer_t;
    using number_unsigned_t = json::number_unsigned_t;
    using number_float_t = json::number_float_t;
    using string_t = json::string_t;
    using binary_t = json::binary_t;

    Builder(json& root, std::vector<RepeatedMember>& out) : root_(root), out_(out) {}

    bool null() { return place(nullptr); }
    bool boolean(bool v) { return place(v); }
    bool number_integer(number_integer_t v) { return place(v); }
    bool number_unsigned(number_unsigned_t v) { return place(v); }
    bool number_float(number_float_t v, const string_t&) { return place(v); }
    bool string(string_t& v) { return place(std::move(v)); }
    bool binary(binary_t& v) { return place(json::binary(std::move(v))); }

    bool start_object(std::size_t) { return open(json::object(), true); }
    bool start_array(std::size_t) { return open(json::array(), false); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(string_t& name) {
        Frame& f = frames_[depth_ - 1];
        if (!f.first_time(name)) {
            // The earlier value goes, and with it what was noted inside it.
            std::string object = pointer_of_top();
            const std::string replaced = object + "/" + pointer_token(name);
            std::erase_if(out_, [&](const RepeatedMember& r) { return is_under(r.object, replaced); });
            out_.push_back({std::move(object), name});
        }
        f.key = name;
        member_ = &(*values_.back())[name];
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    template <class V>
    json* put(V&& v) {
        if (values_.empty()) {
            root_ = json(std::forward<V>(v));
            return &root_;
        }
        json& parent = *values_.back();
        if (parent.is_array()) {
            auto& items = parent.get_ref<json::array_t&>();
            items.emplace_back(std::forward<V>(v));
            ++frames_[depth_ - 1].index;
            return &items.back();
        }
        *member_ = json(std::forward<V>(v));
        return member_;
    }

    template <class V>
    bool place(V&& v) {
        put(std::forward<V>(v));
        return true;
    }

    bool open(json v, bool object) {
        json* at = put(std::move(v));
        values_.push_back(at);
        if (frames_.size() == depth_) frames_.emplace_back();
        frames_[depth_++].reset(object);
        return true;
    }

    bool close() {
        values_.pop_back();
        --depth_;
        return true;
    }

    // The pointer of the innermost open object. An array's index counts the
    // element being read already, so its position is one less.
    std::string pointer_of_top() const {
        std::string p;
        for (std::size_t i = 0; i + 1 < depth_; ++i) {
            p += '/';
            p += frames_[i].object ? pointer_token(frames_[i].key) : std::to_string(frames_[i].index - 1);
        }
        return p;
    }

    json& root_;
    std::vector<RepeatedMember>& out_;
    std::vector<json*> values_;
    std::vector<Frame> frames_;
    std::size_t depth_ = 0;
    json* member_ = nullptr;
};

}  // namespace

bool is_under(std::string_view pointer, std::string_view base) {
    if (!pointer.starts_with(base)) return false;
    return pointer.size() == base.size() || pointer[base.size()] == '/';
}

std::string pointer_token(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        if (c == '~') out += "~0";
        else if (c == '/') out += "~1";
        else out += c;
    }
    return out;
}

ParsedJson parse_noting_repeats(std::string_view text) {
    ParsedJson out;
    if (json_too_deep(text, kJsonNestingLimit + 1)) {
        out.value = json(json::value_t::discarded);
        out.too_deep = true;
        return out;
    }
    Builder builder(out.value, out.repeated);
    if (!json::sax_parse(text.begin(), text.end(), &builder)) {
        out.value = json(json::value_t::discarded);
        out.repeated.clear();
    }
    return out;
}

std::vector<RepeatedMember> repeats_under(const std::vector<RepeatedMember>& all, std::string_view pointer) {
    std::vector<RepeatedMember> out;
    for (const auto& r : all) {
        if (!is_under(r.object, pointer)) continue;  // "/opsx" is not under "/ops"
        out.push_back({r.object.substr(pointer.size()), r.key});
    }
    return out;
}

}  // namespace vt
