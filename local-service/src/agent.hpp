// The agent: runs on worker threads that write their results to the database and publish their
// events on the Topic's update stream. Runs of one Topic go one after another; runs of different
// Topics go side by side. What a run does is up to the `Researcher` that the agent is built with
// (simulated, web, …), so that the routes never need to know which kind is at work.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "event_hub.hpp"

namespace quorvane::local_service {

enum class RunKind {
    research,  // a new Topic or a rescan: searches, feed items, a better title
    chat,      // a question: an answer in the conversation
};

struct AgentRun {
    TopicId topic = 0;
    RunKind kind = RunKind::research;
    std::string query;  // the Topic's name or the question
    std::string task_id;
};

// What a run works with: its own database connection, the hub for its events, and the
// cancellation of the service's shutdown.
struct RunContext {
    Database& db;
    EventHub& hub;
    std::stop_token stop;

    // Waits for `duration`; false when the run is to stop.
    [[nodiscard]] bool wait(std::chrono::milliseconds duration) const;
};

// One kind of agent. A run returns when it has ended, was stopped or found its Topic gone; an
// exception fails it, and the Topic stays as its last committed step left it.
class Researcher {
public:
    virtual ~Researcher() = default;
    virtual void research(const AgentRun& run, RunContext& ctx) = 0;
    virtual void answer(const AgentRun& run, RunContext& ctx) = 0;
    // How many runs may go at once.
    [[nodiscard]] virtual std::size_t max_runs() const { return 4; }
    // How often every Topic is researched again; none when Topics are researched only once.
    [[nodiscard]] virtual std::optional<std::chrono::seconds> rescan_every() const { return {}; }
};

// Scripted runs that stream plausible research at the pace of `step` between two events.
std::unique_ptr<Researcher> make_simulated_researcher(std::chrono::milliseconds step);

class Agent {
public:
    Agent(std::filesystem::path database, EventHub& hub, std::unique_ptr<Researcher> researcher);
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
    void rescan(const std::stop_token& stop, std::chrono::seconds every);

    std::filesystem::path m_database;
    EventHub& m_hub;
    std::unique_ptr<Researcher> m_researcher;
    std::mutex m_mutex;
    std::condition_variable_any m_wake;
    std::deque<AgentRun> m_queue;
    std::set<TopicId> m_busy;
    std::vector<std::jthread> m_workers;
};

}  // namespace quorvane::local_service
