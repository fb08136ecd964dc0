/*
 * Checks canonical_url, which normalises an address into the form used to compare articles, and
 * same_story, which decides whether two Article values report the same story. The article helper
 * fills only the address, title and text, so each same_story case turns on those three fields
 * alone.
 */
#include <gtest/gtest.h>

#include <string>

#include "web/story.hpp"

namespace quorvane::local_service::web {
namespace {

// Scheme and host are lowercased, but path, user info and query order keep their case. The
// fragment, a default port and tracking parameters in any letter case are removed, an empty path
// becomes a slash, and surrounding spaces are trimmed. Non-web or unparsable input comes back
// unchanged.
TEST(CanonicalUrl, RemovesWhatDoesNotNameThePage) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"HTTPS://News.Example.COM/Path/Story?id=7#comments",
         "https://news.example.com/Path/Story?id=7"},
        {"http://news.example:80/a", "http://news.example/a"},
        {"https://news.example:443", "https://news.example/"},
        {"https://news.example:8443/a", "https://news.example:8443/a"},
        {"https://news.example/a?utm_source=tw&id=3&UTM_Medium=x&fbclid=abc&gclid=1&b=2",
         "https://news.example/a?id=3&b=2"},
        {"https://news.example/a?mc_cid=1&mc_eid=2&igshid=3&ref_src=twsrc",
         "https://news.example/a"},
        {"https://news.example/a?z=1&a=2", "https://news.example/a?z=1&a=2"},
        {"https://news.example/a?utm_source=x#top", "https://news.example/a"},
        {"https://User:Pw@News.example/a", "https://User:Pw@news.example/a"},
        {"  https://news.example/a  ", "https://news.example/a"},
        {"mailto:someone@example.com", "mailto:someone@example.com"},
        {"not a url", "not a url"},
    };
    for (const auto& c : cases) EXPECT_EQ(canonical_url(c.in), c.out) << c.in;
}

// Leaves every other Article field at its default value.
Article article(std::string url, std::string title, std::string text) {
    Article a;
    a.canonical_url = std::move(url);
    a.title = std::move(title);
    a.text = std::move(text);
    return a;
}

// The tracking variant differs in title and text yet shares a canonical address, and the
// syndicated copy wraps the whole wire text in extra sentences. The headline pair differs only in
// case and punctuation. Identical short titles such as Live updates with unrelated text must not
// match.
TEST(SameStory, FoldsCopiesAndKeepsDifferentStories) {
    const std::string wire =
        "LONDON (Wire) - The central bank raised its key interest rate by a quarter point on "
        "Thursday, its third increase this year, saying that inflation remained too high and "
        "that wages were rising faster than expected. The governor told reporters that further "
        "increases could not be ruled out if prices kept climbing through the spring, while two "
        "members of the committee voted to hold the rate where it was.";
    const std::string other =
        "The city council approved a new cycling network on Thursday after a debate that lasted "
        "most of the night, with the first lanes to open along the river next spring and the "
        "rest of the network to follow over three years, the mayor told reporters afterwards.";
    const struct {
        const char* name;
        Article a, b;
        bool same;
    } cases[] = {
        {"tracking variant", article("https://a.example/s?utm_source=x", "One", "x"),
         article("https://A.example/s#top", "Two", "y"), true},
        {"syndicated copy on another site",
         article("https://a.example/1", "Bank raises rates again", wire),
         article("https://b.example/9", "Central bank lifts interest rate for third time",
                 "Reprinted from Wire. " + wire + " Copyright Wire."),
         true},
        {"same headline elsewhere",
         article("https://a.example/1", "Central bank raises key interest rate again", "x"),
         article("https://b.example/2", "Central Bank raises key interest rate, again", "y"), true},
        {"different stories", article("https://a.example/1", "Bank raises rates", wire),
         article("https://a.example/2", "Council approves cycling network", other), false},
        {"short generic titles", article("https://a.example/1", "Live updates", "a b c"),
         article("https://b.example/1", "Live updates", "d e f"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both argument orders are checked, so the verdict must not depend on which article comes
        // first.
        EXPECT_EQ(same_story(c.a, c.b), c.same);
        EXPECT_EQ(same_story(c.b, c.a), c.same);
    }
}

}  // namespace
}  // namespace quorvane::local_service::web
