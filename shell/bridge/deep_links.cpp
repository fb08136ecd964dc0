#include "deep_links.hpp"

#include "glib_helpers.hpp"
#include "urls.hpp"

namespace quorvane::shell {

std::vector<std::string> parse_deep_link_batch(const std::vector<std::string>& texts) {
    std::vector<std::string> urls;
    for (const auto& text : texts) {
        if (auto url = normalised_url(text)) urls.push_back(std::move(*url));
    }
    return urls;
}

void DeepLinks::deliver(const std::vector<std::string>& texts, EventBus& events) {
    auto urls = parse_deep_link_batch(texts);
    // An empty batch is still news to the pages: something was opened, nothing parsed.
    events.emit(k_deep_link_event, urls);
    const std::lock_guard lock(m_mutex);
    m_current = std::move(urls);
}

std::optional<std::vector<std::string>> DeepLinks::current() const {
    const std::lock_guard lock(m_mutex);
    return m_current;
}

BridgeOperation DeepLinks::current_operation() {
    return [this](const nlohmann::json&, const BridgeCaller&, BridgeReply reply) {
        // Read on the task pool, answered back on the main thread where the reply belongs.
        glib::run_in_pool(
            [this] {
                const auto batch = current();
                return batch ? nlohmann::json(*batch) : nlohmann::json(nullptr);
            },
            [reply = std::move(reply)](nlohmann::json value) { reply(std::move(value)); });
    };
}

}  // namespace quorvane::shell
