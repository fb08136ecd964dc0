/*
 * Talks to an OpenAI-style chat-completions endpoint that streams its replies as server-sent
 * events. chat first waits for a free slot, with the number of slots bounded by the configured
 * parallel count. It then builds the request body and calls send once per attempt, retrying 429
 * and 5xx answers after a pause. After a 400 it drops response_format, a choice that is remembered
 * across calls. send runs one curl transfer. Its callbacks feed an SseParser whose events go to
 * Transfer::event, which collects the text, the token count and whether the reply finished.
 * chat_json wraps chat with a schema instruction, parses and checks the reply, and allows one
 * correcting round.
 */
#include "model/model_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <mutex>

#include "model/json_check.hpp"
#include "model/sse.hpp"

namespace quorvane::local_service::model {
namespace {

using Clock = std::chrono::steady_clock;

// Reply text longer than 1 MiB aborts the transfer. Error bodies are kept only up to 2048 bytes.
constexpr std::size_t k_longest_reply = 1024 * 1024;
constexpr std::size_t k_longest_error_body = 2048;

// One deleter type with two overloads serves both the easy handle and the header list.
struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// curl_global_init must not run concurrently with other curl calls. call_once runs it a single
// time, however many clients are built.
void init_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Trace: "```json\n{\"a\":1}\n```" gives "{\"a\":1}\n", the text between the first line break and
// the last fence. Text without a line break after the opening fence, or without a closing fence
// after it, is returned unchanged.
std::string strip_code_fence(std::string text) {
    // Models asked for JSON without structured output often wrap it in a Markdown code block.
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos || text.compare(first, 3, "```") != 0) return text;
    const auto body = text.find('\n', first);
    const auto last = text.rfind("```");
    if (body == std::string::npos || last <= body) return text;
    return text.substr(body + 1, last - body - 1);
}

// 15000 ms is shown as "15 s" and 1500 ms as "1500 ms".
std::string shown_duration(std::chrono::milliseconds duration) {
    return duration.count() % 1000 == 0 ? std::to_string(duration.count() / 1000) + " s"
                                        : std::to_string(duration.count()) + " ms";
}

std::string schema_instruction(const Json& schema) {
    return "Answer with one JSON object and nothing else. It must match this JSON Schema:\n" +
           schema.dump();
}

}  // namespace

struct ModelClient::Attempt {
    long status = 0;
    std::string text;
    long tokens = -1;  // the server's count, when it sent one
    std::optional<std::chrono::milliseconds> retry_after;
    std::string error;  // set when the attempt failed
    bool timed_out = false;
};

namespace {

// Holds the state of a single transfer, shared by the body, header and progress callbacks through
// their user pointer. It lives on send's stack for the length of curl_easy_perform.
struct Transfer {
    CURL* curl = nullptr;
    const OnText* on_text = nullptr;
    std::stop_token stop;
    std::string error_body;
    std::string text;
    std::string failure;
    long tokens = -1;
    bool finished = false;
    std::optional<std::chrono::milliseconds> retry_after;
    std::unique_ptr<SseParser> parser;

    // Asks curl for the status each time. Before any status line has arrived, the value is 0.
    long status() const {
        long code = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
        return code;
    }

    // "[DONE]" or any string finish_reason marks the reply as complete. An event that is not a
    // JSON object, or that carries "error", sets failure, and on_body then aborts the transfer.
    // Every non-empty content piece is appended to text and, when a callback is set, passed on at
    // once.
    void event(std::string_view data) {
        if (data == "[DONE]") {
            finished = true;
            return;
        }
        const auto chunk = Json::parse(data, nullptr, false);
        if (chunk.is_discarded() || !chunk.is_object()) {
            failure = "the model's stream carried an event that is not JSON";
            return;
        }
        if (chunk.contains("error")) {
            const auto& error = chunk["error"];
            failure = "the model answered with an error: " +
                      (error.is_object() ? error.value("message", error.dump()) : error.dump());
            return;
        }
        if (const auto usage = chunk.find("usage"); usage != chunk.end() && usage->is_object()) {
            // A later usage chunk overwrites an earlier count. A usage object without total_tokens
            // keeps the count already held.
            tokens = usage->value("total_tokens", tokens);
        }
        const auto choices = chunk.find("choices");
        if (choices == chunk.end() || !choices->is_array() || choices->empty()) return;
        const auto& choice = (*choices)[0];
        if (choice.contains("finish_reason") && choice["finish_reason"].is_string()) {
            finished = true;
        }
        const auto delta = choice.find("delta");
        if (delta == choice.end() || !delta->is_object()) return;
        const auto content = delta->find("content");
        if (content == delta->end() || !content->is_string()) return;
        const auto& piece = content->get_ref<const std::string&>();
        if (piece.empty()) return;
        text += piece;
        if (*on_text) (*on_text)(piece);
    }
};

// While the status is not 200, the body is read as an error text: it is collected up to the limit,
// the rest is dropped, and everything is reported as consumed so that the transfer ends normally.
// For a 200 answer, returning 0 instead of the byte count makes curl stop the transfer with a
// write error.
size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::string_view bytes(data, size * count);
    if (transfer.status() != 200) {
        // The min keeps the subtraction from wrapping once the error body is already full.
        const auto room =
            k_longest_error_body - std::min(k_longest_error_body, transfer.error_body.size());
        transfer.error_body.append(bytes.substr(0, room));
        return bytes.size();
    }
    transfer.parser->feed(bytes);
    // The check comes after the chunk has been fed, so the text may pass the limit by up to one
    // chunk before the transfer stops.
    if (transfer.text.size() > k_longest_reply) transfer.failure = "the model's reply is too long";
    return transfer.failure.empty() ? bytes.size() : 0;
}

// The header name is matched case-insensitively by lowering each received byte. The value is read
// either as delta-seconds or as an HTTP date. "Retry-After: 120\r\n" gives 120 s. A date that has
// already passed gives 0, and a value that is neither is ignored.
size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    std::string_view line(data, size * count);
    constexpr std::string_view name = "retry-after:";
    if (line.size() > name.size() &&
        std::equal(name.begin(), name.end(), line.begin(), [](char a, char b) {
            return a == std::tolower(static_cast<unsigned char>(b));
        })) {
        line.remove_prefix(name.size());
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        while (!line.empty() &&
               (line.back() == '\r' || line.back() == '\n' || line.back() == ' ')) {
            line.remove_suffix(1);
        }
        long seconds = 0;
        const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), seconds);
        if (error == std::errc() && end == line.data() + line.size() && seconds >= 0) {
            transfer.retry_after = std::chrono::seconds(seconds);
        } else if (const auto when = curl_getdate(std::string(line).c_str(), nullptr); when > 0) {
            const auto wait =
                std::chrono::system_clock::from_time_t(when) - std::chrono::system_clock::now();
            transfer.retry_after =
                std::max(std::chrono::milliseconds(0),
                         std::chrono::duration_cast<std::chrono::milliseconds>(wait));
        }
    }
    return size * count;
}

// A non-zero return makes curl abort the transfer with CURLE_ABORTED_BY_CALLBACK, which send
// reports as a cancellation.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(user)->stop.stop_requested() ? 1 : 0;
}

}  // namespace

ModelClient::ModelClient(ModelConfig config) : m_config(std::move(config)) {
    init_curl_once();
    m_endpoint = m_config.url;
    while (m_endpoint.ends_with('/')) m_endpoint.pop_back();
    m_endpoint += "/chat/completions";
}

ModelClient::Attempt ModelClient::send(const Json& body, long& tokens, const OnText& on_text,
                                       std::stop_token stop) {
    Attempt attempt;
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) {
        attempt.error = "cannot start a request to the model";
        return attempt;
    }
    Transfer transfer;
    transfer.curl = curl.get();
    transfer.on_text = &on_text;
    transfer.stop = stop;
    // Once failure is set, later events are ignored, so the first problem is the one reported.
    transfer.parser = std::make_unique<SseParser>([&](std::string_view data) {
        if (transfer.failure.empty()) transfer.event(data);
    });

    curl_slist* list = curl_slist_append(nullptr, "Content-Type: application/json");
    list = curl_slist_append(list, "Accept: text/event-stream");
    if (!m_config.key.empty()) {
        list = curl_slist_append(list, ("Authorization: Bearer " + m_config.key.reveal()).c_str());
    }
    std::unique_ptr<curl_slist, CurlDeleter> headers(list);
    // curl reads POSTFIELDS from this buffer without copying it, so payload has to outlive
    // curl_easy_perform.
    const auto payload = body.dump();

    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, m_endpoint.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, payload.c_str());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(payload.size()));
    // The key goes to the configured address and nowhere else: no redirect is followed and no
    // proxy from the environment sees the request.
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    // An empty proxy string turns off every proxy, including those named in the environment.
    curl_easy_setopt(handle, CURLOPT_PROXY, "");
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(m_config.timeout.count()));
    // Stops curl from using signals for its timeouts, which they would otherwise need in a program
    // with several threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
    // The transfer-info callback, and with it cancellation, runs only while progress reporting is
    // on.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);

    const auto code = curl_easy_perform(handle);
    transfer.parser->feed("\n\n");  // a last event without its blank line still counts
    attempt.status = transfer.status();
    attempt.retry_after = transfer.retry_after;
    attempt.text = std::move(transfer.text);
    tokens = transfer.tokens;
    // A failure from the stream is checked first: curl reports its abort only as a write error, so
    // the stream's own reason is the more precise message.
    if (!transfer.failure.empty()) {
        attempt.error = transfer.failure;
    } else if (code == CURLE_OPERATION_TIMEDOUT) {
        attempt.timed_out = true;
        attempt.error = "the model did not finish within " + shown_duration(m_config.timeout);
    } else if (code == CURLE_ABORTED_BY_CALLBACK) {
        attempt.error = "the request to the model was cancelled";
    } else if (code != CURLE_OK) {
        attempt.error = std::string("cannot reach the model: ") + curl_easy_strerror(code);
    } else if (attempt.status != 200) {
        attempt.error = "the model's server answered " + std::to_string(attempt.status);
        if (!transfer.error_body.empty()) {
            const auto error = Json::parse(transfer.error_body, nullptr, false);
            if (error.is_object() && error.contains("error") && error["error"].is_object()) {
                attempt.error += ": " + error["error"].value("message", std::string());
            }
        }
    } else if (!transfer.finished) {
        attempt.error = "the model's stream ended before its reply was complete";
    }
    return attempt;
}

// A local mutex and condition variable with a predicate that never holds give an interruptible
// sleep. The sleep lasts for duration, and a stop request through stop ends it early.
bool ModelClient::wait(std::chrono::milliseconds duration, std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any never;
    std::unique_lock lock(mutex);
    return !never.wait_for(lock, stop, duration, [] { return false; });
}

Result<ChatReply> ModelClient::chat(const ChatRequest& request, TokenBudget& budget,
                                    const OnText& on_text, std::stop_token stop) {
    // A spent budget is refused before any slot is taken.
    const auto left = budget.left();
    if (left <= 0) {
        return fail(429, "the run's budget of " + std::to_string(m_config.max_tokens_per_run) +
                             " model tokens is spent");
    }
    const auto started = Clock::now();
    {
        std::unique_lock lock(m_slots_mutex);
        // The wait gives false only when stop is requested before a slot frees up. That case is
        // reported as cancelled, and no slot is taken.
        if (!m_slots_changed.wait(lock, stop, [&] { return m_busy < m_config.parallel; })) {
            return fail(503, "the request to the model was cancelled");
        }
        ++m_busy;
    }
    // A unique_ptr with a custom deleter acts as a scope guard. Every return below gives the slot
    // back and wakes one waiting caller.
    const std::unique_ptr<ModelClient, void (*)(ModelClient*)> slot(this, [](ModelClient* self) {
        {
            const std::lock_guard lock(self->m_slots_mutex);
            --self->m_busy;
        }
        self->m_slots_changed.notify_one();
    });

    // max_tokens is capped by what is left of the budget: a request for 4000 tokens with 1500 left
    // asks for 1500. include_usage asks the server for the usage chunk that event reads.
    Json body = {{"model", m_config.name},
                 {"messages", Json::array()},
                 {"stream", true},
                 {"stream_options", {{"include_usage", true}}},
                 {"max_tokens", std::min(request.max_tokens, left)}};
    std::size_t prompt_size = 0;
    for (const auto& message : request.messages) {
        body["messages"].push_back({{"role", message.role}, {"content", message.content}});
        prompt_size += message.content.size();
    }
    // Once a server has refused the structured format, every later call on this client leaves
    // response_format out.
    if (request.schema && !m_schema_format_refused) {
        body["response_format"] = {
            {"type", "json_schema"},
            {"json_schema",
             {{"name", request.schema_name}, {"strict", true}, {"schema", *request.schema}}}};
    }

    ChatReply reply;
    for (int retry = 0;;) {
        long tokens = -1;
        auto attempt = send(body, tokens, on_text, stop);
        ++reply.attempts;
        if (attempt.error.empty()) {
            // Servers that do not count tokens are charged about four characters a token.
            reply.tokens =
                tokens >= 0 ? tokens : static_cast<long>((prompt_size + attempt.text.size()) / 4);
            budget.spend(reply.tokens);
            reply.text = std::move(attempt.text);
            reply.elapsed =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
            return reply;
        }
        // A 400 caused by the structured format is tried again at once without it, and this retry
        // is not counted against the retry limit. A 400 without response_format ends as 502 below.
        if (attempt.status == 400 && body.contains("response_format")) {
            m_schema_format_refused = true;
            body.erase("response_format");
            continue;
        }
        // Attempts that failed in transport have status 0, so a timeout or an unreachable server
        // is not retried.
        const bool retryable = attempt.status == 429 || attempt.status >= 500;
        if (!retryable || retry >= m_config.retries || stop.stop_requested()) {
            return fail(502, attempt.error);
        }
        // The pause doubles with each retry: with a first_backoff of 1 s it is 1, 2, then 4 s. A
        // Retry-After value replaces it, and either one is capped by longest_wait.
        const auto backoff = m_config.first_backoff * (1 << retry);
        const auto pause = std::min(attempt.retry_after.value_or(backoff), m_config.longest_wait);
        ++retry;
        if (!wait(pause, stop)) return fail(503, "the request to the model was cancelled");
    }
}

Result<JsonReply> ModelClient::chat_json(std::vector<Message> messages, const Json& schema,
                                         const std::string& schema_name, long max_tokens,
                                         TokenBudget& budget, const OnText& on_text,
                                         std::stop_token stop, const Check& check) {
    // The system instruction goes in front of the caller's messages, so the model meets the schema
    // first.
    messages.insert(messages.begin(), Message{"system", schema_instruction(schema)});
    JsonReply result;
    for (int round = 0; round < 2; ++round) {
        // The request carries the schema, but chat may still leave response_format out. The reply
        // is therefore always parsed and checked here.
        const ChatRequest request{messages, &schema, schema_name, max_tokens};
        auto reply = chat(request, budget, on_text, stop);
        if (!reply) return tl::unexpected(reply.error());
        result.chat.tokens += reply->tokens;
        result.chat.elapsed += reply->elapsed;
        result.chat.attempts += reply->attempts;
        // Parsing does not throw: text that is not JSON comes back as a discarded value.
        auto value = Json::parse(strip_code_fence(reply->text), nullptr, false);
        std::string problem;
        if (value.is_discarded()) {
            problem = "it is not valid JSON";
        } else if (auto error = check_json(value, schema)) {
            problem = "it does not match the schema at " + *error;
        } else if (auto wrong = check ? check(value) : std::nullopt) {
            problem = *wrong;
        } else {
            result.value = std::move(value);
            return result;
        }
        if (round == 1) return fail(502, "the model's reply cannot be used: " + problem);
        // The unusable reply and the reason it failed are added to the conversation, so the second
        // round sees its own mistake.
        messages.push_back({"assistant", reply->text});
        messages.push_back({"user", "That reply cannot be used: " + problem +
                                        ". Answer again with one JSON object that matches the "
                                        "schema, and nothing else."});
    }
    return fail(502, "the model's reply cannot be used");
}

}  // namespace quorvane::local_service::model
