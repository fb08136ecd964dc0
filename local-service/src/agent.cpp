#include "agent.hpp"

#include <algorithm>
#include <iostream>
#include <optional>

namespace quorvane::local_service {

Agent::Agent(std::filesystem::path database, EventHub& hub, std::chrono::milliseconds step,
             std::size_t workers)
    : m_database(std::move(database)), m_hub(hub), m_step(step) {
    for (std::size_t i = 0; i < workers; ++i) {
        m_workers.emplace_back([this](const std::stop_token& stop) { work(stop); });
    }
}

Agent::~Agent() { shutdown(); }

void Agent::start(AgentRun run) {
    {
        std::scoped_lock lock(m_mutex);
        m_queue.push_back(std::move(run));
    }
    m_wake.notify_all();
}

void Agent::shutdown() {
    for (auto& worker : m_workers) worker.request_stop();
    m_wake.notify_all();
    m_workers.clear();  // joins
}

bool Agent::next_run(const std::stop_token& stop, AgentRun& run) {
    std::unique_lock lock(m_mutex);
    auto ready = [&] {
        return std::ranges::find_if(
            m_queue, [&](const AgentRun& queued) { return !m_busy.contains(queued.topic); });
    };
    if (!m_wake.wait(lock, stop, [&] { return ready() != m_queue.end(); })) return false;
    const auto found = ready();
    run = std::move(*found);
    m_queue.erase(found);
    m_busy.insert(run.topic);
    return true;
}

void Agent::work(const std::stop_token& stop) {
    std::optional<Database> db;
    AgentRun run;
    while (next_run(stop, run)) {
        auto pause = [&] {
            std::unique_lock lock(m_mutex);
            return !m_wake.wait_for(lock, stop, m_step, [] { return false; }) &&
                   !stop.stop_requested();
        };
        try {
            if (!db) db.emplace(Database::open(m_database));
            play_run(*db, m_hub, run, pause);
        } catch (const std::exception& error) {
            // A run that fails leaves the Topic as its last committed step left it.
            std::cerr << "agent run " << run.task_id << " failed: " << error.what() << '\n';
        }
        m_hub.run_finished(run.topic);
        {
            std::scoped_lock lock(m_mutex);
            m_busy.erase(run.topic);
        }
        m_wake.notify_all();
    }
}

}  // namespace quorvane::local_service
