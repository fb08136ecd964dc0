// Serving the web build: the same resolution as the desktop's embedded store, and no way out
// of the web folder.
#include "web_files.hpp"

#include <gtest/gtest.h>

#include "local_service.hpp"

namespace quorvane::local_service::testing {
namespace {

class WebResolution : public ::testing::Test {
protected:
    void SetUp() override {
        for (const auto* file : {"index.html", "calendar.html", "404.html", "auth/callback.html",
                                 "topic/[id].html", "help/index.html", "logo.png", "globe.svg",
                                 "assets/app.js", "assets/app.css", "data.json", "font.woff2"}) {
            write_file(root / file, file);
        }
        write_file(dir.path() / "secret.txt", "secret");
        std::filesystem::create_symlink(dir.path() / "secret.txt", root / "leak.txt");
        std::filesystem::create_directory_symlink(dir.path(), root / "up");
    }

    // The resolved file relative to the root, or the refusal's status.
    std::string resolve(const std::string& target) {
        const auto file = WebFiles(root).resolve(target);
        if (!file) return std::to_string(file.error().status);
        return std::filesystem::relative(file->path, std::filesystem::canonical(root)).string();
    }

    TempDir dir;
    std::filesystem::path root = dir.path() / "web";
};

TEST_F(WebResolution, FollowsTheStoreCandidates) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/", "index.html"},
        {"", "index.html"},
        {"/calendar", "calendar.html"},
        {"/calendar/", "calendar.html"},
        {"/calendar?x=1#y", "calendar.html"},
        {"/calendar#y?x", "calendar.html"},
        {"/auth/callback", "auth/callback.html"},
        {"/help", "help/index.html"},
        {"/404", "404.html"},
        {"/topic/42", "index.html"},  // a client route: the start page
        {"/topic/[id]", "topic/[id].html"},
        {"/topic/%5Bid%5D", "topic/[id].html"},
        {"/assets/missing.js", "index.html"},
        {"/logo.png", "logo.png"},
        {"//calendar", "calendar.html"},
        {"//etc/passwd", "index.html"},
    };
    for (const auto& [target, file] : cases) {
        EXPECT_EQ(resolve(target), file) << target;
    }
}

TEST_F(WebResolution, NeverLeavesTheRoot) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/../secret.txt", "400"},
        {"/%2e%2e/secret.txt", "400"},
        {"/assets/%2E%2E/%2E%2E/secret.txt", "400"},
        {"/..%2fsecret.txt", "400"},
        {"/index.html%00.png", "400"},
        {"/leak.txt", "index.html"},       // a symlink that points out of the root
        {"/up/secret.txt", "index.html"},  // a directory symlink out of the root
    };
    for (const auto& [target, result] : cases) {
        EXPECT_EQ(resolve(target), result) << target;
    }
}

TEST(WebContentTypes, FollowTheExtension) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a.html", "text/html; charset=utf-8"},
        {"a.js", "text/javascript; charset=utf-8"},
        {"a.mjs", "text/javascript; charset=utf-8"},
        {"a.css", "text/css; charset=utf-8"},
        {"a.json", "application/json"},
        {"a.svg", "image/svg+xml"},
        {"a.png", "image/png"},
        {"a.jpg", "image/jpeg"},
        {"a.ico", "image/vnd.microsoft.icon"},
        {"a.woff2", "font/woff2"},
        {"a.woff", "font/woff"},
        {"a.txt", "text/plain; charset=utf-8"},
        {"a", "application/octet-stream"},
        {"a.bin", "application/octet-stream"},
    };
    for (const auto& [file, type] : cases) EXPECT_EQ(content_type_for(file), type) << file;
}

TEST(WebServing, ServesTheBuildBesideTheApi) {
    LocalService service;
    write_file(service.web_root() / "app.js", "console.log(1)");
    httplib::Client client("127.0.0.1", service.port());
    const auto calendar = client.Get("/calendar/?tab=1");
    ASSERT_TRUE(calendar);
    EXPECT_EQ(calendar->status, 200);
    EXPECT_EQ(calendar->body, "<!doctype html><title>calendar</title>");
    EXPECT_EQ(calendar->get_header_value("Content-Type"), "text/html; charset=utf-8");
    // Framing by other sites is refused here: a policy in the page itself cannot do that.
    EXPECT_EQ(calendar->get_header_value("Content-Security-Policy"), "frame-ancestors 'none'");
    EXPECT_EQ(client.Get("/app.js")->get_header_value("Content-Type"),
              "text/javascript; charset=utf-8");
    EXPECT_EQ(client.Get("/topic/7")->body, "<!doctype html><title>start</title>");
    EXPECT_EQ(client.Get("/%2e%2e/data/service.db")->status, 400);
    // The API is never answered by the web build.
    const auto api = client.Get("/api/unknown");
    EXPECT_EQ(api->status, 401);
    EXPECT_EQ(api->get_header_value("Content-Type"), "application/json");
}

// Over loopback, compression only costs time: Brotli at the library's default quality took
// seconds for a Topic with a feed of thousands of items.
TEST(WebServing, SendsBodiesUncompressedWhateverTheClientAccepts) {
    LocalService service;
    const std::string script(200'000, 'x');
    write_file(service.web_root() / "app.js", script);
    httplib::Client client("127.0.0.1", service.port());
    const httplib::Headers accepts{{"Accept-Encoding", "br, gzip, deflate"}};
    const auto file = client.Get("/app.js", accepts);
    ASSERT_TRUE(file);
    EXPECT_FALSE(file->has_header("Content-Encoding"));
    EXPECT_EQ(file->get_header_value("Content-Length"), std::to_string(script.size()));
    EXPECT_EQ(file->body, script);
    const auto api = client.Get("/api/unknown", accepts);
    ASSERT_TRUE(api);
    EXPECT_EQ(api->status, 401);
    EXPECT_FALSE(api->has_header("Content-Encoding"));
    EXPECT_TRUE(nlohmann::json::parse(api->body).contains("detail"));
}

}  // namespace
}  // namespace quorvane::local_service::testing
