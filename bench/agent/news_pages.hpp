// The pages of the benchmarks' loopback web: news articles of generated text with the
// boilerplate of a news site around them, and the news search that lists them.
#pragma once

#include <random>
#include <string>
#include <vector>

namespace quorvane::bench {

inline const std::vector<std::string> k_words = {
    "tidal",    "turbine", "harbour",  "council", "energy",   "grid",     "storm",   "lagoon",
    "engineer", "cable",   "offshore", "survey",  "budget",   "minister", "island",  "estuary",
    "seabed",   "current", "output",   "record",  "contract", "supplier", "village", "fisher",
    "license",  "report",  "inquiry",  "vote",    "pilot",    "array",    "blade",   "tower",
    "winter",   "summer",  "delay",    "cost",    "export",   "import",   "price",   "market",
    "research", "trial",   "buoy",     "wave",    "marine",   "coast",    "port",    "ferry"};

inline std::string sentence(std::mt19937& random, int story) {
    std::uniform_int_distribution<std::size_t> pick(0, k_words.size() - 1);
    std::string text = "The";
    for (int i = 0; i < 14; ++i) text += " " + k_words[pick(random)];
    return text + " in case " + std::to_string(story) + ".";
}

// Story `story` as a news page: eight paragraphs of four sentences, a date ahead, and the
// navigation, cookie banner, "most read" box and footer that the reader has to leave out.
inline std::string article_page(int story) {
    std::mt19937 random(static_cast<unsigned>(story) * 7919U);
    std::string body;
    for (int p = 0; p < 8; ++p) {
        body += "<p>";
        for (int s = 0; s < 4; ++s) body += sentence(random, story) + " ";
        body += "</p>";
    }
    const auto title = "Story " + std::to_string(story) + ": " +
                       k_words[static_cast<std::size_t>(story) % k_words.size()] + " " +
                       k_words[static_cast<std::size_t>(story * 5 + 3) % k_words.size()] + " news";
    return "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + title +
           " | Bench News</title><meta property=\"article:published_time\" "
           "content=\"2026-12-01T10:00:00Z\"></head><body><nav><a href=\"/\">Home</a> <a "
           "href=\"/world\">World</a></nav><div class=\"cookie-banner\">We use cookies. "
           "<button>Accept</button></div><main><article><h1>" +
           title + "</h1>" + body +
           "<p>The next hearing is on 3 March 2031.</p></article><aside "
           "class=\"most-read\"><h2>Most "
           "read</h2><ul><li><a href=\"/x\">Other story</a></li></ul></aside></main><footer>© "
           "Bench News</footer></body></html>";
}

// A news search's answer (RSS 2.0) that lists `links` in order.
inline std::string search_feed(const std::vector<std::string>& links) {
    std::string xml = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>s</title>";
    for (std::size_t i = 0; i < links.size(); ++i) {
        xml += "<item><title>Story " + std::to_string(i) + "</title><link>" + links[i] +
               "</link><pubDate>Tue, 01 Dec 2026 10:00:00 GMT</pubDate></item>";
    }
    return xml + "</channel></rss>";
}

}  // namespace quorvane::bench
