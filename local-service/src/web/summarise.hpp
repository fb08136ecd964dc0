// Summaries without a language model: sentence ranking across a run's articles, a lead summary
// of one article, and key terms for tags.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "web/extractor.hpp"

namespace quorvane::local_service::web {

struct SentenceSource {
    std::string text;
    std::string url;
};

struct RankedSentence {
    std::string sentence;
    std::string url;
    double score = 0;
};

// The text cut into sentences; abbreviations ("Dr.", "e.g.", "U.S.") and decimals ("3.5") do
// not end one.
std::vector<std::string> split_sentences(std::string_view text);

// The top_n sentences of all documents by TextRank, best first, each with its document's url.
std::vector<RankedSentence> rank_sentences(const std::vector<SentenceSource>& docs,
                                           std::size_t top_n);

// The article's first `sentences` sentences of substance, joined by a space.
std::string lead_summary(const Article& article, std::size_t sentences = 3);

// The n most distinctive terms of the texts as a whole (TF-IDF over the texts, English
// stopwords removed), lower-case, best first.
std::vector<std::string> key_terms(const std::vector<std::string>& texts, std::size_t n);

// The n most distinctive terms of one story's texts, weighed against all texts of the run
// (which should include the story's own): terms that every story of the run shares rank low.
std::vector<std::string> key_terms(const std::vector<std::string>& story_texts,
                                   const std::vector<std::string>& run_texts, std::size_t n);

}  // namespace quorvane::local_service::web
