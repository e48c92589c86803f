// The request reader and the response text without the transport: each
// malformed or oversized request gets its status, limits hold at their
// edges, headers are matched in any case, the body is read to its length
// and never past it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checkin_server/request.h"

namespace vt::test::ingressi {
namespace {

using namespace vt::ingressi;

// Hands out a script of chunks, then the end of input or a failure.
class Script final : public ByteSource {
public:
    // One read returns bytes from a single chunk at most, so the way a test splits its strings
    // decides how the input arrives. fail_at_end picks what follows the last chunk: -1 for a
    // failed read, 0 for the end of input.
    Script(std::vector<std::string> chunks, bool fail_at_end = false) : chunks_(std::move(chunks)), fail_(fail_at_end) {}
    std::ptrdiff_t read(char* buf, std::size_t max) override {
        // A loop rather than a single test, so that empty chunks are skipped too. Otherwise an
        // empty chunk would return 0 and look like the end of input.
        while (i_ < chunks_.size() && chunks_[i_].size() == off_) {
            ++i_;
            off_ = 0;
        }
        if (i_ >= chunks_.size()) return fail_ ? -1 : 0;
        // When max is smaller than what is left of the chunk, the rest waits for the next read.
        const std::size_t n = std::min(max, chunks_[i_].size() - off_);
        std::memcpy(buf, chunks_[i_].data() + off_, n);
        off_ += n;
        consumed += n;
        return static_cast<std::ptrdiff_t>(n);
    }
    // A negative expire_after means no expiry. Otherwise it is the number of checks that still
    // pass: with 2, the calls see 0 and 1 and answer false, and the third and later ones answer
    // true.
    bool expired() override { return expire_after >= 0 && reads_checked++ >= expire_after; }
    std::size_t consumed = 0;
    int expire_after = -1;

private:
    std::vector<std::string> chunks_;
    bool fail_;
    std::size_t i_ = 0, off_ = 0;
    int reads_checked = 0;
};

Lettura read_text(const std::string& s) {
    Script src({s});
    return read_request(src);
}

// Folds the three outcomes into one number for the tables: 200 stands for a request that was
// accepted, 0 for silent, and the rest is the reader's own status.
std::uint16_t status_of(const std::string& s) {
    const Lettura l = read_text(s);
    if (l.kind == Lettura::Kind::request) return 200;
    if (l.kind == Lettura::Kind::silent) return 0;
    return l.status;
}

std::string head_with_lines(int n) {
    std::string s = "GET / HTTP/1.1\r\n";
    for (int i = 0; i < n; ++i) s += "X-H" + std::to_string(i) + ": v\r\n";
    return s + "\r\n";
}

TEST(IngressiRequestReader, EachMalformedOrOversizedRequestGetsItsStatus) {
    struct Case {
        const char* what;
        std::string bytes;
        std::uint16_t status;
    };
    const std::string ok = "GET / HTTP/1.1\r\n\r\n";
    // Some rows depend on which rule wins. Content-Length 65537 gives 413 from the head alone, not
    // the 400 of a body cut short. Ten digits are refused although their value is 1, since the
    // digits are counted before the value matters. In the last row the Transfer-Encoding line
    // comes before the one without a colon, so the answer is 501 and not 400. The target sizes
    // include the slash: 1 + 2,048 is one byte too many.
    const std::vector<Case> cases = {
        {"request line alone", ok, 200},
        {"HTTP/1.0", "GET / HTTP/1.0\r\n\r\n", 200},
        {"lower-case method", "get / HTTP/1.1\r\n\r\n", 400},
        {"method of 11 letters", "ABCDEFGHIJK / HTTP/1.1\r\n\r\n", 400},
        {"method of 10 letters", "ABCDEFGHIJ / HTTP/1.1\r\n\r\n", 200},
        {"HTTP/2.0", "GET / HTTP/2.0\r\n\r\n", 505},
        {"trailing space", "GET / HTTP/1.1 \r\n\r\n", 400},
        {"two spaces", "GET  / HTTP/1.1\r\n\r\n", 400},
        {"two parts", "GET /\r\n\r\n", 400},
        {"empty request line", "\r\n\r\n", 400},
        {"target without slash", "GET x HTTP/1.1\r\n\r\n", 400},
        {"target of 2,049 bytes", "GET /" + std::string(2048, 'a') + " HTTP/1.1\r\n\r\n", 400},
        {"target of 2,048 bytes", "GET /" + std::string(2047, 'a') + " HTTP/1.1\r\n\r\n", 200},
        {"control byte in target", "GET /a\x01 HTTP/1.1\r\n\r\n", 400},
        {"head not UTF-8", "GET / HTTP/1.1\r\nX: \xff\r\n\r\n", 400},
        {"32 header lines", head_with_lines(32), 200},
        {"33 header lines", head_with_lines(33), 431},
        {"folded line", "GET / HTTP/1.1\r\nA: b\r\n c\r\n\r\n", 400},
        {"tab-folded line", "GET / HTTP/1.1\r\n\tc\r\n\r\n", 400},
        {"line without colon", "GET / HTTP/1.1\r\nAbc\r\n\r\n", 400},
        {"empty name", "GET / HTTP/1.1\r\n: v\r\n\r\n", 400},
        {"space before colon", "GET / HTTP/1.1\r\nHost : x\r\n\r\n", 400},
        {"invalid name", "GET / HTTP/1.1\r\nH(st: x\r\n\r\n", 400},
        {"lower-case bearer", "GET / HTTP/1.1\r\nAuthorization: bearer tok\r\n\r\n", 400},
        {"two Authorization", "GET / HTTP/1.1\r\nAuthorization: Bearer a\r\nauthorization: Bearer b\r\n\r\n", 400},
        {"two Content-Length", "GET / HTTP/1.1\r\nContent-Length: 0\r\nContent-Length: 0\r\n\r\n", 400},
        {"two X-VT-Seq", "GET / HTTP/1.1\r\nX-VT-Seq: 1\r\nx-vt-seq: 1\r\n\r\n", 400},
        {"Content-Length +5", "POST / HTTP/1.1\r\nContent-Length: +5\r\n\r\n", 400},
        {"Content-Length 5 5", "POST / HTTP/1.1\r\nContent-Length: 5 5\r\n\r\n", 400},
        {"Content-Length empty", "POST / HTTP/1.1\r\nContent-Length:\r\n\r\n", 400},
        {"Content-Length of 10 digits", "POST / HTTP/1.1\r\nContent-Length: 0000000001\r\n\r\nx", 400},
        {"Content-Length 65537", "POST / HTTP/1.1\r\nContent-Length: 65537\r\n\r\n", 413},
        {"Transfer-Encoding identity", "POST / HTTP/1.1\r\nTransfer-Encoding: identity\r\n\r\n", 501},
        {"bytes past the body", "POST / HTTP/1.1\r\nContent-Length: 1\r\n\r\nab", 400},
        {"two requests in one write", ok + ok, 400},
        {"end of input in the head", "GET / HTTP/1.1\r\n", 400},
        {"end of input in the body", "POST / HTTP/1.1\r\nContent-Length: 5\r\n\r\nab", 400},
        {"nothing at all", "", 0},
        {"first failing line decides", "GET / HTTP/1.1\r\nTransfer-Encoding: x\r\nAbc\r\n\r\n", 501},
    };
    for (const auto& c : cases) EXPECT_EQ(status_of(c.bytes), c.status) << c.what;
}

TEST(IngressiRequestReader, HeadLimitIsTheTerminatorOffset) {
    auto head_ending_at = [](std::size_t offset) {
        std::string s = "GET / HTTP/1.1\r\nX: ";
        // Pads so that the blank-line terminator starts exactly at the offset. The text so far is
        // 19 bytes, so 8192 takes 8,173 letters; an offset below 19 would wrap around in the
        // unsigned subtraction.
        s += std::string(offset - s.size(), 'a');
        return s + "\r\n\r\n";
    };
    // The four bytes of the terminator are not counted, so a head of 8,196 bytes in all still
    // passes.
    EXPECT_EQ(status_of(head_ending_at(8192)), 200);
    EXPECT_EQ(status_of(head_ending_at(8193)), 431);
    // No terminator in more than 8,192 bytes.
    EXPECT_EQ(status_of("GET / HTTP/1.1\r\nX: " + std::string(9000, 'a')), 431);
}

TEST(IngressiRequestReader, FieldsOfARequest) {
    // Mixes header case, extra blanks around values and a length with leading zeros, all of which
    // have to be accepted and cleaned up in a single request.
    const Lettura l = read_text(
        "POST /api/visit?x=1&y HTTP/1.1\r\nX-Vt-Seq: 7\r\nX-VT-TIME:  2026-01-01T10:00:00 \r\n"
        "x-vt-signature: ab\r\nAuthorization: Bearer   tok  \r\nContent-Length: 0000005\r\n\r\nhello");
    ASSERT_EQ(l.kind, Lettura::Kind::request);
    EXPECT_EQ(l.request.method, "POST");
    EXPECT_EQ(l.request.path, "/api/visit");
    EXPECT_EQ(l.request.query, "x=1&y");
    EXPECT_EQ(l.request.body, "hello");
    EXPECT_EQ(l.request.bearer, "tok");
    ASSERT_TRUE(l.request.firma);
    // The fields are in the order time, sequence, signature, although the sequence header arrived
    // first.
    EXPECT_EQ(*l.request.firma, (SignedHeaders{"2026-01-01T10:00:00", "7", "ab"}));

    // With the signature missing, the other two headers are dropped as a set, yet the request
    // itself is accepted. A lone question mark leaves an empty query and is not part of the path.
    const Lettura partial = read_text("GET /x? HTTP/1.1\r\nX-VT-Time: 1\r\nX-VT-Seq: 2\r\n\r\n");
    ASSERT_EQ(partial.kind, Lettura::Kind::request);
    EXPECT_FALSE(partial.request.firma);
    EXPECT_EQ(partial.request.query, "");
    EXPECT_EQ(partial.request.path, "/x");
    // White space of Unicode around a value goes; inside it stays.
    const Lettura u = read_text("GET / HTTP/1.1\r\nAuthorization: Bearer \xc2\xa0t o\xe3\x80\x80\r\n\r\n");
    ASSERT_EQ(u.kind, Lettura::Kind::request);
    // The no-break space before the token and the ideographic space after it are trimmed, while
    // the plain space inside survives.
    EXPECT_EQ(u.request.bearer, "t o");
}

TEST(IngressiRequestReader, SevenDigitLengthOf65536IsAccepted) {
    const std::string body(65536, 'b');
    // The largest length accepted, one below the 65537 refused in the table. The body comes in two
    // chunks, so the reader has to go on reading after a short read.
    Script src({"POST / HTTP/1.1\r\nContent-Length: 0065536\r\n\r\n", body.substr(0, 1000), body.substr(1000)});
    const Lettura l = read_request(src);
    ASSERT_EQ(l.kind, Lettura::Kind::request);
    EXPECT_EQ(l.request.body.size(), 65536u);
}

TEST(IngressiRequestReader, NeverReadsPastTheDeclaredBody) {
    // The head comes alone; then the body and what follows in one chunk.
    Script src({"POST / HTTP/1.1\r\nContent-Length: 3\r\n\r\n", "abcNEXT"});
    const Lettura l = read_request(src);
    ASSERT_EQ(l.kind, Lettura::Kind::request);
    EXPECT_EQ(l.request.body, "abc");
    // Counts what was taken from the source: the head and three bytes, with "NEXT" left unread.
    // The reader must therefore ask for no more than the body still lacks. When surplus bytes
    // arrive together with the head, as in the table, the answer is 400 instead.
    EXPECT_EQ(src.consumed, std::string("POST / HTTP/1.1\r\nContent-Length: 3\r\n\r\n").size() + 3);
}

TEST(IngressiRequestReader, TimeOutsAndFailedReads) {
    // Nothing came: silent; something came: 408.
    Script nothing({}, true);
    EXPECT_EQ(read_request(nothing).kind, Lettura::Kind::silent);
    Script half({"GET / HT"}, true);
    const Lettura h = read_request(half);
    EXPECT_EQ(h.kind, Lettura::Kind::framing);
    EXPECT_EQ(h.status, 408);
    Script slow({"G", "E", "T"});
    // Expires at the third check, when some bytes have already come, hence 408 and not silent.
    slow.expire_after = 2;
    EXPECT_EQ(read_request(slow).status, 408);
    Script idle({"GET / HTTP/1.1\r\n\r\n"});
    // Expired at the first check: the outcome is silent even though a complete request is waiting,
    // because none of it was read.
    idle.expire_after = 0;
    EXPECT_EQ(read_request(idle).kind, Lettura::Kind::silent);
    // A failed read inside the body is 408; the end of input at such a point is 400 in the table
    // above.
    Script body({"POST / HTTP/1.1\r\nContent-Length: 4\r\n\r\nab"}, true);
    EXPECT_EQ(read_request(body).status, 408);
}

TEST(IngressiRequestReader, DrainStopsAtItsLimit) {
    Script big({std::string(200'000, 'x')});
    // The limit is 128 KiB, twice the largest body. The count is exact, so the last read has to be
    // cut to what remains.
    EXPECT_EQ(drain_upload(big), 131'072u);
    Script small({std::string(5000, 'x')});
    EXPECT_EQ(drain_upload(small), 5000u);
}

TEST(IngressiResponse, HeadCarriesTheSecurityHeadersInOrder) {
    Risposta r = error_response(400, "bad-request");
    EXPECT_EQ(r.body, R"({"error":"bad-request"})");
    EXPECT_EQ(r.content_type, "application/json; charset=utf-8");
    const std::string api = response_head(r, "/api/");
    // Compares the whole head, so adding, rewording or moving a header breaks this test. The
    // length 23 is that of the JSON body checked above.
    EXPECT_EQ(api,
              "HTTP/1.1 400 Bad Request\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: 23\r\n"
              "Connection: close\r\n"
              "Content-Security-Policy: default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data: "
              "blob:; media-src 'self' blob:; connect-src 'self'; worker-src 'self'; manifest-src 'self'; object-src "
              "'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'\r\n"
              "X-Frame-Options: DENY\r\nReferrer-Policy: no-referrer\r\nX-Content-Type-Options: nosniff\r\n"
              "Cross-Origin-Opener-Policy: same-origin\r\nCache-Control: no-store\r\n\r\n");
    Risposta cert = static_response("abc", "application/x-x509-ca-cert");
    cert.attachment = "ventora-studio.crt";
    const std::string h = response_head(cert, "/certificato");
    // Content-Disposition belongs between Connection and the security headers.
    EXPECT_NE(h.find("Connection: close\r\nContent-Disposition: attachment; filename=\"ventora-studio.crt\"\r\n"
                     "Content-Security-Policy: "),
              std::string::npos);
    EXPECT_NE(h.find("Cache-Control: no-cache\r\n\r\n"), std::string::npos);
    // "/api" without the slash is no API path.
    EXPECT_EQ(security_headers("/api")[5].second, "no-cache");
    // Index 5 is Cache-Control, the last of the six security headers; a header inserted before it
    // would shift the index.
    EXPECT_EQ(security_headers("/api/x")[5].second, "no-store");
}

TEST(IngressiResponse, TokensAndUtf8) {
    EXPECT_TRUE(is_http_token("X-VT-Seq!#$%&'*+-.^_`|~09az"));
    EXPECT_FALSE(is_http_token("a b"));
    EXPECT_FALSE(is_http_token("a\"b"));
    // The explicit length of 3 keeps the NUL and the b. Without it the string would end at "a",
    // which is a valid token.
    EXPECT_FALSE(is_http_token(std::string("a\0b", 3)));
    EXPECT_TRUE(valid_utf8("\xe2\x82\xac\xf0\x9f\x98\x80"));
    // In order: an overlong form of the slash, a surrogate, a value above U+10FFFF, a sequence cut
    // short, and a continuation byte with no lead.
    for (const char* bad : {"\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe2\x82", "\x80"})
        EXPECT_FALSE(valid_utf8(bad)) << bad;
}

}  // namespace
}  // namespace vt::test::ingressi
