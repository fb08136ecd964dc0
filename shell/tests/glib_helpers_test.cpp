// What a callable handed to GLib throws stops at the wrapper: the program goes on, and the
// callable's captures are freed as usual (for the bridge, that is what answers the page).
#include "glib_helpers.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>

namespace quorvane::glib {
namespace {

// Runs the default main context until `done` holds, for at most five seconds.
template <typename Done>
bool iterate_until(Done done) {
    // Each iteration is non-blocking, so the loop polls until done() holds or five seconds pass.
    // Returning done() again makes a timeout show up as false.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        g_main_context_iteration(nullptr, FALSE);
    }
    return done();
}

TEST(GlibHelpers, ASignalHandlerThatThrowsStopsAtTheWrapperEveryTime) {
    const Object<GSimpleAction> action(g_simple_action_new("act", nullptr));
    int calls = 0;
    connect<void(GSimpleAction*, GVariant*)>(action.get(), "activate",
                                             [&](GSimpleAction*, GVariant*) {
                                                 ++calls;
                                                 throw std::runtime_error("handler");
                                             });
    g_action_activate(G_ACTION(action.get()), nullptr);
    g_action_activate(G_ACTION(action.get()), nullptr);
    // The first throw must neither disconnect the handler nor stop the second activation from
    // reaching it.
    EXPECT_EQ(calls, 2);
}

TEST(GlibHelpers, MainLoopCallsAndCompletionCallbacksThatThrowDoNotEndTheProgram) {
    bool invoked = false;
    invoke_on_main([&] {
        invoked = true;
        throw std::logic_error("main loop");
    });
    EXPECT_TRUE(iterate_until([&] { return invoked; }));

    bool completed = false;
    // The path does not exist, so the read completes with an error, and the completion callback
    // still runs.
    const Object<GFile> missing(g_file_new_for_path("/nonexistent/quorvane"));
    const auto ready = on_ready([&](GObject*, GAsyncResult*) {
        completed = true;
        throw std::runtime_error("completion");
    });
    g_file_read_async(missing.get(), G_PRIORITY_DEFAULT, nullptr, ready.callback, ready.data);
    EXPECT_TRUE(iterate_until([&] { return completed; }));
}

TEST(GlibHelpers, WorkThatThrowsIsNotAnsweredAndItsAnswerIsFreed) {
    // held is moved into the answer callable, so watch expires only when that callable is
    // destroyed. That shows it is freed even though the work threw and the answer never ran.
    auto held = std::make_shared<int>(1);
    const std::weak_ptr<int> watch = held;
    bool answered = false;
    run_in_pool([]() -> int { throw std::runtime_error("work"); },
                [&answered, held = std::move(held)](int) { answered = true; });
    EXPECT_TRUE(iterate_until([&] { return watch.expired(); }));
    EXPECT_FALSE(answered);

    bool second = false;
    // Here the work succeeds, and the answer runs and then throws; the wrapper must stop that
    // exception.
    run_in_pool([] { return 2; },
                [&](int value) {
                    second = value == 2;
                    throw std::runtime_error("answer");
                });
    EXPECT_TRUE(iterate_until([&] { return second; }));
}

}  // namespace
}  // namespace quorvane::glib
