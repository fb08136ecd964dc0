/*
 * enqueue appends a job to the shared deque and either wakes an idle worker or, when none is free
 * and the bound allows, starts a new thread keyed by its id. Workers loop in work(), taking jobs
 * under the mutex and running them unlocked. A worker that times out idle while more than the kept
 * count exist moves its own handle to m_finished and exits. The next enqueue or shutdown joins
 * those handles.
 */
#include "connection_threads.hpp"

namespace quorvane::local_service {

ConnectionThreads::ConnectionThreads(std::size_t max_threads, std::size_t kept_threads,
                                     std::chrono::milliseconds idle_timeout)
    : m_max_threads(max_threads), m_kept_threads(kept_threads), m_idle_timeout(idle_timeout) {}

ConnectionThreads::~ConnectionThreads() { shutdown(); }

void ConnectionThreads::enqueue(std::function<void()> job) {
    join_finished();
    std::scoped_lock lock(m_mutex);
    m_jobs.push_back(std::move(job));
    // Idle threads may already be promised to earlier jobs that they have not taken yet.
    if (m_idle >= m_jobs.size() || m_threads.size() >= m_max_threads) {
        m_changed.notify_one();
        return;
    }
    // Started while the lock is held, so the new worker cannot look itself up in m_threads before
    // it has been inserted.
    std::thread thread([this] { work(); });
    const auto id = thread.get_id();
    m_threads.emplace(id, std::move(thread));
}

void ConnectionThreads::work() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        ++m_idle;
        const bool woken =
            m_changed.wait_for(lock, m_idle_timeout, [&] { return m_shutdown || !m_jobs.empty(); });
        --m_idle;
        if (m_jobs.empty()) {
            if (m_shutdown) return;
            // woken is false only when the wait timed out with no job and no shutdown.
            if (!woken && m_threads.size() > m_kept_threads) {
                // A thread cannot join itself: hand its handle to whoever comes next.
                const auto self = m_threads.find(std::this_thread::get_id());
                m_finished.push_back(std::move(self->second));
                m_threads.erase(self);
                return;
            }
            continue;
        }
        auto job = std::move(m_jobs.front());
        m_jobs.pop_front();
        lock.unlock();
        // Runs unlocked so that enqueue and other workers proceed during a long job such as an
        // open stream.
        job();
        lock.lock();
    }
}

void ConnectionThreads::join_finished() {
    std::vector<std::thread> finished;
    {
        std::scoped_lock lock(m_mutex);
        finished.swap(m_finished);
    }
    for (auto& thread : finished) thread.join();
}

void ConnectionThreads::shutdown() {
    std::map<std::thread::id, std::thread> threads;
    {
        std::scoped_lock lock(m_mutex);
        m_shutdown = true;
        // Swaps the map out so that the joins below happen without holding the mutex the workers
        // need in order to exit.
        threads.swap(m_threads);
    }
    m_changed.notify_all();
    for (auto& [id, thread] : threads) thread.join();
    // Joins the handles of workers that retired before the swap.
    join_finished();
}

std::size_t ConnectionThreads::thread_count() {
    std::scoped_lock lock(m_mutex);
    return m_threads.size();
}

}  // namespace quorvane::local_service
