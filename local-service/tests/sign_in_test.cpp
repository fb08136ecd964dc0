// The development sign-in: authorisation page, redirect with code and state, code exchange.
#include <gtest/gtest.h>

#include "http_util.hpp"
#include "local_service.hpp"
#include "login_codes.hpp"

namespace quorvane::local_service::testing {
namespace {

constexpr const char* k_web_callback = "http://localhost:3000/auth/callback";
constexpr const char* k_desktop_callback = "quorvane://auth/callback";

class SignIn : public ::testing::Test {
protected:
    HttpReply exchange(const std::string& code, const std::string& redirect_uri) {
        return service.post("/api/auth/google", {},
                            {{"code", code}, {"redirect_uri", redirect_uri}});
    }

    LocalService service;
};

TEST_F(SignIn, PageCodeAndExchangeGiveATokenForTheDemoUser) {
    const auto page = service.get(
        "/oauth/authorize?client_id=local-dev&redirect_uri=http%3A%2F%2Flocalhost%3A3000%2Fauth%"
        "2Fcallback&response_type=code&scope=openid%20email%20profile&state=%22%3E%3Cscript%3E");
    ASSERT_EQ(page.status, 200);
    EXPECT_NE(page.text.find("Continue as Demo User"), std::string::npos);
    // Every echoed value is escaped: the state cannot open an element of its own.
    EXPECT_NE(page.text.find("value=\"&quot;&gt;&lt;script&gt;\""), std::string::npos);
    EXPECT_EQ(page.text.find("<script>"), std::string::npos);

    httplib::Client client("127.0.0.1", service.port());
    const auto redirect =
        client.Post("/oauth/authorize", httplib::Params{{"client_id", "local-dev"},
                                                        {"redirect_uri", k_web_callback},
                                                        {"response_type", "code"},
                                                        {"scope", "openid email profile"},
                                                        {"state", "a b&c=d/é"}});
    ASSERT_TRUE(redirect);
    ASSERT_EQ(redirect->status, 302);
    const auto location = redirect->get_header_value("Location");
    const std::string prefix = std::string(k_web_callback) + "?code=";
    ASSERT_TRUE(location.starts_with(prefix)) << location;
    // The state comes back unchanged. (The test client decodes the Location header; its
    // encoding is checked with url_encode below.)
    ASSERT_TRUE(location.ends_with("&state=a b&c=d/é")) << location;
    const auto code = location.substr(prefix.size(), location.find('&') - prefix.size());
    EXPECT_GE(code.size(), 43U);  // 256 bits in Base64

    const auto login = exchange(code, k_web_callback);
    ASSERT_EQ(login.status, 200) << login.text;
    const auto token = login.body["access_token"].get<std::string>();
    EXPECT_EQ(login.body["user"]["name"], "Demo User");
    EXPECT_FALSE(login.body["user"].contains("picture"));  // left out, never null

    const auto me = service.get("/api/users/me", token);
    EXPECT_EQ(me.status, 200);
    EXPECT_EQ(me.body["name"], "Demo User");
}

TEST_F(SignIn, RefusesRedirectUrisOtherThanTheClientsCallbacks) {
    for (const std::string uri :
         {"http://evil.example/auth/callback", "http://localhost:3000/auth/callback/../steal",
          "http://localhost:3000/auth/callbackx", "quorvane://other", ""}) {
        SCOPED_TRACE(uri);
        const auto query =
            "client_id=local-dev&response_type=code&state=s&redirect_uri=" + url_encode(uri);
        const auto page = service.get("/oauth/authorize?" + query);
        EXPECT_EQ(page.status, 400);
        const auto post = service.request("POST", "/oauth/authorize?" + query);
        EXPECT_EQ(post.status, 400);
        EXPECT_TRUE(post.location.empty());
    }
}

TEST_F(SignIn, AcceptsTheDesktopCallback) {
    const auto code = service.authorize(k_desktop_callback, "app_login-1");
    EXPECT_EQ(exchange(code, k_desktop_callback).status, 200);
}

TEST_F(SignIn, DesktopFlowThroughTheWebCallbackExchangesWithTheProgramsUrl) {
    // The browser lands on the web callback, which forwards the code to the program.
    const auto code = service.authorize(k_web_callback, "app_login-attempt");
    EXPECT_EQ(exchange(code, k_desktop_callback).status, 200);
}

TEST_F(SignIn, RefusesWrongReusedAndMismatchedCodes) {
    const auto code = service.authorize(k_web_callback, "s");
    const auto mismatched = exchange(code, k_desktop_callback);
    EXPECT_EQ(mismatched.status, 400);
    EXPECT_TRUE(mismatched.body["detail"].is_string());
    // A failed attempt spends the code too.
    EXPECT_EQ(exchange(code, k_web_callback).status, 400);

    const auto fresh = service.authorize(k_web_callback, "s");
    EXPECT_EQ(exchange(fresh, k_web_callback).status, 200);
    const auto reused = exchange(fresh, k_web_callback);
    EXPECT_EQ(reused.status, 400);
    EXPECT_TRUE(reused.body["detail"].is_string());

    EXPECT_EQ(exchange("made-up", k_web_callback).status, 400);
}

TEST(UrlEncode, EncodesAllButUnreservedCharacters) {
    EXPECT_EQ(url_encode("a b&c=d/é?#%+"), "a%20b%26c%3Dd%2F%C3%A9%3F%23%25%2B");
    EXPECT_EQ(url_encode("AZaz09-._~"), "AZaz09-._~");
}

TEST(LoginCodes, ExpiredCodeIsRefused) {
    LoginCodes codes(std::chrono::seconds(0));
    const auto code = codes.issue(k_web_callback, {"a@example.com", "a"});
    const auto identity = codes.redeem(code, k_web_callback);
    ASSERT_FALSE(identity);
    EXPECT_EQ(identity.error().detail, "Authorization code expired");
}

TEST_F(SignIn, EachSignInGivesAFreshTokenAndKeepsTheData) {
    const auto first = service.sign_in();
    const auto second = service.sign_in();
    EXPECT_NE(first, second);
    EXPECT_EQ(service.tree_outline(first), service.tree_outline(second));
}

}  // namespace
}  // namespace quorvane::local_service::testing
