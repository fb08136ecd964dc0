// The task queue behind the HTTP server. The library serves a connection on one thread from
// its first request to its close, so an open update stream keeps its thread for as long as the
// page stays open. A fixed pool would let a few dozen open pages starve every other request;
// this one starts another thread whenever none is idle, up to a bound, and lets the extra
// threads go again once they have been idle for a while.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvane::local_service {

class ConnectionThreads final : public httplib::TaskQueue {
public:
    // At most `max_threads` connections are served at once; more wait for a thread. At least
    // `kept_threads` stay ready between bursts.
    ConnectionThreads(std::size_t max_threads, std::size_t kept_threads,
                      std::chrono::milliseconds idle_timeout = std::chrono::seconds(10));
    ConnectionThreads(const ConnectionThreads&) = delete;
    ConnectionThreads& operator=(const ConnectionThreads&) = delete;
    ~ConnectionThreads() override;

    void enqueue(std::function<void()> job) override;
    // Runs the jobs already queued, then joins every thread.
    void shutdown() override;

    [[nodiscard]] std::size_t thread_count();

private:
    void work();
    void join_finished();

    const std::size_t m_max_threads;
    const std::size_t m_kept_threads;
    const std::chrono::milliseconds m_idle_timeout;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_jobs;
    std::map<std::thread::id, std::thread> m_threads;
    std::vector<std::thread> m_finished;  // retired threads, joined by the next caller
    std::size_t m_idle = 0;
    bool m_shutdown = false;
};

}  // namespace quorvane::local_service
