// Reading one HTTP/1.1 request within the server's limits, and the text of
// its responses. Transport-free: the connection hands in a byte source.
#include "checkin_server/request.h"

#include <algorithm>
#include <cstring>

#include "common/text.h"

namespace vt::ingressi {

// Turns the bytes of a ByteSource into a parsed request, and a Risposta into the text of its
// response head. read_request collects bytes up to the blank line, hands that head to parse_head,
// then reads the declared number of body bytes; a fault on the way ends in a framing result that
// carries the status to answer. The response builders fill a Risposta, from which response_head
// derives the length and headers, while the body is left for the caller to send. drain_upload
// discards what is left of a refused upload.
Risposta error_response(std::uint16_t status, std::string_view code) {
    // The plain dump below throws on invalid UTF-8, so the code text must be valid, unlike the
    // values given to json_response.
    nlohmann::json body = {{"error", std::string(code)}};
    return {status, kJsonType, body.dump(), std::nullopt};
}

Esito internal_error_response() { return {error_response(500, "internal"), false}; }

Risposta json_response(const nlohmann::json& value) {
    // The replace handler puts U+FFFD in place of invalid UTF-8, where the default handler would
    // throw. The output is compact and leaves non-ASCII characters unescaped.
    return {200, kJsonType, value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), std::nullopt};
}

Risposta static_response(std::string bytes, std::string content_type) {
    return {200, std::move(content_type), std::move(bytes), std::nullopt};
}

Risposta png_response(std::string bytes) { return static_response(std::move(bytes), "image/png"); }

bool is_http_token(std::string_view name) {
    for (unsigned char c : name) {
        // strchr also finds the terminating zero of its list, hence the separate test for a zero
        // byte. An empty name passes this function; parse_head rules it out by refusing a colon in
        // first position.
        const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c != 0 && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
        if (!ok) return false;
    }
    return true;
}

namespace {
constexpr std::string_view kPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data: blob:; media-src 'self' blob:; "
    "connect-src 'self'; worker-src 'self'; manifest-src 'self'; object-src 'none'; base-uri 'none'; "
    "form-action 'none'; frame-ancestors 'none'";

// "/api/" itself counts, "/api" does not.
bool is_api_path(std::string_view path) { return path.size() >= 5 && path.starts_with("/api/"); }
}  // namespace

// The views point at constants, so the result does not depend on how long `path` lives. The path
// decides only Cache-Control: API answers may not be stored, while other answers may be stored but
// must be revalidated before reuse.
std::vector<std::pair<std::string_view, std::string_view>> security_headers(std::string_view path) {
    return {{"Content-Security-Policy", kPolicy},
            {"X-Frame-Options", "DENY"},
            {"Referrer-Policy", "no-referrer"},
            {"X-Content-Type-Options", "nosniff"},
            {"Cross-Origin-Opener-Policy", "same-origin"},
            {"Cache-Control", is_api_path(path) ? "no-store" : "no-cache"}};
}

std::string_view reason_phrase(std::uint16_t status) {
    switch (status) {
        case 200: return "OK";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 408: return "Request Timeout";
        case 413: return "Payload Too Large";
        case 429: return "Too Many Requests";
        case 431: return "Request Header Fields Too Large";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 503: return "Service Unavailable";
        case 505: return "HTTP Version Not Supported";
        // The status line stays well formed with an empty phrase, as response_head has already
        // written the space after the number.
        default: return "";
    }
}

std::string response_head(const Risposta& r, std::string_view path) {
    std::string h;
    h.reserve(640);
    h += "HTTP/1.1 ";
    h += std::to_string(r.status);
    h += ' ';
    h += reason_phrase(r.status);
    h += "\r\nContent-Type: ";
    h += r.content_type;
    h += "\r\nContent-Length: ";
    // Counted in bytes from the body as it is now, so the body must not change between this call
    // and the sending.
    h += std::to_string(r.body.size());
    h += "\r\nConnection: close\r\n";
    if (r.content_encoding) {
        h += "Content-Encoding: ";
        h += *r.content_encoding;
        h += "\r\n";
    }
    if (r.vary_encoding) h += "Vary: Accept-Encoding\r\n";
    if (r.attachment) {
        h += "Content-Disposition: attachment; filename=\"";
        h += *r.attachment;
        h += "\"\r\n";
    }
    for (const auto& [name, value] : security_headers(path)) {
        h += name;
        h += ": ";
        h += value;
        h += "\r\n";
    }
    h += "\r\n";
    return h;
}

namespace {

bool is_white(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The code point at `i` of valid UTF-8 and its length.
char32_t decode_at(std::string_view s, std::size_t i, std::size_t& len) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        len = 1;
        return c;
    }
    // The lead byte gives the length, and the shifted mask strips its marker bits. For E2 80 83
    // the length is 3 and the mask 0x0F, leaving 2; two steps of six bits then give 0x80 and
    // 0x2003, an em space.
    len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    char32_t cp = c & (0x7F >> len);
    for (std::size_t k = 1; k < len && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return cp;
}

// The returned view points into `buf` and holds only until that buffer changes.
std::string_view lower_ascii_copy(std::string_view in, std::string& buf) {
    buf.assign(in);
    for (char& c : buf)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return buf;
}

// True for an empty text, so a caller that needs a number must test for emptiness itself.
bool all_digits(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// Expects valid UTF-8, which parse_head checks before it trims anything. A text that is all white
// space comes back empty, since the first loop then reaches the end and the second does not run.
std::string_view trim_white(std::string_view s) {
    std::size_t b = 0;
    while (b < s.size()) {
        std::size_t len;
        if (!is_white(decode_at(s, b, len))) break;
        b += len;
    }
    std::size_t e = s.size();
    while (e > b) {
        // Walks back over continuation bytes, those of the form 10xxxxxx, to the lead byte, so
        // that a multi-byte space is tested and removed whole.
        std::size_t start = e - 1;
        while (start > b && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
        std::size_t len;
        if (!is_white(decode_at(s, start, len))) break;
        e = start;
    }
    return s.substr(b, e - b);
}

namespace {
// Whether an Accept-Encoding value lists "br" (any case) without q=0.
bool names_brotli(std::string_view value) {
    std::string lower;
    while (!value.empty()) {
        const std::size_t comma = value.find(',');
        std::string_view item = trim_white(value.substr(0, comma));
        // Advanced before the coding is compared, because the `continue` below would otherwise see
        // the same item again.
        value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
        const std::size_t semi = item.find(';');
        const std::string_view coding = trim_white(item.substr(0, semi));
        // The first "br" item settles the answer; a wildcard item is not taken as naming it.
        if (lower_ascii_copy(coding, lower) != "br") continue;
        if (semi == std::string_view::npos) return true;
        std::string_view param = trim_white(item.substr(semi + 1));
        if (!param.starts_with("q=") && !param.starts_with("Q=")) return true;
        param.remove_prefix(2);
        // q=0, q=0.0, q=0.00, q=0.000 refuse it; any other weight accepts.
        bool zero = !param.empty() && param[0] == '0';
        // For "0.00" the second character is a dot and the rest are zeros, so the flag survives
        // and brotli is refused. For "0.5" the 5 clears it, and an empty weight starts out as
        // false; both accept.
        for (std::size_t i = 1; zero && i < param.size(); ++i)
            zero = (i == 1 && param[i] == '.') || (i > 1 && param[i] == '0');
        return !zero;
    }
    return false;
}
}  // namespace

// `head` comes without its closing blank line. `status` is written only on failure.
std::optional<ParsedHead> parse_head(std::string_view head, std::uint16_t& status) {
    auto fail = [&](std::uint16_t s) -> std::optional<ParsedHead> {
        status = s;
        return std::nullopt;
    };
    // Comes first because trim_white decodes the header values without checking them.
    if (!valid_utf8(head)) return fail(400);
    const std::size_t line_end = head.find("\r\n");
    const std::string_view line = head.substr(0, line_end);
    if (line.empty()) return fail(400);
    // Exactly three parts, split at every single space.
    const std::size_t s1 = line.find(' ');
    if (s1 == std::string_view::npos) return fail(400);
    const std::size_t s2 = line.find(' ', s1 + 1);
    // A doubled space also fails here: in "GET  / HTTP/1.1" the second space follows at once, and
    // the one before the version is then a third.
    if (s2 == std::string_view::npos || line.find(' ', s2 + 1) != std::string_view::npos) return fail(400);
    const std::string_view method = line.substr(0, s1);
    const std::string_view target = line.substr(s1 + 1, s2 - s1 - 1);
    const std::string_view version = line.substr(s2 + 1);
    if (method.empty() || method.size() > 10 ||
        !std::all_of(method.begin(), method.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
        return fail(400);
    // Tested after the method, so a malformed method gives 400 whatever the version says.
    if (version != "HTTP/1.1" && version != "HTTP/1.0") return fail(505);
    // Only targets that begin with a slash pass, so the "*" and absolute-URL forms give 400. The
    // text is kept as received, with percent escapes undecoded.
    if (target.empty() || target.size() > kMaxTarget || target[0] != '/' ||
        !std::all_of(target.begin(), target.end(), [](char c) {
            const auto u = static_cast<unsigned char>(c);
            return u >= 0x21 && u <= 0x7E;
        }))
        return fail(400);

    ParsedHead out;
    Richiesta& r = out.request;
    r.method.assign(method);
    // Only the first question mark splits: "/a?b?c" gives the path "/a" and the query "b?c".
    const std::size_t q = target.find('?');
    r.path.assign(target.substr(0, q));
    if (q != std::string_view::npos) r.query.assign(target.substr(q + 1));

    std::optional<std::string> time, seq, signature;
    bool have_length = false;
    std::size_t lines = 0;
    std::string lower;
    // A request without headers has no line break in its head, and the loop is then skipped.
    std::size_t pos = line_end == std::string_view::npos ? head.size() : line_end + 2;
    while (line_end != std::string_view::npos && pos <= head.size()) {
        const std::size_t next = head.find("\r\n", pos);
        const std::string_view h = head.substr(pos, next == std::string_view::npos ? std::string_view::npos : next - pos);
        // One past the size ends the loop after the last line, while a position equal to the size
        // would still be read as an empty line and refused for want of a colon.
        pos = next == std::string_view::npos ? head.size() + 1 : next + 2;

        if (++lines > kMaxHeaderLines) return fail(431);
        // A line that begins with white space would continue the previous header; such folding is
        // refused rather than joined.
        if (!h.empty() && (h[0] == ' ' || h[0] == '\t')) return fail(400);
        const std::size_t colon = h.find(':');
        if (colon == std::string_view::npos || colon == 0) return fail(400);
        const std::string_view name = h.substr(0, colon);
        // White space before the colon fails too, as a space is not a token character.
        if (!is_http_token(name)) return fail(400);
        const std::string_view value = trim_white(h.substr(colon + 1));
        const std::string_view n = lower_ascii_copy(name, lower);
        // Refuses a repeated header instead of choosing between two values. The slot receives its
        // own copy, since `value` is a view into the head.
        auto keep_once = [&](std::optional<std::string>& slot) {
            if (slot) return false;
            slot.emplace(value);
            return true;
        };
        if (n == "x-vt-seq") {
            if (!keep_once(seq)) return fail(400);
        } else if (n == "x-vt-time") {
            if (!keep_once(time)) return fail(400);
        } else if (n == "x-vt-signature") {
            if (!keep_once(signature)) return fail(400);
        } else if (n == "authorization") {
            if (r.bearer) return fail(400);
            // The scheme is matched with exact case, and any other scheme gives 400. As `value` is
            // already trimmed, "Bearer" with nothing after it fails here, so an accepted token is
            // not empty.
            if (!value.starts_with("Bearer ")) return fail(400);
            r.bearer.emplace(trim_white(value.substr(7)));
        } else if (n == "content-length") {
            if (have_length) return fail(400);
            have_length = true;
            // Nine digits reach at most 999999999, so the sum below cannot overflow even a 32-bit
            // size. Signs and inner spaces fail the digit test.
            if (value.empty() || value.size() > 9 || !all_digits(value)) return fail(400);
            std::size_t v = 0;
            for (char c : value) v = v * 10 + static_cast<std::size_t>(c - '0');
            out.declared = v;
        } else if (n == "transfer-encoding") {
            // Body length comes from Content-Length alone, so a request with any transfer coding
            // is turned away whatever its other headers say.
            return fail(501);
        } else if (n == "accept-encoding") {
            // With several such headers one acceptance is enough; a later q=0 does not take it
            // back.
            if (names_brotli(value)) r.accepts_brotli = true;
        }
    }
    // The three parts count only together. With one missing, the request still parses but carries
    // no signature data.
    if (time && seq && signature) r.firma = SignedHeaders{std::move(*time), std::move(*seq), std::move(*signature)};
    return out;
}

Lettura read_request(ByteSource& src) {
    Lettura out;
    auto framing = [&](std::uint16_t s) {
        out.kind = Lettura::Kind::framing;
        out.status = s;
        return out;
    };
    std::string buf;
    // A read starts only while the buffer is within kMaxHead, so it can pass that limit by at most
    // one chunk and needs no regrowth.
    buf.reserve(kMaxHead + kReadChunk);
    char chunk[kReadChunk];
    bool some = false;
    std::size_t head_end = std::string::npos;
    while (true) {
        // Before the first byte the result goes back untouched, with no status to answer; once
        // something has arrived, the same timeout becomes a 408.
        if (src.expired()) return some ? framing(408) : out;
        const std::ptrdiff_t n = src.read(chunk, kReadChunk);
        if (n < 0) return some ? framing(408) : out;
        if (n == 0) return some ? framing(400) : out;
        const std::size_t before = buf.size();
        buf.append(chunk, static_cast<std::size_t>(n));
        some = true;
        if (buf.size() >= 4) {
            // The blank line may be split between two reads, so the search restarts three bytes
            // before the new data. With 100 bytes already held it starts at 97, and older bytes
            // are not scanned again.
            head_end = buf.find("\r\n\r\n", before >= 3 ? before - 3 : 0);
            if (head_end != std::string::npos) {
                // Measured on the head alone, because the buffer may already hold the start of the
                // body. The check after this block handles a head whose end has not been found.
                if (head_end > kMaxHead) return framing(431);
                break;
            }
        }
        if (buf.size() > kMaxHead) return framing(431);
    }
    std::uint16_t status = 400;
    auto parsed = parse_head(std::string_view(buf).substr(0, head_end), status);
    if (!parsed) return framing(status);
    // Refused from the declared length, before any more of the body is read; handle_connection
    // drains the upload on this status.
    if (parsed->declared > kMaxBody) return framing(413);
    std::string body = buf.substr(head_end + 4);
    // Bytes beyond the declared length are refused, so a second request sent straight after the
    // first is not accepted.
    if (body.size() > parsed->declared) return framing(400);
    body.reserve(parsed->declared);
    while (body.size() < parsed->declared) {
        if (src.expired()) return framing(408);
        // Capped at what is still missing, so the body cannot grow past its declared length.
        const std::size_t want = std::min(parsed->declared - body.size(), kReadChunk);
        const std::ptrdiff_t n = src.read(chunk, want);
        // A failed or timed-out read gives 408, while an end of stream before the full length
        // gives 400.
        if (n < 0) return framing(408);
        if (n == 0) return framing(400);
        body.append(chunk, static_cast<std::size_t>(n));
    }
    out.kind = Lettura::Kind::request;
    out.request = std::move(parsed->request);
    // Set after the move above, which replaces the whole request and would overwrite the body.
    out.request.body = std::move(body);
    return out;
}

// Closing a TCP socket with unread input can reset the connection and lose the answer, so the
// caller drains before it responds. The limit is tested before each read, so the total may pass
// kMaxDrain by less than one chunk; the source's time budget still applies.
std::size_t drain_upload(ByteSource& src) {
    char chunk[kDrainChunk];
    std::size_t drained = 0;
    while (drained < kMaxDrain && !src.expired()) {
        const std::ptrdiff_t n = src.read(chunk, kDrainChunk);
        if (n <= 0) break;
        drained += static_cast<std::size_t>(n);
    }
    return drained;
}

}  // namespace vt::ingressi
