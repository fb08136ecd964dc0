#include "deep_links.hpp"

#include <gio/gio.h>

#include <memory>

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

void DeepLinks::add_operations(Bridge& bridge) {
    bridge.add_operation(
        "currentDeepLinks", [this](const nlohmann::json&, const BridgeCaller&, BridgeReply reply) {
            // Read on the task pool, answered back on the main thread where the reply belongs.
            GTask* task = g_task_new(
                nullptr, nullptr,
                [](GObject*, GAsyncResult* result, gpointer data) {
                    std::unique_ptr<BridgeReply> done(static_cast<BridgeReply*>(data));
                    std::unique_ptr<nlohmann::json> value(static_cast<nlohmann::json*>(
                        g_task_propagate_pointer(G_TASK(result), nullptr)));
                    (*done)(std::move(*value));
                },
                new BridgeReply(std::move(reply)));
            g_task_set_task_data(task, this, nullptr);
            g_task_run_in_thread(task, [](GTask* running, gpointer, gpointer data, GCancellable*) {
                const auto batch = static_cast<DeepLinks*>(data)->current();
                auto* value =
                    new nlohmann::json(batch ? nlohmann::json(*batch) : nlohmann::json(nullptr));
                g_task_return_pointer(running, value,
                                      [](gpointer p) { delete static_cast<nlohmann::json*>(p); });
            });
            g_object_unref(task);
        });
}

}  // namespace quorvane::shell
