// The check-in server's HTTP without the transport: reading one request
// (head, header lines, body) within its limits from any byte source, the
// parsed request, the response and its head with the security headers, and
// the response builders. No TLS and no sockets here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/text.h"
#include "checkin_server/network.h"

namespace vt::ingressi {

inline constexpr std::size_t kReadChunk = 2048;
inline constexpr std::size_t kDrainChunk = 4096;
inline constexpr std::size_t kMaxHead = 8192;
inline constexpr std::size_t kMaxTarget = 2048;
inline constexpr std::size_t kMaxHeaderLines = 32;
inline constexpr std::size_t kMaxBody = 65536;
inline constexpr std::size_t kMaxDrain = 131072;

// The values of X-VT-Time, X-VT-Seq and X-VT-Signature, present together.
struct SignedHeaders {
    std::string time;
    std::string seq;
    std::string signature;
    bool operator==(const SignedHeaders&) const = default;
};

struct Richiesta {
    std::string method;
    std::string path;
    std::string query;
    std::string body;
    std::optional<std::string> bearer;
    std::optional<SignedHeaders> firma;
    bool accepts_brotli = false;  // Accept-Encoding names "br" with a weight above 0
    SocketAddr peer;
};

struct Risposta {
    std::uint16_t status = 200;
    std::string content_type;
    std::string body;
    std::optional<std::string> attachment;
    std::optional<std::string> content_encoding;  // "br": the body is brotli-compressed
    bool vary_encoding = false;                   // the body depends on Accept-Encoding
};

// A handler's answer with its refusal flag.
struct Esito {
    Risposta risposta;
    bool refusal = false;
};

inline constexpr const char* kJsonType = "application/json; charset=utf-8";

Risposta error_response(std::uint16_t status, std::string_view code);
// 500 "internal"; the error's own texts never reach the client.
Esito internal_error_response();
// Status 200 with the value written compactly (objects by ascending key).
Risposta json_response(const nlohmann::json& value);
Risposta static_response(std::string bytes, std::string content_type);
Risposta png_response(std::string bytes);

// Every byte an ASCII digit or letter or one of "!#$%&'*+-.^_`|~".
bool is_http_token(std::string_view name);

// The six security headers for a path, in their order.
std::vector<std::pair<std::string_view, std::string_view>> security_headers(std::string_view path);

// The reason phrase of a status that the server sends ("" for another).
std::string_view reason_phrase(std::uint16_t status);

// Status line, the fixed headers, the encoding headers, the attachment
// header, the security headers for `path` and the empty line.
std::string response_head(const Risposta& r, std::string_view path);

// Valid UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
using vt::valid_utf8;

// The text without Unicode white space at either end.
std::string_view trim_white(std::string_view s);

// Where the reader takes its bytes: the decrypted stream of one connection,
// or a test's or fuzzer's script.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to `max` bytes: a positive count, 0 at the end of input, -1 for a
    // failed read (time-out, socket or TLS failure).
    virtual std::ptrdiff_t read(char* buf, std::size_t max) = 0;
    // True once more than the read budget has passed since the read start.
    virtual bool expired() = 0;
};

// What reading one request gave.
struct Lettura {
    enum class Kind {
        request,  // `request` holds it (without the peer)
        silent,   // close without a response: no request byte came
        framing,  // answer `status` with "bad-request"
    };
    Kind kind = Kind::silent;
    std::uint16_t status = 0;
    Richiesta request;
};

// The head's grammar alone: request line, then the header lines. On
// success `request` holds method, path, query, bearer and the signed
// headers, and `declared` the Content-Length (0 without one); else the
// framing status.
struct ParsedHead {
    Richiesta request;
    std::size_t declared = 0;
};
std::optional<ParsedHead> parse_head(std::string_view head, std::uint16_t& status);

// Reads exactly one request from `src`: the head, then the declared body,
// never a byte past it.
Lettura read_request(ByteSource& src);

// After a 413: reads and drops what the client still sends, until the
// budget ends, a read fails or ends, or 131,072 bytes were dropped. Answers
// the number of bytes dropped.
std::size_t drain_upload(ByteSource& src);

}  // namespace vt::ingressi
