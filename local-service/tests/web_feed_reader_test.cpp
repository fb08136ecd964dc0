/*
 * Exercises parse_feed and parse_opml with table-driven gtest cases. Each feed format must yield
 * entries whose address, plain-text title, plain-text summary and UTC time match. Malformed bodies
 * must fail with an error naming the cause. Hostile or oversized documents must be refused or cut
 * short rather than expanded. Each call parses a body held in memory and returns an expected-like
 * result, checked through operator bool, error() and dereference, while at turns civil times into
 * the sys_seconds that published is compared with.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "web/feed_reader.hpp"

namespace quorvane::local_service::web {
namespace {

using namespace std::chrono;

// Builds the instant as UTC, so at(2027, 3, 2, 9, 30) is 2027-03-02T09:30:00Z; hour and minute
// default to zero for date-only expectations.
sys_seconds at(int y, unsigned m, unsigned d, int h = 0, int min = 0) {
    return sys_days{year{y} / month{m} / day{d}} + hours{h} + minutes{min};
}

// One format case: the raw body, the entry expected first, and how many entries must survive the
// parser's filters.
struct FeedCase {
    const char* name;
    std::string body;
    FeedEntry first;
    std::size_t count;
};

TEST(FeedReader, ReadsEveryFormat) {
    // Expected times are the feed's times moved to UTC: 10:30 +0100 becomes 09:30, and the Atom
    // published time 23:00 -01:00 becomes 00:00 on 1 February and is taken over the later updated
    // time. JSON's 12:00 +02:00 becomes 10:00, and the metasearch time without a zone is read as
    // UTC. The counts show that the RSS item with only a guid is kept, the JSON item without any
    // address is dropped, and the undated metasearch result stays.
    const FeedCase cases[] = {
        {"rss2",
         R"(<?xml version="1.0"?><rss version="2.0" xmlns:content="http://purl.org/rss/1.0/modules/content/"><channel><title>News</title>
            <item><title>Port &amp; harbour reopen</title><link> https://news.example/port </link>
              <description><![CDATA[<p>The <b>port</b> reopened.</p><script>alert(1)</script><p>Ships wait.</p>]]></description>
              <pubDate>Tue, 02 Mar 2027 10:30:00 +0100</pubDate></item>
            <item><title>Second</title><guid>https://news.example/2</guid></item>
          </channel></rss>)",
         {"https://news.example/port", "Port & harbour reopen", "The port reopened. Ships wait.",
          at(2027, 3, 2, 9, 30)},
         2},
        {"rss1",
         R"(<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#" xmlns="http://purl.org/rss/1.0/" xmlns:dc="http://purl.org/dc/elements/1.1/">
            <channel rdf:about="https://news.example/"><title>N</title></channel>
            <item rdf:about="https://news.example/a"><title>Dam opens</title><description>Water &lt;em&gt;flows&lt;/em&gt;.</description><dc:date>2027-01-20T08:00:00Z</dc:date></item>
          </rdf:RDF>)",
         {"https://news.example/a", "Dam opens", "Water flows.", at(2027, 1, 20, 8)},
         1},
        {"atom",
         R"(<feed xmlns="http://www.w3.org/2005/Atom"><title>T</title>
            <entry><title type="html">Rail &lt;i&gt;strike&lt;/i&gt; ends</title>
              <link rel="self" href="https://news.example/self"/><link rel="alternate" href="https://news.example/rail"/>
              <summary type="xhtml"><div xmlns="http://www.w3.org/1999/xhtml"><p>Trains run</p><p>again.</p></div></summary>
              <updated>2027-02-05T00:00:00Z</updated><published>2027-01-31T23:00:00-01:00</published></entry>
          </feed>)",
         {"https://news.example/rail", "Rail strike ends", "Trains run again.", at(2027, 2, 1)},
         1},
        {"json feed",
         R"({"version":"https://jsonfeed.org/version/1.1","title":"J","items":[
            {"id":"1","url":"https://news.example/j","title":"Bridge","content_html":"<p>Opened <b>today</b>.</p>","date_published":"2027-03-03T12:00:00+02:00"},
            {"id":"2","external_url":"https://other.example/x","title":"Elsewhere","summary":"Short."},
            {"id":"3","title":"No address"}]})",
         {"https://news.example/j", "Bridge", "Opened today.", at(2027, 3, 3, 10)},
         2},
        {"metasearch results",
         R"({"query":"port","number_of_results":2,"results":[
            {"url":"https://news.example/m","title":"Port news","content":"Ships   are back.","publishedDate":"2027-03-01T06:00:00"},
            {"url":"https://news.example/n","title":"Undated","content":"","publishedDate":null}]})",
         {"https://news.example/m", "Port news", "Ships are back.", at(2027, 3, 1, 6)},
         2},
    };
    // Summaries must come back as plain text: CDATA markup and the script are removed, escaped
    // markup is decoded and then stripped, and XHTML paragraphs and runs of spaces collapse to
    // single spaces. The Atom self link loses to the alternate link.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto entries = parse_feed(c.body);
        // ASSERT ends this case on a failed parse or a wrong count, and every count is at least
        // one, so front() is only reached on a non-empty list.
        ASSERT_TRUE(entries) << entries.error();
        ASSERT_EQ(entries->size(), c.count);
        const auto& e = entries->front();
        EXPECT_EQ(e.url, c.first.url);
        EXPECT_EQ(e.title, c.first.title);
        EXPECT_EQ(e.summary, c.first.summary);
        EXPECT_EQ(e.published, c.first.published);
    }
}

// Items whose link is not a web address are dropped without failing the whole parse, so only the
// https item of the three remains.
TEST(FeedReader, KeepsOnlyWebAddresses) {
    const auto entries = parse_feed(R"(<rss><channel>
        <item><title>a</title><link>javascript:alert(1)</link></item>
        <item><title>b</title><link>file:///etc/passwd</link></item>
        <item><title>c</title><link>https://ok.example/c</link></item></channel></rss>)");
    ASSERT_TRUE(entries) << entries.error();
    ASSERT_EQ(entries->size(), 1u);
    EXPECT_EQ(entries->front().title, "c");
}

// Each failure must name its cause in the message, so callers can tell apart an empty body, a body
// that is neither XML nor JSON, a well-formed non-feed, a cut-off document and a JSON Feed lacking
// items.
TEST(FeedReader, MalformedInputIsAClearError) {
    const struct {
        const char* name;
        std::string body;
        const char* says;
    } cases[] = {
        {"empty", "  \n", "empty"},
        {"plain text", "Service unavailable", "neither XML nor JSON"},
        {"html page", "<html><body><p>Hello</p></body></html>", "not a feed"},
        {"cut off", "<rss><channel><item><title>a</title><link>https://x.example/", "malformed"},
        {"broken json", R"({"items": [)", "malformed"},
        {"json without list", R"({"answer": 42})", "not a feed"},
        {"json feed without items", R"({"version":"https://jsonfeed.org/version/1.1"})", "items"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto entries = parse_feed(c.body);
        ASSERT_FALSE(entries);
        EXPECT_NE(entries.error().find(c.says), std::string::npos) << entries.error();
    }
}

// The first body nests ten entity levels, each holding ten references to the one before, so &k;
// would expand to 20 × 10^10 characters. The second body declares an external entity naming a
// local file.
TEST(FeedReader, HostileXmlIsNeitherExpandedNorFetched) {
    std::string bomb = R"(<?xml version="1.0"?><!DOCTYPE rss [<!ENTITY a "aaaaaaaaaaaaaaaaaaaa">)";
    for (char level = 'b'; level <= 'k'; ++level) {
        const auto prev = std::string(1, static_cast<char>(level - 1));
        bomb += std::string("<!ENTITY ") + level + " \"";
        for (int i = 0; i < 10; ++i) bomb += "&" + prev + ";";
        bomb += "\">";
    }
    bomb +=
        "]><rss><channel><item><title>&k;</title><link>https://x.example/</link>"
        "<description>&k;</description></item></channel></rss>";
    const std::string external =
        R"(<?xml version="1.0"?><!DOCTYPE rss [<!ENTITY x SYSTEM "file:///etc/passwd">]>)"
        R"(<rss><channel><item><title>t &x;</title><link>https://x.example/</link></item></channel></rss>)";
    for (const auto& body : {bomb, external}) {
        const auto entries = parse_feed(body);
        // Either refused or read with the references left out; never expanded.
        if (entries) {
            for (const auto& e : *entries) {
                // Fewer than 100 characters means no level of the entity chain was substituted;
                // the find checks that no text from the referenced file reached the title.
                EXPECT_LT(e.title.size() + e.summary.size(), 100u);
                EXPECT_EQ(e.title.find("root:"), std::string::npos);
            }
        }
    }
}

// Both RSS and JSON Feed must be cut to k_max_feed_entries in document order. The last kept URL
// carrying index k_max_feed_entries - 1 shows that the leading items are kept, not some later
// slice.
TEST(FeedReader, AMillionItemsYieldTheFirstFewHundred) {
    std::string rss = "<rss><channel>";
    std::string json = R"({"version":"https://jsonfeed.org/version/1.1","items":[)";
    constexpr int k_items = 1'000'000;
    // Reserving about 60 bytes per item keeps the million appends from reallocating again and
    // again.
    rss.reserve(k_items * 60);
    for (int i = 0; i < k_items; ++i) {
        const auto n = std::to_string(i);
        rss += "<item><link>https://x.example/" + n + "</link><title>" + n + "</title></item>";
        // The comma is left out before the first item so the array stays valid JSON.
        json += (i ? "," : "") + std::string(R"({"url":"https://x.example/)") + n + "\"}";
    }
    rss += "</channel></rss>";
    json += "]}";
    for (const auto* body : {&rss, &json}) {
        const auto entries = parse_feed(*body);
        ASSERT_TRUE(entries) << entries.error();
        ASSERT_EQ(entries->size(), k_max_feed_entries);
        EXPECT_EQ(entries->back().url,
                  "https://x.example/" + std::to_string(k_max_feed_entries - 1));
    }
}

// A hundred thousand unclosed elements inside one description must make the parse fail rather than
// be descended into.
TEST(FeedReader, DeepNestingIsRefusedNotRecursedInto) {
    std::string body = "<rss><channel><item><link>https://x.example/</link><description>";
    for (int i = 0; i < 100'000; ++i) body += "<d>";
    body += "</description></item></channel></rss>";
    EXPECT_FALSE(parse_feed(body));
}

// Outlines count at any depth, and each xmlUrl appears once, in order of first appearance. The
// repeated feed, the file: address and the folder without xmlUrl add nothing.
TEST(Opml, ReadsNestedOutlinesOnce) {
    const auto feeds = parse_opml(
        R"(<?xml version="1.0"?><opml version="2.0"><head><title>Mine</title></head><body>
        <outline text="News"><outline text="A" type="rss" xmlUrl="https://a.example/feed"/>
          <outline text="Deeper"><outline text="B" xmlUrl="https://b.example/rss.xml"/></outline></outline>
        <outline text="A again" xmlUrl="https://a.example/feed"/>
        <outline text="Local" xmlUrl="file:///home/me/feed.xml"/>
        <outline text="Folder only"/></body></opml>)");
    ASSERT_TRUE(feeds) << feeds.error();
    EXPECT_EQ(*feeds,
              (std::vector<std::string>{"https://a.example/feed", "https://b.example/rss.xml"}));
}

// An empty string, an RSS document, an OPML body that is never closed and a JSON object must all
// be rejected.
TEST(Opml, OtherDocumentsAreErrors) {
    for (const auto* body :
         {"", "<rss><channel/></rss>", "<opml><body><outline xmlUrl='https://a.example/'>",
          "{\"outline\": []}"}) {
        SCOPED_TRACE(body);
        EXPECT_FALSE(parse_opml(body));
    }
}

}  // namespace
}  // namespace quorvane::local_service::web
