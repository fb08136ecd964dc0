/*
 * Splits plain text into sentences, ranks the sentences of several documents together, and picks
 * an article's lead sentences and a story's most distinctive terms. split_sentences uses
 * ends_sentence and is_abbreviation to decide which '.', '!' or '?' closes a sentence, and both
 * rank_sentences and lead_summary build on its output. rank_sentences filters and de-duplicates
 * sentences, links each pair that shares content words by an overlap weight, and iterates a damped
 * score over that graph until it settles. key_terms weighs how often a term appears in a story
 * against how many of the run's texts contain it. Tokens come from the shared word, stopword and
 * whitespace helpers.
 */
#include "web/summarise.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "web/text.hpp"

namespace quorvane::local_service::web {

namespace {

// TextRank grows with the square of the sentences, so a run ranks at most this many.
constexpr std::size_t k_max_ranked_sentences = 600;
// Only sentences whose count_words lies within 6 to 70, both ends included, are ranked; the rest
// are dropped before any similarity is computed.
constexpr std::size_t k_min_sentence_words = 6;
constexpr std::size_t k_max_sentence_words = 70;

// Leaves out '\n' because split_sentences treats a line break as a boundary of its own; callers
// that also want newline test for it separately.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// The token arrives without the '.' being judged, so dotted forms are listed without their final
// dot: at the last dot of "U.S." the token is "U.S", which lower-cases to "u.s" and matches.
bool is_abbreviation(std::string_view word) {
    static const std::unordered_set<std::string_view> k_abbreviations = {
        "mr",   "mrs", "ms",  "dr",     "prof", "st",  "jr",  "sr",  "inc",  "ltd", "co",
        "corp", "vs",  "etc", "e.g",    "i.e",  "u.s", "u.k", "u.n", "e.u",  "a.m", "p.m",
        "no",   "gen", "gov", "sen",    "rep",  "col", "lt",  "sgt", "capt", "rev", "hon",
        "jan",  "feb", "mar", "apr",    "jun",  "jul", "aug", "sep", "sept", "oct", "nov",
        "dec",  "mt",  "ft",  "approx", "fig",  "vol", "ave"};
    // A lone capital letter is an initial ("J. Smith").
    if (word.size() == 1 && std::isupper(static_cast<unsigned char>(word[0]))) return true;
    return k_abbreviations.contains(ascii_lower(word));
}

// The sentence may end at `text[i]`, a '.', '!' or '?'.
bool ends_sentence(std::string_view text, std::size_t i) {
    // Skips any closing quotes or brackets first, so the test below looks at the character after
    // them: in `"Stop." He left` the check lands on the space before "He".
    std::size_t next = i + 1;
    // Closing quotes and brackets belong to the sentence they end.
    while (next < text.size() && (text[next] == '"' || text[next] == '\'' || text[next] == ')')) {
        ++next;
    }
    // Punctuation at the very end of the text (closers aside) always ends a sentence.
    if (next >= text.size()) return true;
    // No whitespace after the mark means it sits inside a token, so no break.
    if (!is_space(text[next]) && text[next] != '\n') return false;  // "3.5", "example.com"
    while (next < text.size() && (is_space(text[next]) || text[next] == '\n')) ++next;
    if (next >= text.size()) return true;
    // A lower-case next word means the text goes on: "approx. five metres" stays one sentence.
    if (std::islower(static_cast<unsigned char>(text[next]))) return false;
    // '!' and '?' skip the abbreviation test; only a '.' can belong to an abbreviation.
    if (text[i] != '.') return true;
    // Walks back to the start of the token that holds the '.', stopping at whitespace, a newline,
    // '(' or '"': in "(Dr. Smith" the token is "Dr", not "(Dr".
    std::size_t begin = i;
    while (begin > 0 && !is_space(text[begin - 1]) && text[begin - 1] != '\n' &&
           text[begin - 1] != '(' && text[begin - 1] != '"') {
        --begin;
    }
    // In "See Dr. Smith" the token "Dr" is an abbreviation, so that dot does not end the sentence
    // even though "Smith" is capitalised.
    return !is_abbreviation(text.substr(begin, i - begin));
}

// Counts the starts of runs of non-space bytes: "  a  bc " gives 2, and an empty or all-space
// string gives 0.
std::size_t count_words(std::string_view s) {
    std::size_t n = 0;
    bool in_word = false;
    for (const char c : s) {
        const bool space = is_space(c) || c == '\n';
        if (!space && !in_word) ++n;
        in_word = !space;
    }
    return n;
}

// One ranked candidate: its text, the index of the document it came from (for the url in the
// result), and its content words kept sorted and unique so two sentences can be compared by a
// single merge.
struct Sentence {
    std::string text;
    std::size_t doc;
    std::vector<std::string> terms;  // sorted, unique content words
};

}  // namespace

// Each '\n' and each confirmed sentence end closes the piece since `begin`; pieces are
// whitespace-folded and empty ones dropped, so blank lines and stray punctuation yield nothing.
// Text after the last sentence end is emitted as a final sentence even without punctuation.
std::vector<std::string> split_sentences(std::string_view text) {
    std::vector<std::string> out;
    std::size_t begin = 0;
    auto emit = [&](std::size_t end) {
        auto sentence = fold_whitespace(text.substr(begin, end - begin));
        if (!sentence.empty()) out.push_back(std::move(sentence));
        begin = end;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') {
            // A line break ends whatever it follows: paragraphs, list items, headings.
            emit(i);
            // Moves past the newline so it does not open the next piece.
            begin = i + 1;
        } else if ((c == '.' || c == '!' || c == '?') && ends_sentence(text, i)) {
            // Takes the whole run of closers and repeated marks into the sentence: for `Really?!"
            // Then`, the sentence is `Really?!"`.
            std::size_t end = i + 1;
            while (end < text.size() &&
                   (text[end] == '"' || text[end] == '\'' || text[end] == ')' || text[end] == '.' ||
                    text[end] == '!' || text[end] == '?')) {
                ++end;
            }
            emit(end);
            // The loop's increment then resumes at `end`, so the marks just swallowed are not
            // tested again.
            i = end - 1;
        }
    }
    // Flushes the text after the last boundary; on empty input this emits nothing.
    emit(text.size());
    return out;
}

// TextRank as Mihalcea and Tarau (2004) define it for extraction: an undirected graph of the
// sentences, edges weighted by content-word overlap normalised by the log of both lengths,
// and weighted PageRank (damping 0.85) over it. Identical sentences (syndicated copies) count
// once so that a story repeated on several sites does not rank itself up.
std::vector<RankedSentence> rank_sentences(const std::vector<SentenceSource>& docs,
                                           std::size_t top_n) {
    // Documents are taken in order and the cap of 600 is checked both per document and per
    // sentence, so earlier documents fill it first and later ones can be left out entirely.
    std::vector<Sentence> sentences;
    std::unordered_set<std::string> seen;
    for (std::size_t d = 0; d < docs.size() && sentences.size() < k_max_ranked_sentences; ++d) {
        for (auto& text : split_sentences(docs[d].text)) {
            const auto n = count_words(text);
            // The word count is taken on the raw sentence, stopwords included; the content-word
            // test follows.
            if (n < k_min_sentence_words || n > k_max_sentence_words) continue;
            std::vector<std::string> terms;
            for (auto& w : words(text)) {
                if (!is_stopword(w)) terms.push_back(std::move(w));
            }
            // A sentence with fewer than two content words can share little with any other and
            // would only add isolated nodes.
            if (terms.size() < 2) continue;
            std::sort(terms.begin(), terms.end());
            // Duplicates are detected on the lower-cased, whitespace-folded text; the first copy
            // wins, so a syndicated sentence is credited to the earliest document that has it.
            if (!seen.insert(fold_whitespace(ascii_lower(text))).second) continue;
            // After this, overlap counts distinct shared words, so a word repeated in one sentence
            // does not inflate its edges.
            terms.erase(std::unique(terms.begin(), terms.end()), terms.end());
            sentences.push_back({std::move(text), d, std::move(terms)});
            if (sentences.size() >= k_max_ranked_sentences) break;
        }
    }
    // Every pair is compared once and both directions get the same weight, so the work grows with
    // n squared, hence the cap.
    const auto n = sentences.size();
    std::vector<std::vector<std::pair<std::size_t, double>>> edges(n);
    std::vector<double> out_weight(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            const auto& a = sentences[i].terms;
            const auto& b = sentences[j].terms;
            std::size_t overlap = 0;
            // A merge over two sorted lists: equal words advance both sides, otherwise the smaller
            // side advances.
            for (std::size_t x = 0, y = 0; x < a.size() && y < b.size();) {
                if (a[x] == b[y]) {
                    ++overlap, ++x, ++y;
                } else if (a[x] < b[y]) {
                    ++x;
                } else {
                    ++y;
                }
            }
            // No shared word means no edge; a sentence without any edges keeps only the baseline
            // score.
            if (overlap == 0) continue;
            // Overlap divided by the sum of the logs of each length plus one. Example: 4 and 9
            // terms sharing 2 give 2 / (ln 5 + ln 10) ≈ 2 / 3.91 ≈ 0.51, so long sentences do not
            // win on size alone.
            const double w =
                static_cast<double>(overlap) / (std::log(static_cast<double>(a.size()) + 1) +
                                                std::log(static_cast<double>(b.size()) + 1));
            edges[i].push_back({j, w});
            edges[j].push_back({i, w});
            out_weight[i] += w;
            out_weight[j] += w;
        }
    }
    constexpr double k_damping = 0.85;
    std::vector<double> score(n, 1.0), next(n);
    // Every node's new score is computed from the previous round's scores only; with damping 0.85
    // an isolated sentence settles at 0.15. The loop ends after 100 rounds or once no score moves
    // by 1e-6 or more.
    for (int iteration = 0; iteration < 100; ++iteration) {
        double change = 0;
        for (std::size_t i = 0; i < n; ++i) {
            double sum = 0;
            for (const auto& [j, w] : edges[i]) sum += w / out_weight[j] * score[j];
            // Each neighbour j passes on its score in proportion to this edge's share of j's total
            // edge weight; out_weight[j] is positive whenever j has an edge, so the division is
            // defined.
            next[i] = (1 - k_damping) + k_damping * sum;
            change = std::max(change, std::abs(next[i] - score[i]));
        }
        score.swap(next);
        if (change < 1e-6) break;
    }
    // Indices start in collection order (document, then position), which stable_sort keeps for
    // equal scores.
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = i;
    // Ties go to the earlier sentence: leads carry the news.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return score[a] > score[b]; });
    std::vector<RankedSentence> out;
    // top_n of zero gives an empty result; fewer sentences than top_n gives all of them.
    for (std::size_t k = 0; k < std::min(top_n, n); ++k) {
        const auto i = order[k];
        out.push_back({sentences[i].text, docs[sentences[i].doc].url, score[i]});
    }
    return out;
}

// Takes sentences in order, skipping those under five words, until `sentences` are taken; zero
// requested gives an empty string, and an article with fewer substantial sentences gives those it
// has.
std::string lead_summary(const Article& article, std::size_t sentences) {
    std::string out;
    std::size_t taken = 0;
    for (const auto& sentence : split_sentences(article.text)) {
        if (taken == sentences) break;
        // Headings, datelines and captions are short; a summary wants statements.
        if (count_words(sentence) < 5) continue;
        if (!out.empty()) out += ' ';
        out += sentence;
        ++taken;
    }
    return out;
}

// With one list the story and the run are the same texts, so a term is weighed against every text
// given.
std::vector<std::string> key_terms(const std::vector<std::string>& texts, std::size_t n) {
    return key_terms(texts, texts, n);
}

std::vector<std::string> key_terms(const std::vector<std::string>& story_texts,
                                   const std::vector<std::string>& run_texts, std::size_t n) {
    // Document frequency counts each run text once per distinct word, before any length, digit or
    // stopword filter.
    std::unordered_map<std::string, std::size_t> document_frequency;
    for (const auto& text : run_texts) {
        std::set<std::string> unique;
        for (auto& w : words(text)) unique.insert(std::move(w));
        for (const auto& w : unique) ++document_frequency[w];
    }
    // An ordered map so that, after the stable sort below, equal scores stay in alphabetical order
    // and the output is deterministic.
    std::map<std::string, double> term_frequency;
    for (const auto& text : story_texts) {
        const auto ws = words(text);
        // An empty text would divide by zero below.
        if (ws.empty()) continue;
        for (const auto& w : ws) {
            const bool numeric = std::all_of(w.begin(), w.end(), [](char c) {
                return std::isdigit(static_cast<unsigned char>(c)) != 0;
            });
            // Skips words under three bytes, all-digit words and stopwords; the divisor below
            // still counts every word of the text.
            if (w.size() < 3 || numeric || is_stopword(w)) continue;
            // Term frequency is summed per text as a share of that text's length: 3 uses in a
            // 100-word text plus 1 in a 50-word text give 0.03 + 0.02 = 0.05.
            term_frequency[w] += 1.0 / static_cast<double>(ws.size());
        }
    }
    // At least 1 so that an empty run still gives a finite weight.
    const auto documents = static_cast<double>(std::max<std::size_t>(run_texts.size(), 1));
    std::vector<std::pair<double, std::string>> scored;
    for (const auto& [term, tf] : term_frequency) {
        const auto it = document_frequency.find(term);
        const double df = it == document_frequency.end() ? 0 : static_cast<double>(it->second);
        // Weight is tf × ln(1 + N / (1 + df)). With N = 10, a term in 9 texts gets ln 2 ≈ 0.69 and
        // one in a single text gets ln 6 ≈ 1.79; a term absent from the run texts gets ln(1 + N).
        scored.push_back({tf * std::log(1 + documents / (1 + df)), term});
    }
    std::stable_sort(scored.begin(), scored.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::string> out;
    for (std::size_t i = 0; i < std::min(n, scored.size()); ++i) out.push_back(scored[i].second);
    return out;
}

}  // namespace quorvane::local_service::web
