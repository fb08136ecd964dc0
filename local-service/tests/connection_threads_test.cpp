// The server's task queue: a thread for every connection up to the bound, queueing past it,
// and idle threads let go down to the kept ones.
#include "connection_threads.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>

namespace quorvane::local_service {
namespace {

using namespace std::chrono_literals;

// Polls `done` for up to two seconds.
bool eventually(const std::function<bool()>& done) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (done()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return done();
}

TEST(ConnectionThreads, RunsBlockingJobsAtOnceUpToTheBoundAndQueuesTheRest) {
    ConnectionThreads pool(4, 1);
    std::latch all_running(4);
    std::promise<void> release;
    const auto released = release.get_future().share();
    for (int i = 0; i < 4; ++i) {
        pool.enqueue([&all_running, released] {
            all_running.count_down();
            released.wait();
        });
    }
    // Each job waits for all four: they only get there when each has a thread of its own.
    all_running.wait();

    std::atomic<bool> fifth_ran = false;
    pool.enqueue([&] { fifth_ran = true; });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(fifth_ran) << "a fifth thread was started past the bound";
    EXPECT_EQ(pool.thread_count(), 4u);

    release.set_value();
    EXPECT_TRUE(eventually([&] { return fifth_ran.load(); }));
}

TEST(ConnectionThreads, LetsIdleThreadsGoDownToTheKeptOnes) {
    ConnectionThreads pool(8, 2, 20ms);
    std::latch all_running(8);
    for (int i = 0; i < 8; ++i) {
        pool.enqueue([&all_running] { all_running.arrive_and_wait(); });
    }
    all_running.wait();
    EXPECT_TRUE(eventually([&] { return pool.thread_count() == 2; })) << pool.thread_count();

    // The kept threads still take new work.
    std::atomic<int> ran = 0;
    for (int i = 0; i < 3; ++i) pool.enqueue([&] { ++ran; });
    EXPECT_TRUE(eventually([&] { return ran == 3; }));
}

TEST(ConnectionThreads, ShutdownRunsQueuedJobsAndJoins) {
    std::atomic<int> ran = 0;
    {
        ConnectionThreads pool(1, 1);
        std::promise<void> release;
        auto released = release.get_future();
        pool.enqueue([&] { released.wait(); });
        for (int i = 0; i < 5; ++i) pool.enqueue([&] { ++ran; });
        release.set_value();
        pool.shutdown();
        EXPECT_EQ(ran, 5);
    }
    EXPECT_EQ(ran, 5);
}

}  // namespace
}  // namespace quorvane::local_service
