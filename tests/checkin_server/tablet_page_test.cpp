// The tablet page as the server holds it, and the signature both sides
// compute: the shared vector of tests/fixtures, which the page's own tests
// read as well, against the server's signing routines.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "checkin_server/signature.h"
#include "checkin_server/routes.h"
#include "support/store_support.h"

namespace vt::ingressi {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

// A missing or malformed fixture makes the parse throw, so the test fails on the exception before
// any case runs.
json shared_vector() {
    return json::parse(test::read_file_bytes(fs::path(VT_TEST_FIXTURES) / "device_signature.json"));
}

// The digest, the signing text and the MAC are compared in the order they are built, so the first
// failure names the step where the two sides part.
TEST(DeviceSignatureVector, TheServerSignsEveryCaseAsThePageDoes) {
    const json v = shared_vector();
    const auto key = decode_hex32(v["secret"].get<std::string>());
    ASSERT_TRUE(key);
    // The loop below checks nothing on an empty list; the minimum keeps a fixture that lost its
    // cases from passing.
    ASSERT_GE(v["cases"].size(), 3u);
    for (const auto& c : v["cases"]) {
        SCOPED_TRACE(c["name"].get<std::string>());
        const std::string body = c["body"];
        const Digest d = sha256_digest(body);
        EXPECT_EQ(lower_hex(d.data(), d.size()), c["bodySha256"].get<std::string>());
        const std::string text = signing_text(c["method"].get<std::string>(), c["path"].get<std::string>(),
                                              c["time"].get<std::string>(), c["seq"].get<std::string>(), body);
        EXPECT_EQ(text, c["signingText"].get<std::string>());
        const Digest mac = hmac_sha256(*key, text);
        EXPECT_EQ(lower_hex(mac.data(), mac.size()), c["signature"].get<std::string>());
        const auto sent = decode_hex32(c["signature"].get<std::string>());
        ASSERT_TRUE(sent);
        EXPECT_TRUE(same_digest(mac, *sent));
        // One byte of the body changed no longer matches.
        std::string other = body;
        // The last byte becomes a space when it is '}' and '}' otherwise, so it differs at an
        // unchanged length. This needs a body of at least one byte in each case of the fixture.
        other.back() = other.back() == '}' ? ' ' : '}';
        EXPECT_FALSE(same_digest(hmac_sha256(*key, signing_text("POST", c["path"].get<std::string>(),
                                                                 c["time"].get<std::string>(),
                                                                 c["seq"].get<std::string>(), other)),
                                 *sent));
    }
}

// The built files are read when the test runs and compared with the bytes held by the routes, so a
// rebuilt page that was not embedded again fails here. Two paths, "/" and "/abbina", share one
// document.
TEST(TabletPage, EveryServedFileIsTheBuiltOneByteForByte) {
    const fs::path dist = VT_TABLET_DIST;
    const std::pair<const char*, const char*> files[] = {
        {"/", "index.html"}, {"/abbina", "index.html"}, {"/kiosk.js", "kiosk.js"}, {"/kiosk.css", "kiosk.css"},
        {"/sw.js", "sw.js"}, {"/jsqr.js", "jsqr.js"}, {"/manifest.webmanifest", "manifest.webmanifest"},
        {"/icon-192.png", "icon-192.png"}, {"/icon-512.png", "icon-512.png"},
    };
    for (auto [path, file] : files) {
        SCOPED_TRACE(path);
        const Rotta* r = find_route(path);
        // The route is dereferenced below, so a missing one has to end the test here.
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->handler, &serve_file);
        EXPECT_EQ(r->bytes, test::read_file_bytes(dist / file));
    }
}

TEST(TabletPage, TheDocumentLoadsTheLibraryThenThePageScriptBothDeferred) {
    const std::string_view html = tablet::kIndexHtml;
    const auto qr = html.find("<script src=\"/jsqr.js\" defer></script>");
    const auto kiosk = html.find("<script src=\"/kiosk.js\" defer></script>");
    ASSERT_NE(qr, std::string_view::npos);
    ASSERT_NE(kiosk, std::string_view::npos);
    // Deferred scripts run in document order, so the position of the two tags decides that the
    // library is there when the page script starts.
    EXPECT_LT(qr, kiosk);
    // No style element and no style attribute: the styling has to come from the served stylesheet.
    EXPECT_EQ(html.find("<style"), std::string_view::npos);
    EXPECT_EQ(html.find(" style="), std::string_view::npos);
    // The exact size pins the embedded library; replacing it means changing this number too.
    EXPECT_EQ(tablet::kJsQr.size(), 256885u);
    EXPECT_NE(tablet::kJsQr.find("jsQR"), std::string_view::npos);
    EXPECT_TRUE(tablet::kKioskJs.starts_with("(function () {"));
    // The eight bytes that open a PNG file. A carriage return or line feed altered while embedding
    // would break them.
    EXPECT_TRUE(tablet::kIcon192.starts_with("\x89PNG\r\n\x1a\n"));
}

}  // namespace
}  // namespace vt::ingressi
