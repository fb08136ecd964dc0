/*
 * Tests the extractive summary tools. split_sentences breaks text into sentences, rank_sentences
 * scores sentences across several sources, lead_summary takes the opening sentences of one
 * Article, and key_terms picks the words that mark a story. Each test feeds short fixed text and
 * checks the exact strings, their order or their count.
 */
#include <gtest/gtest.h>

#include <string>

#include "web/summarise.hpp"

namespace quorvane::local_service::web {
namespace {

// A full stop inside 3.5, after Dr. or an initial such as J., in U.S. or e.g., or within a domain
// does not end a sentence. A closing quote stays with its sentence, a blank line ends one without
// punctuation, and a lowercase word after a full stop does not start one. Trailing text without a
// stop is kept.
TEST(SplitSentences, RespectsAbbreviationsAndNumbers) {
    const struct {
        const char* text;
        std::vector<std::string> sentences;
    } cases[] = {
        {"Prices rose 3.5 percent. Analysts expected less!",
         {"Prices rose 3.5 percent.", "Analysts expected less!"}},
        {"Dr. Smith met Mr. J. Brown in the U.S. on Monday. They talked.",
         {"Dr. Smith met Mr. J. Brown in the U.S. on Monday.", "They talked."}},
        {"Fruit, e.g. apples, sold well. Did it rain? \"Yes,\" she said.",
         {"Fruit, e.g. apples, sold well.", "Did it rain?", "\"Yes,\" she said."}},
        {"He said \"We won.\" Then he left.", {"He said \"We won.\"", "Then he left."}},
        {"Visit example.com for more. Or not", {"Visit example.com for more.", "Or not"}},
        {"Heading\n\nFirst paragraph ends here. second part stays",
         {"Heading", "First paragraph ends here. second part stays"}},
        {"Wait... What happened?", {"Wait...", "What happened?"}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(split_sentences(c.text), c.sentences) << c.text;
}

TEST(RankSentences, CentralSentencesRankFirstWithTheirSource) {
    // The second and third documents are identical, so the copy must neither boost its sentences
    // nor appear as a source. The bakery sentence shares few words with the rest and must stay out
    // of the top three.
    const std::vector<SentenceSource> docs = {
        {"The storm closed the harbour of Port Elm for three days. A local bakery sold extra "
         "bread to stranded sailors during the closure. Repairs to the harbour after the storm "
         "will take months.",
         "https://a.example/1"},
        {"The harbour of Port Elm reopened after the storm on Tuesday. The harbour master said "
         "the storm damaged the north pier of the harbour.",
         "https://b.example/2"},
        {"The harbour of Port Elm reopened after the storm on Tuesday. The harbour master said "
         "the storm damaged the north pier of the harbour.",
         "https://copy.example/3"},
    };
    const auto ranked = rank_sentences(docs, 3);
    ASSERT_EQ(ranked.size(), 3u);
    EXPECT_NE(ranked[0].sentence.find("harbour"), std::string::npos);
    EXPECT_NE(ranked[0].sentence.find("storm"), std::string::npos);
    EXPECT_GE(ranked[0].score, ranked[1].score);
    EXPECT_GE(ranked[1].score, ranked[2].score);
    for (const auto& r : ranked) {
        EXPECT_EQ(r.sentence.find("bakery"), std::string::npos) << "an outlier outranked the story";
        EXPECT_NE(r.url, "https://copy.example/3") << "a syndicated copy counted twice";
    }
    // No documents give no sentences, and the count argument caps the result.
    EXPECT_TRUE(rank_sentences({}, 3).empty());
    EXPECT_EQ(rank_sentences(docs, 1).size(), 1u);
}

// The Live heading is split off by the blank line and not taken, and the chosen sentences are
// joined with single spaces; an empty article gives an empty string.
TEST(LeadSummary, TakesTheFirstStatements) {
    Article article;
    article.text =
        "Live\n\nThe harbour reopened on Tuesday morning. Ferries run again from Wednesday on. "
        "The pier needs repairs until summer. A fourth sentence is not taken.";
    EXPECT_EQ(lead_summary(article, 3),
              "The harbour reopened on Tuesday morning. Ferries run again from Wednesday on. The "
              "pier needs repairs until summer.");
    EXPECT_EQ(lead_summary(article, 1), "The harbour reopened on Tuesday morning.");
    EXPECT_EQ(lead_summary(Article{}, 3), "");
}

// In the story, harbour occurs four times and ferries twice, so they rank first and second, while
// run adds a council text that also mentions the storm. Stop words never count, so a text made
// only of them yields nothing, and the two-argument form works from the story alone.
TEST(KeyTerms, NamesWhatTheStoryIsAbout) {
    const std::vector<std::string> story = {
        "The harbour reopened. The harbour master said the harbour is safe, and ferries run.",
        "Ferries return to the harbour after the storm."};
    auto run = story;
    run.push_back("The council debated the budget after the storm and said the budget is tight.");
    const auto terms = key_terms(story, run, 3);
    ASSERT_EQ(terms.size(), 3u);
    EXPECT_EQ(terms[0], "harbour");
    EXPECT_EQ(terms[1], "ferries");
    for (const auto& t : terms) EXPECT_NE(t, "the");
    EXPECT_EQ(key_terms({"the and of to"}, 5), std::vector<std::string>{});
    EXPECT_EQ(key_terms(story, 1), std::vector<std::string>{"harbour"});
}

}  // namespace
}  // namespace quorvane::local_service::web
