// A stand-in for an OpenAI-compatible model server, on a free loopback port: it streams its
// answers as server-sent events, plays scripted failures, and records every request.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

namespace quorvane::local_service::testing {

struct ScriptedReply {
    enum class Kind { answer, status, stall, redirect };
    Kind kind = Kind::answer;
    std::string text;                   // answer: the content; redirect: the Location
    int status = 200;                   // status: the HTTP status
    std::string retry_after;            // status: the Retry-After header, when set
    std::chrono::milliseconds delay{};  // answer: a pause before the stream ends; stall: its length
    std::chrono::microseconds slice_pause{};  // answer: a pause before each chunk, a token rate

    static ScriptedReply answer(std::string text, std::chrono::milliseconds delay = {}) {
        return {Kind::answer, std::move(text), 200, {}, delay};
    }
    static ScriptedReply error(int status, std::string retry_after = {}) {
        return {Kind::status, {}, status, std::move(retry_after), {}};
    }
    // Sends the first words, then nothing for `length`.
    static ScriptedReply stall(std::chrono::milliseconds length) {
        return {Kind::stall, "{\"summ", 200, {}, length};
    }
    static ScriptedReply redirect(std::string location) {
        return {Kind::redirect, std::move(location), 307, {}, {}};
    }
};

struct RecordedRequest {
    std::string path;
    std::string authorization;
    nlohmann::ordered_json body;
    // When the request came in and when its response was all sent: the model's own time.
    std::chrono::steady_clock::time_point received;
    std::chrono::steady_clock::time_point finished;
};

class StandInModel {
public:
    StandInModel();
    StandInModel(const StandInModel&) = delete;
    StandInModel& operator=(const StandInModel&) = delete;
    ~StandInModel();

    // The API's base address, as `--model-url` takes it.
    [[nodiscard]] std::string url() const;

    // Replies to the next requests, in order; once they are used up, `respond` answers.
    void script(std::vector<ScriptedReply> replies);
    void respond(std::function<ScriptedReply(const nlohmann::ordered_json& body)> responder);
    // A server without structured output answers 400 to a request with `response_format`.
    void refuse_response_format() { m_refuse_format = true; }

    std::vector<RecordedRequest> requests();
    // The most requests that were in progress at one moment.
    int most_at_once();

private:
    ScriptedReply next(const nlohmann::ordered_json& body);
    // Sets the response; true when it is a stream, which ends after the handler returns.
    bool stream(const ScriptedReply& reply, httplib::Response& response, std::size_t request);
    void finish(std::size_t request);

    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
    std::mutex m_mutex;
    std::deque<ScriptedReply> m_script;
    std::function<ScriptedReply(const nlohmann::ordered_json&)> m_responder;
    std::vector<RecordedRequest> m_requests;
    bool m_refuse_format = false;
    int m_in_progress = 0;
    int m_most_at_once = 0;
    std::atomic<bool> m_stopping = false;
};

}  // namespace quorvane::local_service::testing
