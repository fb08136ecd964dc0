/*
 * Checks verify_package_signature against signature files made by the minisign command: prehashed
 * and legacy signatures, an altered package or signature line, a different key, CRLF line ends,
 * and malformed Base64, text or structure, each with its error kind and, where fixed, its exact
 * text. Each row of the first test is also given to the minisign command, and both verdicts must
 * match.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <quorvane/update/signature.hpp>

#include "support.hpp"

namespace quorvane::update {
namespace {

using testing::base64;
using testing::Bytes;

// Uses the length GLib reports rather than a terminator, so zero bytes in the decoded data are
// kept; g_autofree frees the GLib buffer.
std::string decode(const std::string& b64) {
    gsize length = 0;
    g_autofree guchar* raw = g_base64_decode(b64.c_str(), &length);
    return std::string(reinterpret_cast<char*>(raw), length);
}

// Every \n becomes \r\n, turning a signature file into one with carriage-return line ends.
std::string replace_line_ends(std::string text) {
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

// Changes one character of the given line of a decoded signature file.
std::string alter_line(const std::string& signature_b64, int line) {
    auto text = decode(signature_b64);
    std::size_t pos = 0;
    for (int i = 0; i < line; ++i) pos = text.find('\n', pos) + 1;
    // Takes the fifth character before the line's newline and swaps it between A and B, so it
    // always changes while the line keeps its length.
    std::size_t at = text.find('\n', pos) - 5;
    text[at] = text[at] == 'A' ? 'B' : 'A';
    return base64(text);
}

// Both key pairs are generated once per suite, since each generation runs the minisign command;
// package is rebuilt for every test.
class Signature : public ::testing::Test {
protected:
    static inline testing::MinisignKey* key;
    static inline testing::MinisignKey* other;
    static void SetUpTestSuite() {
        key = new testing::MinisignKey;
        other = new testing::MinisignKey;
    }
    static void TearDownTestSuite() {
        delete key;
        delete other;
    }
    Bytes package = testing::to_bytes("package bytes \x01\x02 and more");
};

TEST_F(Signature, AgreesWithTheMinisignCommand) {
    const auto prehashed = key->sign(package);
    const auto legacy = key->sign(package, true);
    auto changed = package;
    // Flipping the low bit of the last byte gives a package that differs from the signed one in a
    // single bit.
    changed.back() ^= 1;
    struct Case {
        const char* name;
        Bytes package;
        std::string signature;
        const char* error;  // null: verifies
    } cases[] = {
        {"prehashed (ED)", package, prehashed, nullptr},
        {"legacy (Ed)", package, legacy, nullptr},
        {"changed package, prehashed", changed, prehashed, "The signature verification failed"},
        {"changed package, legacy", changed, legacy, "The signature verification failed"},
        {"changed trusted comment", package, alter_line(prehashed, 2),
         "The signature verification failed"},
        {"changed global signature", package, alter_line(prehashed, 3),
         "The signature verification failed"},
        {"another key", package, other->sign(package),
         "The signature was created with a different key than the one provided"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = verify_package_signature(c.package, c.signature, key->public_key());
        if (c.error) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().text, c.error);
        } else {
            EXPECT_TRUE(result) << result.error().text;
        }
        // Every row, passing or failing, must get the same verdict from the reference command as
        // from the library.
        EXPECT_EQ(bool(result), key->minisign_accepts(c.package, c.signature));
    }
}

TEST_F(Signature, AcceptsCarriageReturnLineEnds) {
    auto crlf = base64(replace_line_ends(decode(key->sign(package))));
    EXPECT_TRUE(verify_package_signature(package, crlf, key->public_key()));
}

TEST_F(Signature, MalformedInputs) {
    const auto good = decode(key->sign(package));
    // Only text followed by a newline counts as a line, so a good file must yield exactly four.
    auto lines_of = [&](std::string text) {
        std::vector<std::string> lines;
        for (std::size_t pos = 0, nl; (nl = text.find('\n', pos)) != std::string::npos;
             pos = nl + 1)
            lines.push_back(text.substr(pos, nl - pos));
        return lines;
    };
    const auto lines = lines_of(good);
    ASSERT_EQ(lines.size(), 4u);
    auto join = [](std::vector<std::string> ls) {
        std::string out;
        for (const auto& l : ls) out += l + "\n";
        return out;
    };
    // The signature line with its algorithm bytes replaced.
    auto with_algorithm = [&](const char* alg) {
        // The first two decoded bytes of the signature line name the algorithm; only they change,
        // so the line stays well-formed apart from that.
        auto raw = decode(lines[1]);
        raw[0] = alg[0];
        raw[1] = alg[1];
        auto ls = lines;
        ls[1] = base64(raw);
        return join(ls);
    };
    const std::string encoding = "Invalid encoding in minisign data";
    const std::string algorithm =
        "This signature algorithm is not supported by this implementation";
    struct Case {
        const char* name;
        std::string signature_b64;
        std::string public_key_b64;
        UpdateError::Kind kind;
        std::string text;  // empty: only the kind is fixed
    } cases[] = {
        {"public key not Base64", base64(good), "not base64!", UpdateError::Kind::Base64, ""},
        {"signature not Base64", "%%%", key->public_key(), UpdateError::Kind::Base64, ""},
        {"unpadded Base64", base64(good).substr(0, base64(good).find('=')), key->public_key(),
         UpdateError::Kind::Base64, ""},
        {"signature not UTF-8", base64("\xff\xfe\n"), key->public_key(),
         UpdateError::Kind::SignatureText, ""},
        {"three lines", base64(join({lines[0], lines[1], lines[2]})), key->public_key(),
         UpdateError::Kind::Minisign, encoding},
        {"no final line end", base64(good.substr(0, good.size() - 1)), key->public_key(),
         UpdateError::Kind::Minisign, encoding},
        {"untrusted third line", base64(join({lines[0], lines[1], "comment: x", lines[3]})),
         key->public_key(), UpdateError::Kind::Minisign, encoding},
        {"short signature line",
         base64(join({lines[0], lines[1].substr(0, 20), lines[2], lines[3]})), key->public_key(),
         UpdateError::Kind::Minisign, encoding},
        {"unknown algorithm", base64(with_algorithm("Xd")), key->public_key(),
         UpdateError::Kind::Minisign, algorithm},
        {"key with one line", base64(good), base64("untrusted comment: k\n"),
         UpdateError::Kind::Minisign, encoding},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = verify_package_signature(package, c.signature_b64, c.public_key_b64);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, c.kind) << result.error().text;
        // An empty expected text leaves the message open and only the kind is checked.
        if (!c.text.empty()) {
            EXPECT_EQ(result.error().text, c.text);
        }
    }
}

}  // namespace
}  // namespace quorvane::update
