// How the service reaches a language model: an OpenAI-compatible server, the model's name, the
// key, and the limits every run keeps to.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "error.hpp"

namespace quorvane::local_service::model {

// The key is a secret: it has no text form that could reach a log line by accident, and it is
// read only where the request's header is built.
class ModelKey {
public:
    ModelKey() = default;
    explicit ModelKey(std::string value) : m_value(std::move(value)) {}
    [[nodiscard]] bool empty() const { return m_value.empty(); }
    [[nodiscard]] const std::string& reveal() const { return m_value; }

private:
    std::string m_value;
};

struct ModelConfig {
    std::string url;   // the API's base, e.g. http://localhost:8080/v1
    std::string name;  // the model, as the server names it
    ModelKey key;      // empty for servers that want none
    long max_tokens_per_run = 20000;
    int parallel = 1;  // requests to the server at once, across all runs
    std::chrono::milliseconds timeout{std::chrono::seconds(120)};
    int retries = 3;  // further attempts after a 429 or 5xx
    std::chrono::milliseconds first_backoff{std::chrono::seconds(1)};
    std::chrono::milliseconds longest_wait{std::chrono::seconds(60)};

    [[nodiscard]] bool configured() const { return !url.empty(); }
};

// The key from `key_file`, which must be readable by its owner only, or else from the
// environment variable QUORVANE_MODEL_KEY; empty when neither is there.
Result<ModelKey> load_model_key(const std::string& key_file,
                                const std::function<const char*(const char*)>& env);

}  // namespace quorvane::local_service::model
