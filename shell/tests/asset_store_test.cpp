// The embedded origin's file resolution, content types and store integrity, on a small store
// packed in memory exactly as the build packs the Client UI export.
#include <gtest/gtest.h>

#include <string>

#include "asset_response.hpp"
#include "packer.hpp"

namespace quorvane::assets {
namespace {

// The origin handed to respond_with_asset as the store's own, and the value every response must
// carry in Access-Control-Allow-Origin.
constexpr std::string_view k_origin = "app://localhost";

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// The length of 16 is passed explicitly because the bytes contain NUL characters, where a
// constructor from a C string would stop.
const std::string k_png = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);

// Each key mirrors a path of the Client UI export, including a bracketed route file and files with
// no extension, so that resolution, typing and fallback can all be checked on one store.
std::vector<SourceFile> fixture_files() {
    return {
        {"/index.html", bytes("<!DOCTYPE html><title>start</title>")},
        {"/calendar.html", bytes("<!doctype html><title>calendar</title>")},
        {"/help.html", bytes("<!DOCTYPE html><title>help</title>")},
        {"/404.html", bytes("<!DOCTYPE html><title>404</title>")},
        {"/auth/callback.html", bytes("<!DOCTYPE html><title>callback</title>")},
        {"/topic/[id].html", bytes("<!DOCTYPE html><title>topic</title>")},
        {"/logo-v5.png", bytes(k_png)},
        // An SVG is typed by its name even though its bytes look like markup.
        {"/globe.svg", bytes("<svg xmlns=\"http://www.w3.org/2000/svg\"></svg>")},
        {"/assets/app-1a2b.js", bytes("console.log('app')")},
        {"/assets/app-1a2b.css", bytes("body{margin:0}")},
        {"/assets/manifest.json", bytes("{}")},
        {"/favicon.ico", bytes(std::string("\0\0\1\0\1\0", 6))},
        {"/notes.txt", bytes("plain words")},
        {"/LICENSE", bytes("plain words")},
        {"/fonts/inter.woff2", bytes("wOF2....")},
    };
}

class AssetStoreTest : public ::testing::Test {
protected:
    // Members initialise in declaration order, so m_packed is complete before m_store reads its
    // table; each test gets a freshly packed store.
    PackedAssets m_packed = pack(fixture_files(), 5);
    AssetStore m_store{m_packed.table()};
};

// One request and the response it must produce; `served` need only occur somewhere in the body,
// since the check uses find rather than equality.
struct Case {
    std::string url;
    std::string served;  // title or text of the file expected
    std::string type;
};

// Extensionless paths, trailing slashes, queries and fragments resolve to the matching .html file;
// for example "/calendar/?x" serves calendar.html, while "/topic/42" has no file and falls back to
// the start page.
TEST_F(AssetStoreTest, ResolvesRequestsLikeTheRouterExpects) {
    const std::vector<Case> cases = {
        {"app://localhost/", "start", "text/html"},
        {"app://localhost", "start", "text/html"},
        {"app://localhost/calendar", "calendar", "text/html"},
        {"app://localhost/calendar/", "calendar", "text/html"},
        {"app://localhost/calendar?x=1#y", "calendar", "text/html"},
        {"app://localhost/calendar.html", "calendar", "text/html"},
        {"app://localhost/auth/callback", "callback", "text/html"},
        {"app://localhost/auth/callback?code=a&state=b", "callback", "text/html"},
        {"app://localhost/404", "404", "text/html"},
        // Routes without a file of their own get the start page; the router takes over.
        {"app://localhost/topic/42", "start", "text/html"},
        {"app://localhost/topic/[id]", "topic", "text/html"},
        {"app://localhost/topic/%5Bid%5D", "topic", "text/html"},
        // A missing script is answered with the start page, typed as what it really is.
        {"app://localhost/assets/missing.js", "start", "text/html"},
        {"app://localhost/api/auth/google", "start", "text/html"},
        {"app://localhost/logo-v5.png", k_png, "image/png"},
        {"app://localhost/globe.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"></svg>",
         "image/svg+xml"},
        {"app://localhost/assets/app-1a2b.js", "console.log('app')", "text/javascript"},
        {"app://localhost/assets/app-1a2b.css", "body{margin:0}", "text/css"},
        {"app://localhost/assets/manifest.json", "{}", "application/json"},
        {"app://localhost/favicon.ico", std::string("\0\0\1\0\1\0", 6), "image/vnd.microsoft.icon"},
        {"app://localhost/notes.txt", "plain words", "text/plain"},
        {"app://localhost/LICENSE", "plain words", "application/octet-stream"},
        {"app://localhost/fonts/inter.woff2", "wOF2....", "font/woff2"},
        // Nothing outside the store can be reached, whatever the encoding.
        {"app://localhost/..%2f..%2fetc%2fpasswd", "start", "text/html"},
        {"app://localhost/../../etc/passwd", "start", "text/html"},
        {"app://localhost/%2e%2e/%2e%2e/etc/passwd", "start", "text/html"},
        {"app://localhost/%00", "start", "text/html"},
        {"app://localhost/index.html%00.png", "start", "text/html"},
        {"app://localhost/%ff%fe", "start", "text/html"},
        // Another origin is not ours, and neither is a host that merely starts like ours.
        {"app://localhost.example/calendar", "start", "text/html"},
        {"https://example.com/calendar", "start", "text/html"},
    };
    // Every case must answer 200, even the fallbacks; a traversal attempt or a foreign origin is
    // checked by getting the start page rather than an error.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const auto response = respond_with_asset(m_store, c.url, k_origin);
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.content_type, c.type);
        const std::string body(response.body.begin(), response.body.end());
        EXPECT_NE(body.find(c.served), std::string::npos) << body;
        using Headers = std::vector<std::pair<std::string, std::string>>;
        // Both headers must appear exactly, in this order, on every response, the start-page
        // fallbacks included.
        EXPECT_EQ(response.headers,
                  (Headers{{"Access-Control-Allow-Origin", std::string(k_origin)},
                           {"Content-Security-Policy", "frame-ancestors 'none'"}}));
    }
}

// Every packed file must come back byte for byte through get.
TEST_F(AssetStoreTest, EveryPackedFileRoundTripsAndUnknownKeysAreAbsent) {
    for (const auto& file : fixture_files()) {
        const auto got = m_store.get(file.key);
        ASSERT_TRUE(got.has_value()) << file.key;
        EXPECT_EQ(*got, file.bytes) << file.key;
    }
    // get matches keys exactly: a missing leading slash, other letter case, a trailing slash or a
    // route without its ".html" all count as absent, and no route resolution happens at this
    // level.
    for (const std::string_view key :
         {"", "/", "index.html", "/INDEX.HTML", "/topic/42.html", "/assets/", "/index.html/"}) {
        EXPECT_FALSE(m_store.get(key).has_value()) << key;
    }
}

// With 600 distinct keys and empty contents, every key must still be found, and a name that
// follows the same pattern but was never packed must not be.
TEST(AssetStore, PerfectHashPlacesManyKeysWithoutCollision) {
    std::vector<SourceFile> files;
    for (int i = 0; i < 600; ++i)
        files.push_back({"/assets/chunk-" + std::to_string(i) + ".js", {}});
    const auto packed = pack(files, 0);
    const AssetStore store(packed.table());
    for (const auto& file : files) EXPECT_TRUE(store.contains(file.key)) << file.key;
    EXPECT_FALSE(store.contains("/assets/chunk-600.js"));
}

// Corrupts one entry in place by XOR-ing every stored byte of its range with 0x5a, then checks
// that the damage is reported as absence rather than as bad content.
TEST(AssetStore, ACorruptEntryBehavesAsMissing) {
    auto packed = pack(fixture_files(), 5);
    const AssetRecord* calendar = find(packed.table(), "/calendar.html");
    ASSERT_NE(calendar, nullptr);
    // Truncating the stream and scrambling it are both caught by the decoder.
    for (std::uint32_t i = 0; i < calendar->size; ++i) packed.blob[calendar->offset + i] ^= 0x5a;
    // The store is built only after the blob has been altered, so it reads the corrupted bytes.
    const AssetStore store(packed.table());
    EXPECT_FALSE(store.get("/calendar.html").has_value());
    // The broken calendar falls back to the start page with status 200, exactly as an unknown
    // route does.
    const auto response = respond_with_asset(store, "app://localhost/calendar", k_origin);
    EXPECT_EQ(response.status, 200);
    EXPECT_NE(std::string(response.body.begin(), response.body.end()).find("start"),
              std::string::npos);
}

// Only /calendar.html is packed, so there is no /index.html for any fallback to serve.
TEST(AssetStore, WithoutAStartPageEveryFallbackFailsWith500) {
    const auto packed = pack({{"/calendar.html", bytes("<!DOCTYPE html>")}}, 5);
    const AssetStore store(packed.table());
    // "/topic/1" has no file of its own and needs the start page, which is missing, so the answer
    // is a plain-text 500 with a non-empty message.
    const auto response = respond_with_asset(store, "app://localhost/topic/1", k_origin);
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(response.content_type, "text/plain");
    EXPECT_FALSE(response.body.empty());
    // A request for a file that does exist is unaffected by the missing start page and still
    // answers 200.
    EXPECT_EQ(respond_with_asset(store, "app://localhost/calendar", k_origin).status, 200);
}

}  // namespace
}  // namespace quorvane::assets
