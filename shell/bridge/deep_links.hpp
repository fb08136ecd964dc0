// URLs of the program's scheme handed over by the system (the sign-in callback). Each batch
// goes to the pages as "deep-link-urls" and is kept for `currentDeepLinks`.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "event_bus.hpp"
#include "operation.hpp"

namespace quorvane::shell {

inline constexpr const char* k_deep_link_event = "deep-link-urls";

// Each text parsed as a URL and re-serialised; texts that are not URLs are dropped.
std::vector<std::string> parse_deep_link_batch(const std::vector<std::string>& texts);

class DeepLinks {
public:
    // Main thread: emits the batch to every subscriber, then keeps it as the current one.
    void deliver(const std::vector<std::string>& texts, EventBus& events);
    std::optional<std::vector<std::string>> current() const;

    // "currentDeepLinks": the kept batch, or null before the first.
    BridgeOperation current_operation();

private:
    mutable std::mutex m_mutex;
    std::optional<std::vector<std::string>> m_current;
};

}  // namespace quorvane::shell
