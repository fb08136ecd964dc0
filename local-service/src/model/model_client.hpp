// The client of an OpenAI-compatible chat server: streamed completions over server-sent events,
// retries on 429 and 5xx with backoff, a bound on requests at once, a token budget per run, and
// replies in JSON checked against a schema.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "model/model_config.hpp"

namespace quorvane::local_service::model {

using Json = nlohmann::ordered_json;

struct Message {
    std::string role;  // "system", "user" or "assistant"
    std::string content;
};

// The tokens one run may still spend; shared by the run's requests.
class TokenBudget {
public:
    explicit TokenBudget(long tokens) : m_left(tokens) {}
    [[nodiscard]] long left() const { return m_left.load(); }
    void spend(long tokens) { m_left -= tokens; }

private:
    std::atomic<long> m_left;
};

struct ChatRequest {
    std::vector<Message> messages;
    const Json* schema = nullptr;  // asks for JSON of this shape
    std::string schema_name = "reply";
    long max_tokens = 1024;
};

struct ChatReply {
    std::string text;
    long tokens = 0;                      // as the server counted them, else estimated
    std::chrono::milliseconds elapsed{};  // time spent on the server, waits included
    int attempts = 0;
};

struct JsonReply {
    Json value;
    ChatReply chat;  // the figures of every request it took, summed
};

// Receives the reply's text as it streams in.
using OnText = std::function<void(std::string_view)>;

class ModelClient {
public:
    explicit ModelClient(ModelConfig config);

    [[nodiscard]] const ModelConfig& config() const { return m_config; }

    // One completion. Fails (never throws) on a refused budget, a timeout, a server that keeps
    // answering errors, a broken stream, or when `stop` is requested.
    Result<ChatReply> chat(const ChatRequest& request, TokenBudget& budget, const OnText& on_text,
                           std::stop_token stop = {});

    // What is wrong with a reply beyond its schema, or none.
    using Check = std::function<std::optional<std::string>(const Json&)>;

    // A reply that parses as JSON and matches `schema` (and `check`); a reply that does not is
    // asked for once more, with what was wrong with it.
    Result<JsonReply> chat_json(std::vector<Message> messages, const Json& schema,
                                const std::string& schema_name, long max_tokens,
                                TokenBudget& budget, const OnText& on_text,
                                std::stop_token stop = {}, const Check& check = {});

private:
    struct Attempt;
    Attempt send(const Json& body, long& tokens, const OnText& on_text, std::stop_token stop);
    bool wait(std::chrono::milliseconds duration, std::stop_token stop);

    ModelConfig m_config;
    std::string m_endpoint;
    // Servers without structured output refuse `response_format`; after the first refusal the
    // schema goes in the prompt alone.
    std::atomic<bool> m_schema_format_refused = false;
    std::mutex m_slots_mutex;
    std::condition_variable_any m_slots_changed;
    int m_busy = 0;
};

}  // namespace quorvane::local_service::model
