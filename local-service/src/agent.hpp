// The simulated agent: scripted research runs on worker threads that write their results to
// the database and publish their events on the Topic's update stream. Runs of one Topic go one
// after another; runs of different Topics go side by side.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "event_hub.hpp"

namespace quorvane::local_service {

enum class RunKind {
    research,  // a new Topic: searches, feed items, a better title
    chat,      // a question: searches, then an answer in the conversation
};

struct AgentRun {
    TopicId topic = 0;
    RunKind kind = RunKind::research;
    std::string query;  // the Topic's name or the question
    std::string task_id;
};

class Agent {
public:
    // `step` is the pause between two events; a run has about two dozen of them.
    Agent(std::filesystem::path database, EventHub& hub, std::chrono::milliseconds step,
          std::size_t workers = 4);
    Agent(const Agent&) = delete;
    Agent& operator=(const Agent&) = delete;
    ~Agent();

    // Queues a run; it starts once no other run of its Topic is going.
    void start(AgentRun run);

    // Cancels the runs in progress and the queued ones and joins the workers.
    void shutdown();

private:
    void work(const std::stop_token& stop);
    bool next_run(const std::stop_token& stop, AgentRun& run);

    std::filesystem::path m_database;
    EventHub& m_hub;
    std::chrono::milliseconds m_step;
    std::mutex m_mutex;
    std::condition_variable_any m_wake;
    std::deque<AgentRun> m_queue;
    std::set<TopicId> m_busy;
    std::vector<std::jthread> m_workers;
};

// Plays one scripted run; returns early when `stop` is requested or the Topic disappears.
void play_run(Database& db, EventHub& hub, const AgentRun& run, const std::function<bool()>& pause);

}  // namespace quorvane::local_service
