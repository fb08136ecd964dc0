/*
 * Gives each spawned task and each dialog callback a thread of its own. Dialogs are recorded under
 * one mutex and announced through a condition variable, so a test can wait for a count and then
 * join every thread.
 */
#include "fake_app.hpp"

namespace quorvane::update::testing {

// A std::thread still joinable when destroyed ends the process, so every thread is joined before
// the vector goes.
FakeApp::~FakeApp() { join_all(); }

void FakeApp::spawn(std::function<void()> task) const {
    std::lock_guard lock(m_mutex);
    m_threads.emplace_back(std::move(task));
}

void FakeApp::show_message(DialogRequest request, std::function<void(bool)> on_closed) const {
    // The rule is asked before the lock is taken, so it runs unlocked, and the callback later gets
    // the same answer.
    bool accepted = answer(request);
    std::lock_guard lock(m_mutex);
    m_dialogs.push_back(std::move(request));
    m_changed.notify_all();
    m_threads.emplace_back([on_closed = std::move(on_closed), accepted] { on_closed(accepted); });
}

bool FakeApp::run_on_main_thread(std::function<void()> fn) const {
    if (!main_thread_reachable) return false;
    fn();
    return true;
}

std::vector<DialogRequest> FakeApp::wait_for_dialogs(std::size_t count) const {
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_dialogs.size() >= count; });
    return m_dialogs;
}

void FakeApp::join_all() const {
    for (;;) {
        std::thread next;
        {
            std::lock_guard lock(m_mutex);
            // Joined threads may have added new ones, so the list is checked again under the lock
            // each round and the loop ends only when it is empty.
            if (m_threads.empty()) return;
            next = std::move(m_threads.back());
            m_threads.pop_back();
        }
        next.join();
    }
}

}  // namespace quorvane::update::testing
