// libFuzzer target over the check-in server's request reader, free of TLS:
// the input's first three bytes choose how the rest arrives (the chunk
// sizes, when the read budget runs out, whether the input ends or fails),
// the rest is the client's bytes. Whatever arrives, the reader answers a
// request within every limit or one of the framing statuses, never reads
// past the declared body, and the answer's head is well formed.
//
// Built by fuzz/CMakeLists.txt with clang 16 and libc++, run for a bounded
// time by the test run.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "checkin_server/request.h"

namespace {

using namespace vt::ingressi;

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "ingressi_http_fuzz: %s\n", what);
    std::abort();
}

class Arrival final : public ByteSource {
public:
    Arrival(std::string_view bytes, std::uint8_t seed, std::uint8_t budget, bool fail_at_end)
        : bytes_(bytes), state_(seed * 2654435761u + 1), budget_(budget), fail_(fail_at_end) {}

    std::ptrdiff_t read(char* buf, std::size_t max) override {
        if (max == 0) broken("read of zero bytes");
        if (pos_ >= bytes_.size()) return fail_ ? -1 : 0;
        state_ = state_ * 1103515245u + 12345u;
        std::size_t n = 1 + (state_ >> 8) % 3000;
        n = std::min({n, max, bytes_.size() - pos_});
        std::memcpy(buf, bytes_.data() + pos_, n);
        pos_ += n;
        return static_cast<std::ptrdiff_t>(n);
    }
    // 255: the budget never runs out; else after that many checks.
    bool expired() override { return budget_ != 255 && checks_++ >= budget_; }

    std::size_t consumed() const { return pos_; }

private:
    std::string_view bytes_;
    std::uint32_t state_;
    unsigned budget_;
    unsigned checks_ = 0;
    bool fail_;
    std::size_t pos_ = 0;
};

bool framing_status(std::uint16_t s) {
    return s == 400 || s == 408 || s == 413 || s == 431 || s == 501 || s == 505;
}

void check_head(const Risposta& r, std::string_view path) {
    const std::string head = response_head(r, path);
    if (!head.starts_with("HTTP/1.1 ") || !head.ends_with("\r\n\r\n")) broken("response head form");
    if (head.find("Content-Length: " + std::to_string(r.body.size()) + "\r\n") == std::string::npos)
        broken("response length");
    if (reason_phrase(r.status).empty()) broken("status without reason");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 3, size - 3);
    Arrival src(bytes, data[0], data[1], (data[2] & 1) != 0);
    const Lettura got = read_request(src);

    switch (got.kind) {
        case Lettura::Kind::silent:
            if (src.consumed() != 0) broken("silent after request bytes");
            break;
        case Lettura::Kind::framing:
            if (!framing_status(got.status)) broken("unknown framing status");
            if (src.consumed() == 0) broken("framing status without bytes");
            check_head(error_response(got.status, "bad-request"), "/api/");
            if (got.status == 413 && drain_upload(src) > kMaxDrain) broken("drain past its limit");
            break;
        case Lettura::Kind::request: {
            const Richiesta& r = got.request;
            if (r.method.empty() || r.method.size() > 10) broken("method length");
            for (char c : r.method)
                if (c < 'A' || c > 'Z') broken("method letter");
            if (r.path.empty() || r.path[0] != '/' || r.path.find('?') != std::string::npos) broken("path form");
            if (r.path.size() + r.query.size() > kMaxTarget) broken("target length");
            if (r.body.size() > kMaxBody) broken("body length");
            // Exactly the head, its terminator and the body were taken.
            const std::size_t end = bytes.find("\r\n\r\n");
            if (end == std::string_view::npos || end > kMaxHead) broken("request without a head");
            if (src.consumed() != end + 4 + r.body.size()) broken("read past the body");
            if (bytes.substr(end + 4, r.body.size()) != r.body) broken("body bytes");
            if (r.bearer && trim_white(*r.bearer) != *r.bearer) broken("bearer not trimmed");
            if (!valid_utf8(bytes.substr(0, end))) broken("head not UTF-8 accepted");
            check_head(static_response(r.body, "text/plain"), r.path);
            break;
        }
    }

    // The head grammar alone over the raw bytes.
    std::uint16_t status = 0;
    if (auto parsed = parse_head(bytes, status)) {
        if (parsed->declared > 999'999'999) broken("declared length of more than nine digits");
    } else if (status != 400 && status != 431 && status != 501 && status != 505) {
        broken("unknown head status");
    }
    if (valid_utf8(bytes)) {
        const std::string_view t = trim_white(bytes);
        if (!valid_utf8(t) || trim_white(t) != t) broken("trim");
    }
    return 0;
}
