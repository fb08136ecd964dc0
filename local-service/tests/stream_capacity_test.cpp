// Many open update streams: they must not keep plain requests waiting, every one of them still
// gets its events, and past the bound new ones are refused instead of queued.
#include <gtest/gtest.h>

#include "local_service.hpp"

namespace quorvane::local_service::testing {
namespace {

std::string updates_of(TopicId id) { return "/api/topics/" + std::to_string(id) + "/updates"; }

// Regression: every stream used to hold one of 64 pooled threads, so the 65th open page left
// every later request waiting for good.
TEST(StreamCapacity, ManyOpenStreamsDoNotBlockAPlainRequest) {
    LocalService service;
    const auto token = service.sign_in();
    const auto id = service.create(token, {{"name", "crowded"}});

    std::vector<std::unique_ptr<StreamReader>> streams;
    for (int i = 0; i < 100; ++i) {
        streams.push_back(std::make_unique<StreamReader>(service.port(), updates_of(id), token));
        ASSERT_EQ(streams.back()->status(), 200) << "stream " << i;
    }

    const auto me = service.get("/api/users/me", token);
    EXPECT_EQ(me.status, 200);

    // Deleting the Topic must reach every one of them.
    EXPECT_EQ(service.request("DELETE", "/api/topics/" + std::to_string(id), token).status, 204);
    for (std::size_t i = 0; i < streams.size(); ++i) {
        const auto events = streams[i]->until("no_update");
        ASSERT_FALSE(events.empty()) << "stream " << i;
        EXPECT_EQ(events.back()["type"], "no_update") << "stream " << i;
        EXPECT_TRUE(streams[i]->ended()) << "stream " << i;
    }
}

TEST(StreamCapacity, StreamsPastTheBoundAreRefusedUntilOneCloses) {
    LocalService service([](ServiceConfig& config) { config.max_streams = 2; });
    const auto token = service.sign_in();
    const auto id = service.create(token, {{"name", "bounded"}});

    auto first = std::make_unique<StreamReader>(service.port(), updates_of(id), token);
    StreamReader second(service.port(), updates_of(id), token);
    ASSERT_EQ(first->status(), 200);
    ASSERT_EQ(second.status(), 200);

    const auto refused = service.get(updates_of(id), token);
    EXPECT_EQ(refused.status, 503);
    EXPECT_EQ(refused.body["detail"], "Too many open update streams");
    EXPECT_EQ(service.get("/api/users/me", token).status, 200);

    // The service notices the reader that went away at its next keep-alive line.
    first.reset();
    int status = 0;
    for (int attempt = 0; attempt < 100 && status != 200; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        StreamReader third(service.port(), updates_of(id), token);
        status = third.status();
    }
    EXPECT_EQ(status, 200);
}

}  // namespace
}  // namespace quorvane::local_service::testing
