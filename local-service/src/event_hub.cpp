/*
 * Keeps, under one mutex, a multimap of subscriptions per Topic and the replayable start event of
 * each Topic whose run is going. publish renders an event once and appends the text to the queue
 * of every subscription of that Topic, waking each one. wait blocks a stream's thread on its own
 * condition variable and hands back all that is queued, along with the closed, shutdown and
 * running flags. run_started must come before a run's events and run_finished after them, so that
 * late joiners are shown the start line only while the run lasts. close_topics and shutdown mark
 * and wake waiters, but each stream still calls unsubscribe itself.
 */
#include "event_hub.hpp"

namespace quorvane::local_service {

std::shared_ptr<EventHub::Subscription> EventHub::subscribe(TopicId topic) {
    std::scoped_lock lock(m_mutex);
    // A full hub returns nullptr, and callers must check it before use; with a limit of zero every
    // subscribe fails.
    if (m_subscriptions.size() >= m_max_subscriptions) return nullptr;
    auto subscription = std::make_shared<Subscription>();
    subscription->topic = topic;
    // The replay goes first in the new queue, ahead of any event published afterwards.
    if (const auto run = m_running.find(topic); run != m_running.end()) {
        subscription->pending.push_back(run->second);
    }
    m_subscriptions.emplace(topic, subscription);
    return subscription;
}

void EventHub::unsubscribe(const std::shared_ptr<Subscription>& subscription) {
    std::scoped_lock lock(m_mutex);
    // Only the entry holding this very pointer is erased, so other streams of the same Topic stay;
    // a subscription that is not found is ignored.
    auto [first, last] = m_subscriptions.equal_range(subscription->topic);
    for (auto it = first; it != last; ++it) {
        if (it->second == subscription) {
            m_subscriptions.erase(it);
            return;
        }
    }
}

EventHub::Batch EventHub::wait(Subscription& subscription, Clock::time_point deadline) {
    std::unique_lock lock(m_mutex);
    // The predicate covers spurious wake-ups and events queued before the wait began; on timeout
    // the batch comes back with no events.
    subscription.changed.wait_until(lock, deadline, [&] {
        return m_shutdown || subscription.closed || !subscription.pending.empty();
    });
    // running is read at the moment the queue is drained, so it matches the events handed out.
    Batch batch{{subscription.pending.begin(), subscription.pending.end()},
                subscription.closed,
                m_shutdown,
                m_running.contains(subscription.topic),
                subscription.last_event};
    subscription.pending.clear();
    return batch;
}

void EventHub::publish(TopicId topic, const Json& event) {
    // Serialised once, outside the lock, and shared as text by every subscriber.
    const auto text = event.dump();
    std::scoped_lock lock(m_mutex);
    auto [first, last] = m_subscriptions.equal_range(topic);
    for (auto it = first; it != last; ++it) {
        it->second->pending.push_back(text);
        // Copied into each Batch, so streams can measure idle time since the latest event.
        it->second->last_event = Clock::now();
        it->second->changed.notify_one();
    }
}

void EventHub::run_started(TopicId topic, const Json& start_event) {
    {
        std::scoped_lock lock(m_mutex);
        // Streams that join later learn that a run is going, but not as a step of its task:
        // the Topic's stored activity log already has that step's line.
        Json replay = start_event;
        replay.erase("task_id");
        m_running[topic] = replay.dump();
    }
    // Runs after the lock is released, because publish takes the same non-recursive mutex.
    publish(topic, start_event);
}

void EventHub::run_finished(TopicId topic) {
    std::scoped_lock lock(m_mutex);
    m_running.erase(topic);
    // Idle time counts from the end of the run.
    auto [first, last] = m_subscriptions.equal_range(topic);
    for (auto it = first; it != last; ++it) it->second->last_event = Clock::now();
}

void EventHub::close_topics(const std::vector<TopicId>& topics) {
    std::scoped_lock lock(m_mutex);
    for (const auto topic : topics) {
        // A closed Topic's run is forgotten as well, so later subscribers get no replay for it.
        m_running.erase(topic);
        auto [first, last] = m_subscriptions.equal_range(topic);
        for (auto it = first; it != last; ++it) {
            it->second->closed = true;
            it->second->changed.notify_one();
        }
    }
}

void EventHub::shutdown() {
    std::scoped_lock lock(m_mutex);
    m_shutdown = true;
    for (const auto& [topic, subscription] : m_subscriptions) subscription->changed.notify_one();
}

}  // namespace quorvane::local_service
