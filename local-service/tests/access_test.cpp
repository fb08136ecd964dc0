// Who asks: every API path but the code exchange needs a valid bearer token, and each user sees
// only their own Topics.
#include <gtest/gtest.h>

#include "local_service.hpp"

namespace quorvane::local_service::testing {
namespace {

class Access : public ::testing::Test {
protected:
    LocalService service;
    std::string alice = service.sign_in("alice@example.com");
    std::string bob = service.sign_in("bob@example.com");
};

TEST_F(Access, RefusesRequestsWithoutAValidToken) {
    const auto topic = service.create(alice, {{"name", "Private"}});
    const auto id = std::to_string(topic);
    const std::vector<std::pair<std::string, std::string>> calls = {
        {"GET", "/api/users/me"},
        {"GET", "/api/tree"},
        {"POST", "/api/topics"},
        {"GET", "/api/topics/" + id},
        {"PATCH", "/api/topics/" + id},
        {"DELETE", "/api/topics/" + id},
        {"GET", "/api/topics/" + id + "/updates"},
        {"GET", "/api/topics/" + id + "/conversations"},
        {"POST", "/api/topics/" + id + "/chat"},
        {"GET", "/api/calendar/events"},
        {"GET", "/api/no-such-thing"},
    };
    const std::vector<std::pair<std::string, std::string>> credentials = {
        {"no header", ""},
        {"wrong token", "wrong-token"},
        {"token of the right length", std::string(alice.size(), 'A')},
    };
    for (const auto& [method, path] : calls) {
        for (const auto& [what, token] : credentials) {
            SCOPED_TRACE(method + " " + path + " with " + what);
            const auto reply = service.request(method, path, token, "{}");
            EXPECT_EQ(reply.status, 401);
            EXPECT_TRUE(reply.body["detail"].is_string());
        }
    }
    // A scheme other than Bearer is no token either.
    httplib::Client client("127.0.0.1", service.port());
    EXPECT_EQ(client.Get("/api/tree", {{"Authorization", "Basic " + alice}})->status, 401);
    // Nothing was changed by the refused requests.
    EXPECT_EQ(service.get("/api/topics/" + id, alice).status, 200);
}

TEST_F(Access, AnotherUsersTopicIsInvisible) {
    const auto topic = service.create(alice, {{"name", "Private"}});
    const auto path = "/api/topics/" + std::to_string(topic);
    const auto alice_tree = service.tree_outline(alice);

    EXPECT_EQ(service.tree_outline(bob).find("Private"), std::string::npos);
    EXPECT_EQ(service.get(path, bob).status, 404);
    EXPECT_EQ(service.get(path + "/search-progress", bob).status, 404);
    EXPECT_EQ(service.get(path + "/conversations", bob).status, 404);
    EXPECT_EQ(service.get(path + "/updates", bob).status, 404);
    EXPECT_EQ(service.request("PATCH", path, bob, "{}").status, 404);
    EXPECT_EQ(service.request("DELETE", path, bob).status, 404);
    EXPECT_EQ(service.request("DELETE", path + "/conversations", bob).status, 404);
    EXPECT_EQ(service.post(path + "/chat", bob, {{"message", "hi"}}).status, 404);
    // Nor can it be used as a parent or reordered.
    EXPECT_EQ(service.post("/api/topics", bob, {{"name", "Inside"}, {"parent_id", topic}}).status,
              404);
    EXPECT_EQ(service.post("/api/topics/reorder", bob, {{"topic_ids", {topic}}}).status, 404);

    EXPECT_EQ(service.tree_outline(alice), alice_tree);
    // Names are per user: Bob may have a "Private" of his own.
    EXPECT_EQ(service.post("/api/topics", bob, {{"name", "Private"}}).status, 201);
}

}  // namespace
}  // namespace quorvane::local_service::testing
