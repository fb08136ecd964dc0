#include "run_steps.hpp"

#include <iostream>

#include "clock.hpp"
#include "search_progress.hpp"
#include "topic_detail.hpp"

namespace quorvane::local_service {
namespace {

Json args_text(const Json& args) {
    std::string text;
    for (const auto& [key, value] : args.items()) {
        if (!text.empty()) text += ", ";
        text += value.is_string() ? value.get<std::string>() : value.dump();
    }
    return text;
}

}  // namespace

std::string log_line(const Json& event) {
    const auto type = event.value("type", "");
    if (type == "tool_call") {
        return "🔧 " + event.value("tool", "tool") + "(" +
               args_text(event.value("args", Json::object())).get<std::string>() + ")";
    }
    if (type == "phase") return "📋 " + event.value("name", "");
    if (type == "think") return "💭 " + event.value("content", "");
    if (type == "iteration") {
        return "🔄 Iteration " + event["n"].dump() + "/" + event["max"].dump();
    }
    Json rest = event;
    rest.erase("type");
    rest.erase("task_id");
    return "✨ [" + type + "] " + (rest.empty() ? "" : rest.dump());
}

RunSteps::~RunSteps() {
    if (m_finished) return;
    try {
        Transaction tx(m_ctx.db, TxMode::write);
        clear_searches(m_ctx.db, m_run.topic);
        set_agent_log(m_ctx.db, m_run.topic, std::nullopt);
        tx.commit();
    } catch (const std::exception& error) {
        std::cerr << "agent run " << m_run.task_id << " left its state: " << error.what() << '\n';
    }
}

bool RunSteps::topic_exists() {
    return m_ctx.db.query("SELECT 1 FROM topics WHERE id = ?", m_run.topic).step();
}

std::optional<std::string> RunSteps::start() {
    Json event{{"type", "agent_started"}, {"query", m_run.query}, {"task_id", m_run.task_id}};
    std::string name;
    {
        Transaction tx(m_ctx.db, TxMode::write);
        auto topic = m_ctx.db.query("SELECT name FROM topics WHERE id = ?", m_run.topic);
        if (!topic.step()) return std::nullopt;
        name = topic.text(0);
        clear_searches(m_ctx.db, m_run.topic);
        set_agent_log(m_ctx.db, m_run.topic, Json::array({log_line(event)}));
        tx.commit();
    }
    m_ctx.hub.run_started(m_run.topic, event);
    return name;
}

bool RunSteps::commit(Json event, const std::function<void()>& write) {
    if (m_ctx.stop.stop_requested()) return false;
    event["task_id"] = m_run.task_id;
    Transaction tx(m_ctx.db, TxMode::write);
    if (!topic_exists()) return false;
    append_agent_log(m_ctx.db, m_run.topic, log_line(event));
    if (write) write();
    tx.commit();
    // A stream opened from now on must not be told that this run is still going.
    if (event["type"] == "agent_done") m_ctx.hub.run_finished(m_run.topic);
    m_ctx.hub.publish(m_run.topic, event);
    return true;
}

bool RunSteps::notice(const Json& event) {
    if (m_ctx.stop.stop_requested()) return false;
    {
        Transaction tx(m_ctx.db, TxMode::read);
        if (!topic_exists()) return false;
    }
    m_ctx.hub.publish(m_run.topic, event);
    return true;
}

bool RunSteps::finish(const std::function<void()>& write) {
    m_finished = commit({{"type", "agent_done"}}, [&] {
        if (write) write();
        clear_searches(m_ctx.db, m_run.topic);
        set_agent_log(m_ctx.db, m_run.topic, std::nullopt);
        set_last_scan(m_ctx.db, m_run.topic, now_seconds());
    });
    return m_finished;
}

}  // namespace quorvane::local_service
