/*
 * Drives extract_article end to end with whole HTML pages, a content type and the page URL, and
 * inspects the article value or error it returns. The tests cover body paragraphs kept apart from
 * navigation, banners, asides and comments, and metadata taken from title, meta, link, time and
 * JSON-LD sources. They also cover charset decoding from header or meta, output that is always
 * valid UTF-8, pages built to be huge or deeply nested, pages without text, and calls made from
 * several threads at once.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "web/extractor.hpp"
#include "web/text.hpp"

namespace quorvane::local_service::web {
namespace {

using namespace std::chrono;

// A news article wrapped in the boilerplate real sites put around it.
const std::string k_news_page = R"(<!DOCTYPE html>
<html lang="en-GB"><head><meta charset="utf-8">
<title>Harbour reopens after storm | Coastal Times</title>
<meta property="og:site_name" content="Coastal Times">
<link rel="canonical" href="/news/harbour-reopens?utm_source=x">
<script>var tracking = "BOILERPLATE script";</script><style>p { color: red }</style>
</head><body>
<header class="site-header"><a href="/">Coastal Times</a><nav><ul><li><a href="/news">News</a></li><li><a href="/sport">Sport</a></li></ul></nav></header>
<div class="cookie-banner"><p>We use cookies to improve your experience. BOILERPLATE cookie text, accept all?</p><button>Accept</button></div>
<main><article class="story">
<h1>Harbour reopens after storm</h1>
<div class="byline">By Ann Reed</div>
<time datetime="2027-03-02T09:00:00Z">2 March</time>
<p>The harbour of Port Elm reopened on Tuesday, three days after the storm closed it to all traffic.</p>
<p>Harbour master Jo Banks said the channel had been surveyed overnight, and that ferries would run to the usual timetable from Wednesday.</p>
<div class="newsletter-signup"><p>Sign up for our morning newsletter, BOILERPLATE newsletter box with news in your inbox.</p></div>
<p>Repairs to the north pier, damaged by waves of up to six metres, will take until the summer, the council said.</p>
<aside><p>BOILERPLATE aside: Read more about storms and their effect on the coast, in our special.</p></aside>
<p>Fishermen, who lost a week of work, will be compensated from a regional fund worth 2.5 million euros.</p>
</article>
<section class="most-read"><h2>Most read</h2><ol><li><a href="/a">BOILERPLATE most read one, a long headline here</a></li><li><a href="/b">Another much-read BOILERPLATE story headline</a></li></ol></section>
<section id="comments"><h2>Comments</h2><div class="comment"><p>BOILERPLATE comment: Great news, finally, I waited so long for this, thanks.</p></div></section>
</main>
<footer><p>© Coastal Times. BOILERPLATE footer, all rights reserved, imprint, privacy.</p></footer>
</body></html>)";

TEST(Extractor, KeepsTheArticleAndDropsTheBoilerplate) {
    // The URL passed here is what the relative canonical link below is resolved against.
    const auto article = extract_article(k_news_page, "text/html", "https://www.coastal.example/x");
    ASSERT_TRUE(article) << article.error();
    // The heading, the byline, the newsletter box and the aside are all left out, so only the four
    // story paragraphs count.
    ASSERT_EQ(article->paragraphs.size(), 4u) << article->text;
    EXPECT_TRUE(article->paragraphs[0].starts_with("The harbour of Port Elm reopened"));
    EXPECT_TRUE(article->paragraphs[3].ends_with("2.5 million euros."));
    EXPECT_EQ(article->text.find("BOILERPLATE"), std::string::npos) << article->text;
    EXPECT_EQ(article->text.find("Ann Reed"), std::string::npos);
    // Paragraphs are joined by one blank line each, with nothing before the first or after the
    // last.
    EXPECT_EQ(article->text, article->paragraphs[0] + "\n\n" + article->paragraphs[1] + "\n\n" +
                                 article->paragraphs[2] + "\n\n" + article->paragraphs[3]);
    EXPECT_EQ(article->title, "Harbour reopens after storm");
    EXPECT_EQ(article->site_name, "Coastal Times");
    // The relative href is resolved against the page's host, and its query string is kept as it
    // stands.
    EXPECT_EQ(article->canonical_url,
              "https://www.coastal.example/news/harbour-reopens?utm_source=x");
    // The language comes from the lang attribute on the html element.
    EXPECT_EQ(article->language, "en-GB");
    // The date comes from the time element's datetime attribute, 09:00 UTC, not from its visible
    // text.
    EXPECT_EQ(article->published, sys_days{2027y / March / 2} + 9h);
}

// Every page gets one long paragraph with commas, so the extraction succeeds and only the head,
// plus the optional body prefix, varies between cases.
std::string page(const std::string& head, const std::string& body = "") {
    return "<html><head>" + head + "</head><body>" + body +
           "<article><p>Some text that is long enough to be an article paragraph, with commas, "
           "and more.</p></article></body></html>";
}

// Each case fixes the expected title, site name, canonical URL and publish time; a nullopt time
// means no source in the page gave one.
TEST(Extractor, ReadsMetadataFromWhereSitesPutIt) {
    const auto march3 = sys_days{2027y / March / 3};
    const struct {
        const char* name;
        std::string html;
        std::string title, site, canonical;
        std::optional<sys_seconds> published;
    } cases[] = {
        {"og tags win",
         page(R"(<title>Other | Site</title><meta property="og:title" content="The real title">
            <meta property="og:site_name" content="Daily"><meta property="og:url" content="https://daily.example/a">
            <meta property="article:published_time" content="2027-03-03T00:00:00Z">)"),
         "The real title", "Daily", "https://daily.example/a", march3},
        {"title less its suffix, site from host",
         page("<title>Budget passes after long night - The Ledger</title>"),
         "Budget passes after long night", "page.example", "https://www.page.example/p?id=1",
         std::nullopt},
        {"site name before the title",
         page(
             R"(<title>Ledger | Budget passes after long night</title><meta property="og:site_name" content="Ledger">)"),
         "Budget passes after long night", "Ledger", "https://www.page.example/p?id=1",
         std::nullopt},
        {"json-ld graph",
         page(
             R"(<title>T</title><script type="application/ld+json">{"@context":"https://schema.org","@graph":[
            {"@type":"WebSite","name":"W"},{"@type":["NewsArticle"],"headline":"H","datePublished":"2027-03-03T01:00:00+01:00",
             "publisher":{"@type":"Organization","name":"Graph News"}}]}</script>)"),
         "T", "Graph News", "https://www.page.example/p?id=1", march3},
        {"json-ld array",
         page(R"(<title>T</title><script type="application/ld+json">[{"@type":"BreadcrumbList"},
            {"@type":"BlogPosting","datePublished":"2027-03-03"}]</script>)"),
         "T", "page.example", "https://www.page.example/p?id=1", march3},
        {"broken json-ld, time element",
         page(R"(<title>T</title><script type="application/ld+json">{"@type": </script>)",
              R"(<time datetime="2027-03-03">3 March</time>)"),
         "T", "page.example", "https://www.page.example/p?id=1", march3},
        {"relative canonical",
         page(R"(<title>T</title><link rel="canonical" href="../amp/../story.html">)"), "T",
         "page.example", "https://www.page.example/story.html", std::nullopt},
        {"unsafe canonical ignored",
         page(R"x(<title>T</title><link rel="canonical" href="javascript:alert(1)">)x"), "T",
         "page.example", "https://www.page.example/p?id=1", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty content type leaves any charset choice to the page itself.
        const auto article = extract_article(c.html, "", "https://www.page.example/p?id=1");
        ASSERT_TRUE(article) << article.error();
        EXPECT_EQ(article->title, c.title);
        EXPECT_EQ(article->site_name, c.site);
        EXPECT_EQ(article->canonical_url, c.canonical);
        EXPECT_EQ(article->published, c.published);
    }
}

TEST(Extractor, DecodesTheDeclaredCharset) {
    // "Café crème à 2 €" in ISO-8859-1 (no euro there: "EUR") and the same page's text expected.
    const std::string latin1_text =
        "Caf\xE9 cr\xE8me \xE0 deux euros, servi chaque matin au march\xE9 du port.";
    // Every case must decode the same Latin-1 bytes into exactly this UTF-8 text.
    const std::string utf8_text = "Café crème à deux euros, servi chaque matin au marché du port.";
    const auto body = "<p>" + latin1_text + "</p>";
    const struct {
        const char* name;
        std::string html, content_type;
    } cases[] = {
        {"header", "<html><body>" + body + "</body></html>", "text/html; charset=ISO-8859-1"},
        {"header beats meta",
         "<html><head><meta charset=utf-8></head><body>" + body + "</body></html>",
         "text/html;charset=\"iso-8859-1\""},
        {"meta charset",
         "<html><head><meta charset=\"iso-8859-1\"></head><body>" + body + "</body></html>",
         "text/html"},
        {"meta http-equiv",
         "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
         "charset=ISO-8859-1\"></head><body>" +
             body + "</body></html>",
         ""},
        {"undeclared", "<html><body>" + body + "</body></html>", "text/html"},
        {"broken header name", "<html><body>" + body + "</body></html>",
         "text/html; charset=x-no-such-set"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto article = extract_article(c.html, c.content_type, "https://x.example/");
        ASSERT_TRUE(article) << article.error();
        EXPECT_EQ(article->text, utf8_text);
    }
}

TEST(Extractor, OutputIsValidUtf8WhateverThePageClaims) {
    // The paragraph holds a lead byte followed by a non-continuation byte, two bytes that can
    // never occur in UTF-8, and a three-byte sequence cut short.
    const std::string bad =
        "<p>Broken \xC3\x28 bytes \xFF\xFE and a lone \xE2\x82 sequence in a paragraph of "
        "text.</p>";
    for (const auto* content_type :
         {"text/html; charset=utf-8", "text/html; charset=shift_jis", ""}) {
        SCOPED_TRACE(content_type);
        const auto article = extract_article("<html><body>" + bad + "</body></html>", content_type,
                                             "https://x.example/");
        ASSERT_TRUE(article) << article.error();
        // The text must pass through valid_utf8 unchanged, which the test takes to mean it already
        // held no invalid sequences.
        EXPECT_EQ(valid_utf8(article->text), article->text);
    }
}

TEST(Extractor, HostilePagesAreReadWithoutCrashing) {
    std::string deep =
        "<html><body><article><p>Deep page text that is long enough to be kept, and more.</p>";
    // One hundred thousand unclosed divs make a very deep tree, which must not stop the paragraph
    // before them from being kept.
    for (int i = 0; i < 100'000; ++i) deep += "<div>";
    deep += "<p>inside</p></body></html>";
    // 5 << 20 is 5,242,880 bytes of a single attribute value.
    std::string wide_attribute = "<html><body><div class=\"" + std::string(5 << 20, 'a') +
                                 "\"><p>Text next to a five mebibyte attribute, which is long "
                                 "enough.</p></div></body></html>";
    std::string many_spans = "<html><body><p>";
    // One hundred thousand sibling spans inside one paragraph.
    for (int i = 0; i < 100'000; ++i) many_spans += "<span>w</span> ";
    many_spans += "</p></body></html>";
    for (const auto* html : {&deep, &wide_attribute, &many_spans}) {
        const auto article = extract_article(*html, "text/html", "https://x.example/");
        ASSERT_TRUE(article) << article.error();
        // Each page must still yield some text rather than an error.
        EXPECT_FALSE(article->text.empty());
    }
}

TEST(Extractor, RefusesPagesTooBigAsTreesToHoldInMemory) {
    std::string tags = "<html><body><p>Text long enough to be a paragraph of the page.</p>";
    // 130,000 empty b elements go past the element limit. The pages above hold about 100,000
    // elements and are accepted, so the limit lies between these counts.
    for (int i = 0; i < 130'000; ++i) tags += "<b></b>";
    const auto article = extract_article(tags, "text/html", "https://x.example/");
    ASSERT_FALSE(article);
    // The exact message is checked, so changing its wording breaks this test.
    EXPECT_EQ(article.error(), "the page has too many elements to read");
}

TEST(Extractor, PagesWithoutTextAreErrors) {
    // Empty input, a page holding only a navigation link, and a page holding only a script all
    // leave no article text, so each must be an error.
    for (const auto* html : {"", "<html><body><nav><a href='/'>Home</a></nav></body></html>",
                             "<html><body><script>document.write('x')</script></body></html>"}) {
        SCOPED_TRACE(html);
        EXPECT_FALSE(extract_article(html, "text/html", "https://x.example/"));
    }
}

TEST(Extractor, TextSpreadOverDivsIsKept) {
    // The menu div holds only a short link and is dropped, while the plain divs under story each
    // become a paragraph.
    const auto article =
        extract_article(R"(<html><body><div class="menu"><div><a href="/">Home</a></div></div>
        <div id="story"><div>First line of a story that has its text in plain divs, one per line.</div>
        <div>Second line, also long enough to count, with a comma or two, like this.</div>
        <div>Third and last line<br>with a break inside it, which ends a paragraph.</div></div></body></html>)",
                        "text/html", "https://x.example/");
    ASSERT_TRUE(article) << article.error();
    EXPECT_EQ(article->paragraphs,
              (std::vector<std::string>{
                  "First line of a story that has its text in plain divs, one per line.",
                  "Second line, also long enough to count, with a comma or two, like this.",
                  "Third and last line", "with a break inside it, which ends a paragraph."}));
}

// The agent reads several pages at once; libxml2's per-thread state must not leak between them.
TEST(Extractor, ThreadsReadPagesIndependently) {
    // The reference results are made on the main thread first; every worker's output is then
    // compared against them.
    const auto expected = extract_article(k_news_page, "text/html", "https://x.example/");
    // A bare paragraph with no html or body wrapper, decoded only because the content type
    // declares Latin-1.
    const std::string latin1 =
        "<p>Caf\xE9 au march\xE9 du port, servi chaque matin depuis 1950.</p>";
    const auto expected_latin1 =
        extract_article(latin1, "text/html; charset=iso-8859-1", "https://x.example/");
    ASSERT_TRUE(expected && expected_latin1);
    // Each thread counts into its own slot, so no two threads write the same element and no lock
    // is needed.
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                // Offsetting by t keeps the threads out of step, so Latin-1 and UTF-8 pages are
                // decoded at the same moment on different threads.
                const bool latin = (i + t) % 2 == 0;
                const auto got =
                    latin ? extract_article(latin1, "text/html; charset=iso-8859-1",
                                            "https://x.example/")
                          : extract_article(k_news_page, "text/html", "https://x.example/");
                const auto& want = latin ? *expected_latin1 : *expected;
                // A failed extraction or a text or title that differs from the reference counts as
                // a mismatch; the other fields are not compared.
                if (!got || got->text != want.text || got->title != want.title)
                    ++mismatches[static_cast<std::size_t>(t)];
            }
        });
    }
    // All threads are joined before the counts are read, so every increment is visible to the
    // check.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace quorvane::local_service::web
