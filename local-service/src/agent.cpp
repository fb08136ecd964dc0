/*
 * Runs queued agent runs on a fixed set of jthreads, never two runs of one Topic at once. A worker
 * takes the first queued run whose Topic is not in m_busy, marks it, runs research or answer on
 * its own database connection, then unmarks it and wakes the others so a run held back can go. An
 * optional rescan thread feeds the same queue; m_mutex guards m_queue and m_busy.
 */
#include "agent.hpp"

#include <algorithm>
#include <iostream>
#include <map>

#include "clock.hpp"
#include "secrets.hpp"

namespace quorvane::local_service {

namespace {

// Nothing notifies this condition variable and its predicate is always false, so only the timeout
// or a stop request ends the wait, and wait_for answers false for both; stop_requested tells them
// apart. True means the whole duration passed with no stop.
bool wait_unless_stopped(const std::stop_token& stop, std::chrono::milliseconds duration) {
    std::mutex mutex;
    std::condition_variable_any never;
    std::unique_lock lock(mutex);
    return !never.wait_for(lock, stop, duration, [] { return false; }) && !stop.stop_requested();
}

}  // namespace

bool RunContext::wait(std::chrono::milliseconds duration) const {
    return wait_unless_stopped(stop, duration);
}

Agent::Agent(std::filesystem::path database, EventHub& hub, std::unique_ptr<Researcher> researcher)
    : m_database(std::move(database)), m_hub(hub), m_researcher(std::move(researcher)) {
    for (std::size_t i = 0; i < m_researcher->max_runs(); ++i) {
        m_workers.emplace_back([this](const std::stop_token& stop) { work(stop); });
    }
    if (const auto every = m_researcher->rescan_every()) {
        m_workers.emplace_back(
            [this, every](const std::stop_token& stop) { rescan(stop, *every); });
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
    // False only once stop is requested with no ready run; a run waits here while its Topic is
    // busy, and taking the first ready one keeps queue order among free Topics.
    if (!m_wake.wait(lock, stop, [&] { return ready() != m_queue.end(); })) return false;
    const auto found = ready();
    run = std::move(*found);
    m_queue.erase(found);
    // Marked under the same lock that picked it, so no second worker can take another run of this
    // Topic.
    m_busy.insert(run.topic);
    return true;
}

void Agent::work(const std::stop_token& stop) {
    std::optional<Database> db;
    AgentRun run;
    while (next_run(stop, run)) {
        try {
            // Opened on the first run and kept for the thread's life; when opening throws, that
            // run is logged as failed and the next run tries again.
            if (!db) db.emplace(Database::open(m_database));
            RunContext ctx{*db, m_hub, stop};
            if (run.kind == RunKind::research) {
                m_researcher->research(run, ctx);
            } else {
                m_researcher->answer(run, ctx);
            }
        } catch (const std::exception& error) {
            // A run that fails leaves the Topic as its last committed step left it.
            std::cerr << "agent run " << run.task_id << " failed: " << error.what() << '\n';
        }
        // Reached after failed runs too, so a failed run never leaves its Topic marked busy.
        m_hub.run_finished(run.topic);
        {
            std::scoped_lock lock(m_mutex);
            m_busy.erase(run.topic);
        }
        m_wake.notify_all();
    }
}

// Researches again every Topic whose last scan is older than `every`; the first pass right at
// start catches up on what a stopped service missed. A Topic whose run failed is retried only
// after `every` again, so that a source that is down is not asked every minute.
void Agent::rescan(const std::stop_token& stop, std::chrono::seconds every) {
    // Checks every minute, or every `every` when that is shorter: every = 30s checks each 30s,
    // every = 1h each minute.
    const auto check = std::min<std::chrono::seconds>(every, std::chrono::minutes(1));
    std::map<TopicId, UnixSeconds> tried;
    std::optional<Database> db;
    do {
        try {
            if (!db) db.emplace(Database::open(m_database));
            const auto now = now_seconds();
            std::vector<AgentRun> due;
            {
                Transaction tx(*db, TxMode::read);
                auto rows = db->query(
                    "SELECT id, name FROM topics WHERE (icon IS NULL OR icon != 'folder') AND "
                    "COALESCE(last_scan, 0) <= ?",
                    now - every.count());
                while (rows.step()) {
                    const auto id = rows.int64(0);
                    // tried holds when this thread last queued the Topic, so it is skipped until a
                    // full `every` has passed since, even if its last_scan never moved.
                    if (tried.contains(id) && tried[id] > now - every.count()) continue;
                    due.push_back({id, RunKind::research, rows.text(1), random_id()});
                }
            }
            std::scoped_lock lock(m_mutex);
            for (auto& run : due) {
                // Not queued again while a run of it is going or a research run of it is waiting;
                // a waiting chat run does not count.
                const bool pending =
                    m_busy.contains(run.topic) ||
                    std::ranges::any_of(m_queue, [&](const AgentRun& queued) {
                        return queued.topic == run.topic && queued.kind == RunKind::research;
                    });
                if (pending) continue;
                tried[run.topic] = now;
                m_queue.push_back(std::move(run));
            }
        } catch (const std::exception& error) {
            std::cerr << "agent rescan failed: " << error.what() << '\n';
        }
        m_wake.notify_all();
    } while (wait_unless_stopped(stop, check));
}

}  // namespace quorvane::local_service
