// Malformed bodies and wrong member types are refused with 422 and change nothing.
#include <gtest/gtest.h>

#include "local_service.hpp"

namespace quorvane::local_service::testing {
namespace {

// One refused request. The method and path are kept as text so the same loop can send every case.
struct BadCall {
    const char* method;
    std::string path;  // "{id}" stands for a Topic of the user
    // The raw body, sent exactly as written. It may be invalid JSON, empty or cut short.
    std::string body;
};

TEST(BadInput, MalformedBodiesGet422AndChangeNothing) {
    LocalService service;
    const auto token = service.sign_in();
    const auto id = std::to_string(service.create(token, {{"name", "Target"}}));
    // Snapshots of the tree and the raw conversation text. These are compared after all the calls
    // to show that no refused request changed anything.
    const auto before = service.tree_outline(token);
    const auto messages_before = service.get("/api/topics/" + id + "/conversations", token).text;

    // The cases cover bodies that are not JSON, an empty body, an array, a blank or missing name,
    // and members of the wrong type. They also include a parent_id that is a string, a fraction,
    // or the largest unsigned 64-bit value, bad limit or offset query values, and an auth code
    // that is not a string.
    const std::vector<BadCall> calls = {
        {"POST", "/api/topics", "not json"},
        {"POST", "/api/topics", ""},
        {"POST", "/api/topics", "[]"},
        {"POST", "/api/topics", R"({"name": 5})"},
        {"POST", "/api/topics", R"({"name": "   "})"},
        {"POST", "/api/topics", R"({"icon": "folder"})"},
        {"POST", "/api/topics", R"({"name": "x", "parent_id": "1"})"},
        {"POST", "/api/topics", R"({"name": "x", "parent_id": 1.5})"},
        {"POST", "/api/topics", R"({"name": "x", "parent_id": 18446744073709551615})"},
        {"POST", "/api/topics", R"({"name": "x", "icon": 3})"},
        {"POST", "/api/topics", R"({"name": "x")"},
        {"PATCH", "/api/topics/{id}", R"({"parent_id": true})"},
        {"PATCH", "/api/topics/{id}", "null"},
        {"POST", "/api/topics/reorder", R"({"topic_ids": "1"})"},
        {"POST", "/api/topics/reorder", R"({"topic_ids": [{id}, "2"]})"},
        {"POST", "/api/topics/reorder", R"({"parent_id": 1})"},
        {"POST", "/api/topics/{id}/chat", R"({"message": ""})"},
        {"POST", "/api/topics/{id}/chat", R"({"message": ["hi"]})"},
        {"POST", "/api/topics/{id}/chat", R"({"text": "hi"})"},
        {"GET", "/api/topics/{id}/conversations?limit=-1", ""},
        {"GET", "/api/topics/{id}/conversations?offset=abc", ""},
        {"POST", "/api/auth/google", R"({"code": 1, "redirect_uri": "x"})"},
        {"POST", "/api/auth/google", "{"},
    };
    // Taken by value so the placeholders can be replaced in a copy.
    for (auto call : calls) {
        // Replaces every "{id}", searching from the start each time. For example, with id 7,
        // "[{id}, \"2\"]" becomes "[7, \"2\"]", and the wrong second entry alone must cause the
        // refusal.
        for (auto at = call.path.find("{id}"); at != std::string::npos;
             at = call.path.find("{id}")) {
            call.path.replace(at, 4, id);
        }
        for (auto at = call.body.find("{id}"); at != std::string::npos;
             at = call.body.find("{id}")) {
            call.body.replace(at, 4, id);
        }
        SCOPED_TRACE(std::string(call.method) + " " + call.path + " " + call.body);
        const auto reply = service.request(call.method, call.path, token, call.body);
        // Query-string errors on a GET also get 422, the same as bad bodies.
        EXPECT_EQ(reply.status, 422);
        EXPECT_TRUE(reply.body["detail"].is_string()) << reply.text;
    }
    EXPECT_EQ(service.tree_outline(token), before);
    EXPECT_EQ(service.get("/api/topics/" + id + "/conversations", token).text, messages_before);
}

TEST(BadInput, UnknownIdsAndPathsGet404) {
    LocalService service;
    const auto token = service.sign_in();
    // Ids that do not exist, that have too many digits to be an id, or that are not numbers at
    // all, and an unknown path, all get 404 rather than 422.
    for (const auto* path : {"/api/topics/999999", "/api/topics/99999999999999999999",
                             "/api/topics/abc", "/api/topics/999999/conversations",
                             "/api/topics/999999/search-progress", "/api/nothing"}) {
        SCOPED_TRACE(path);
        const auto reply = service.get(path, token);
        EXPECT_EQ(reply.status, 404);
        EXPECT_TRUE(reply.body["detail"].is_string());
    }
}

}  // namespace
}  // namespace quorvane::local_service::testing
