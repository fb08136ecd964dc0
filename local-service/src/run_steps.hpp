// The steps of one agent run as every kind of agent records them: each step commits its writes
// and a line of the Topic's activity log before it publishes its event, so that a client
// reacting to the event reads the state the event announces.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "agent.hpp"

namespace quorvane::local_service {

// The activity log that the Topic keeps while a run goes, for people to read: a sentence per
// event ("Searching the news for “tidal power”", "Read 4 of 6 articles"), never its JSON.
class ActivityLog {
public:
    // The line for an event of the run; empty when the event adds nothing to the line before.
    std::string line(const Json& event);

private:
    std::map<std::string, std::pair<std::int64_t, std::int64_t>> m_reading;  // query → read, of
};

class RunSteps {
public:
    RunSteps(RunContext& ctx, const AgentRun& run) : m_ctx(ctx), m_run(run) {}
    RunSteps(const RunSteps&) = delete;
    RunSteps& operator=(const RunSteps&) = delete;
    // A run that did not reach `finish` leaves no half-finished run state behind.
    ~RunSteps();

    // Publishes `agent_started` and begins a fresh activity log; the Topic's name, or none when
    // the Topic is gone.
    std::optional<std::string> start();

    // Commits `write` and publishes `event` as a step of the run's task; false when the run is to
    // stop or the Topic is gone.
    bool commit(Json event, const std::function<void()>& write = {});

    // Publishes an event of the service itself rather than of the run's task: it has no task_id,
    // so it is no step of the activity log.
    bool notice(const Json& event);

    // Commits `write` with `agent_done` and ends the activity log.
    bool finish(const std::function<void()>& write = {});

    [[nodiscard]] Database& db() { return m_ctx.db; }
    [[nodiscard]] const AgentRun& run() const { return m_run; }

private:
    bool topic_exists();

    RunContext& m_ctx;
    const AgentRun& m_run;
    ActivityLog m_log;
    bool m_finished = false;
};

}  // namespace quorvane::local_service
