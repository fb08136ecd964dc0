// The offline stand-in for the favicon service: a letter tile per domain.
#include <gtest/gtest.h>

#include "local_service.hpp"

namespace quorvane::local_service::testing {
namespace {

// Every case expects status 200 except the last. For the 400 case the width string is empty, and
// find("") returns 0 rather than npos, so only the error message is really checked there.
TEST(Favicon, DrawsTheDomainsLetterAtTheAskedSize) {
    LocalService service;
    // Each case is a path, the expected status, a text that must appear and a width attribute that
    // must appear. A size of 100000 is expected to come out as 256, and a non-numeric size is
    // expected to fall back to 32.
    const std::vector<std::tuple<std::string, int, std::string, std::string>> cases = {
        {"/s2/favicons?domain=www.reuters.com&sz=32", 200, ">R<", "width=\"32\""},
        {"/s2/favicons?domain=9to5mac.com&sz=24", 200, ">9<", "width=\"24\""},
        {"/s2/favicons?domain=-.-", 200, ">?<", "width=\"32\""},
        {"/s2/favicons?domain=a.com&sz=100000", 200, ">A<", "width=\"256\""},
        {"/s2/favicons?domain=%3Cscript%3E&sz=x", 200, ">S<", "width=\"32\""},
        {"/s2/favicons?sz=32", 400, "domain is required", ""},
    };
    for (const auto& [path, status, letter, width] : cases) {
        const auto reply = service.get(path);
        EXPECT_EQ(reply.status, status) << path;
        EXPECT_NE(reply.text.find(letter), std::string::npos) << path << ": " << reply.text;
        EXPECT_NE(reply.text.find(width), std::string::npos) << path << ": " << reply.text;
        // The escaped tag in the last domain case must never reach the output as markup; only its
        // first letter, S, is drawn.
        EXPECT_EQ(reply.text.find("<script"), std::string::npos) << path;
    }
}

}  // namespace
}  // namespace quorvane::local_service::testing
