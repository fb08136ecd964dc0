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

// The verifier and challenge of RFC 7636's appendix B.
constexpr const char* k_verifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
constexpr const char* k_challenge = "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM";

// A code issued for a request with this PKCE challenge and method.
std::string authorize_with_challenge(LocalService& service, const std::string& challenge,
                                     const std::string& method = "S256") {
    httplib::Client client("127.0.0.1", service.port());
    const auto redirect =
        client.Post("/oauth/authorize", httplib::Params{{"client_id", "local-dev"},
                                                        {"redirect_uri", k_desktop_callback},
                                                        {"response_type", "code"},
                                                        {"state", "app_login-1"},
                                                        {"code_challenge", challenge},
                                                        {"code_challenge_method", method}});
    if (!redirect || redirect->status != 302) return {};
    const auto location = redirect->get_header_value("Location");
    const auto start = location.find("code=") + 5;
    return location.substr(start, location.find('&', start) - start);
}

TEST_F(SignIn, PkceCodeIsExchangedOnlyWithItsVerifier) {
    const auto page = service.get(
        "/oauth/authorize?client_id=local-dev&response_type=code&state=app_login-1&redirect_uri=" +
        url_encode(k_desktop_callback) + "&code_challenge=" + k_challenge +
        "&code_challenge_method=S256");
    ASSERT_EQ(page.status, 200);
    // The page's form carries the challenge on to the code.
    EXPECT_NE(page.text.find(std::string("value=\"") + k_challenge + "\""), std::string::npos);

    const auto exchange_with = [&](const Json& verifier) {
        Json body = {{"code", authorize_with_challenge(service, k_challenge)},
                     {"redirect_uri", k_desktop_callback}};
        if (!verifier.is_null()) body["code_verifier"] = verifier;
        return service.post("/api/auth/google", {}, body);
    };
    const struct {
        const char* what;
        Json verifier;
        std::string detail;
    } refused[] = {
        {"missing", nullptr, "code_verifier is missing: the code was issued with a code_challenge"},
        {"empty", "", "code_verifier is missing: the code was issued with a code_challenge"},
        {"another", "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXl",
         "code_verifier does not match the code_challenge"},
        {"the challenge itself", k_challenge, "code_verifier does not match the code_challenge"},
        {"not a text", 5, "code_verifier must be a string"},
    };
    for (const auto& [what, verifier, detail] : refused) {
        const auto reply = exchange_with(verifier);
        EXPECT_GE(reply.status, 400) << what;
        EXPECT_LT(reply.status, 500) << what;
        EXPECT_EQ(reply.body["detail"], detail) << what;
    }
    EXPECT_EQ(exchange_with(k_verifier).status, 200);

    // A refused exchange spends the code like any other failed one.
    const auto code = authorize_with_challenge(service, k_challenge);
    EXPECT_EQ(
        service.post("/api/auth/google", {}, {{"code", code}, {"redirect_uri", k_desktop_callback}})
            .status,
        400);
    EXPECT_EQ(service
                  .post("/api/auth/google", {},
                        {{"code", code},
                         {"redirect_uri", k_desktop_callback},
                         {"code_verifier", k_verifier}})
                  .status,
              400);
}

TEST_F(SignIn, RefusesPkceRequestsItCannotCheck) {
    // "plain" would hand the verifier itself through the browser; a challenge must be a SHA-256
    // in URL-safe Base64.
    for (const auto& [challenge, method] :
         std::vector<std::pair<std::string, std::string>>{{k_challenge, "plain"},
                                                          {k_challenge, ""},
                                                          {"short", "S256"},
                                                          {std::string(43, '+'), "S256"}}) {
        SCOPED_TRACE(challenge + " " + method);
        const auto query = "client_id=local-dev&response_type=code&state=s&redirect_uri=" +
                           url_encode(k_web_callback) + "&code_challenge=" + url_encode(challenge) +
                           "&code_challenge_method=" + method;
        EXPECT_EQ(service.get("/oauth/authorize?" + query).status, 400);
        EXPECT_TRUE(authorize_with_challenge(service, challenge, method).empty());
    }
}

// A login hint names another local user: an e-mail address of up to 64 characters before the
// one "@" and 190 after it, of letters, digits and ._%+- (no "_%+" after the "@").
TEST_F(SignIn, LoginHintSignsInAsItsUserOnlyWhenItIsAnEmailAddress) {
    const std::string long_local(64, 'l');
    const std::string long_domain(186, 'd');
    const struct {
        std::string hint;
        bool accepted;
    } cases[] = {
        {"ana@example.org", true},
        {"a.b_c%d+e-f@sub-domain.example.org", true},
        {long_local + "@" + long_domain + ".org", true},
        {long_local + "l@example.org", false},
        {"ana@" + long_domain + "d.org", false},
        {"ana.example.org", false},
        {"@example.org", false},
        {"ana@", false},
        {"ana@@example.org", false},
        {"ana@example@org", false},
        {"ana@exam_ple.org", false},
        {"ana smith@example.org", false},
        {"ana@example.org\n", false},
        {std::string("an\0a@example.org", 16), false},
        {"ännä@example.org", false},
        // Far beyond the bounds, nearly as long as a form may be.
        {std::string(8'000, 'a') + "@example.org", false},
        {"ana@" + std::string(8'000, 'a'), false},
    };
    httplib::Client client("127.0.0.1", service.port());
    for (const auto& [hint, accepted] : cases) {
        SCOPED_TRACE(hint.substr(0, 80));
        const auto reply =
            client.Post("/oauth/authorize", httplib::Params{{"client_id", "local-dev"},
                                                            {"redirect_uri", k_web_callback},
                                                            {"response_type", "code"},
                                                            {"state", "s"},
                                                            {"login_hint", hint}});
        ASSERT_TRUE(reply);
        if (!accepted) {
            EXPECT_EQ(reply->status, 400);
            EXPECT_NE(reply->body.find("The login_hint is not an e-mail address."),
                      std::string::npos);
            continue;
        }
        ASSERT_EQ(reply->status, 302);
        const auto location = reply->get_header_value("Location");
        const auto start = location.find("code=") + 5;
        const auto login =
            exchange(location.substr(start, location.find('&', start) - start), k_web_callback);
        ASSERT_EQ(login.status, 200) << login.text;
        EXPECT_EQ(login.body["user"]["name"], hint.substr(0, hint.find('@')));
    }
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
