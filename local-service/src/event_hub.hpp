// Fan-out of agent events to the open update streams of each Topic. Publishers never block on
// a slow reader: each subscription has its own queue, drained by its stream's thread, and its
// own wake-up, so that an event wakes only the streams of its Topic.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "topics.hpp"

namespace quorvane::local_service {

class EventHub {
public:
    using Clock = std::chrono::steady_clock;

    struct Subscription {
        TopicId topic = 0;
        std::deque<std::string> pending;  // compact JSON texts
        bool closed = false;              // the Topic is gone
        Clock::time_point last_event = Clock::now();
        std::condition_variable changed;
    };

    struct Batch {
        std::vector<std::string> events;
        bool closed = false;
        bool shutting_down = false;
        bool running = false;  // a run of the Topic is going on
        Clock::time_point last_event;
    };

    // Each open stream keeps a thread of the server busy, so their number is bounded.
    explicit EventHub(std::size_t max_subscriptions) : m_max_subscriptions(max_subscriptions) {}

    // A subscription that joins while a run is going gets that run's start event (without its
    // task_id) first, so that the page knows the agent is at work. None when the hub is full.
    std::shared_ptr<Subscription> subscribe(TopicId topic);
    void unsubscribe(const std::shared_ptr<Subscription>& subscription);

    // Waits until the subscription has events, its Topic closes, the hub shuts down or the
    // deadline passes, and takes what there is.
    Batch wait(Subscription& subscription, Clock::time_point deadline);

    void publish(TopicId topic, const Json& event);
    void run_started(TopicId topic, const Json& start_event);
    void run_finished(TopicId topic);
    void close_topics(const std::vector<TopicId>& topics);
    void shutdown();

private:
    const std::size_t m_max_subscriptions;
    std::mutex m_mutex;
    std::multimap<TopicId, std::shared_ptr<Subscription>> m_subscriptions;
    std::map<TopicId, std::string> m_running;  // Topic → its run's start event
    bool m_shutdown = false;
};

}  // namespace quorvane::local_service
