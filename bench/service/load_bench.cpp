// Load generator for the local service: clients issuing plain API requests, first with no update
// stream open and then with many open, reporting the latency of each request and how many were
// answered. The service runs in a process of its own (bench/service/run starts it).
//
// usage: load_bench PORT [STREAMS=500] [CLIENTS=50] [REQUESTS_PER_CLIENT=40]
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "sign_in.hpp"

namespace {

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto k_request_timeout = 10s;

int port = 0;

httplib::Headers bearer(const std::string& token) { return {{"Authorization", "Bearer " + token}}; }

void collect_topics(const Json& nodes, std::vector<long long>& ids) {
    for (const auto& node : nodes) {
        ids.push_back(node["id"]);
        if (node.contains("children")) collect_topics(node["children"], ids);
    }
}

std::vector<long long> topic_ids(const std::string& token) {
    httplib::Client client("127.0.0.1", port);
    const auto tree = client.Get("/api/tree", bearer(token));
    if (!tree || tree->status != 200) throw std::runtime_error("tree refused");
    std::vector<long long> ids;
    collect_topics(Json::parse(tree->body)["roots"], ids);
    if (ids.empty()) throw std::runtime_error("the demo tree is empty");
    return ids;
}

// One open update stream on a thread of its own, read and thrown away until stopped.
class Stream {
public:
    Stream(const std::string& path, const std::string& token) : m_client("127.0.0.1", port) {
        m_client.set_read_timeout(60s);
        m_thread = std::thread([this, path, token] {
            m_client.Get(
                path, bearer(token),
                [this](const httplib::Response& response) {
                    m_status = response.status;
                    return !m_stop;
                },
                [this](const char*, std::size_t) { return !m_stop.load(); });
            m_ended = true;
        });
    }
    ~Stream() {
        m_stop = true;
        m_client.stop();
        m_thread.join();
    }
    [[nodiscard]] int status() const { return m_status; }
    [[nodiscard]] bool ended() const { return m_ended; }

private:
    httplib::Client m_client;
    std::atomic<int> m_status = 0;
    std::atomic<bool> m_stop = false;
    std::atomic<bool> m_ended = false;
    std::thread m_thread;
};

struct Figures {
    std::vector<double> latencies_ms;  // answered requests only
    std::size_t sent = 0;
    std::size_t answered = 0;
    double seconds = 0;
};

// Every client has its own kept-alive connection and goes through the same mix of reads.
Figures run_clients(const std::string& token, const std::vector<long long>& topics, int clients,
                    int requests) {
    Figures figures;
    std::mutex mutex;
    std::barrier start(clients + 1);
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            client.set_read_timeout(k_request_timeout);
            client.set_connection_timeout(k_request_timeout);
            std::vector<double> mine;
            std::size_t answered = 0;
            start.arrive_and_wait();
            for (int r = 0; r < requests; ++r) {
                const auto topic = std::to_string(topics[(c * requests + r) % topics.size()]);
                const std::string paths[] = {"/api/users/me", "/api/tree", "/api/topics/" + topic,
                                             "/api/topics/" + topic + "/conversations"};
                const auto begun = Clock::now();
                const auto reply = client.Get(paths[r % 4], bearer(token));
                const std::chrono::duration<double, std::milli> took = Clock::now() - begun;
                if (reply && reply->status == 200) {
                    ++answered;
                    mine.push_back(took.count());
                }
            }
            std::scoped_lock lock(mutex);
            figures.sent += requests;
            figures.answered += answered;
            figures.latencies_ms.insert(figures.latencies_ms.end(), mine.begin(), mine.end());
        });
    }
    const auto begun = Clock::now();
    start.arrive_and_wait();
    for (auto& thread : threads) thread.join();
    figures.seconds = std::chrono::duration<double>(Clock::now() - begun).count();
    std::sort(figures.latencies_ms.begin(), figures.latencies_ms.end());
    return figures;
}

double percentile(const std::vector<double>& sorted, double p) {
    if (sorted.empty()) return 0;
    const auto index = static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[index];
}

void print(const char* label, const Figures& f) {
    std::printf("%-22s answered %zu/%zu in %.2f s, p50 %.2f ms, p99 %.2f ms, max %.2f ms\n", label,
                f.answered, f.sent, f.seconds, percentile(f.latencies_ms, 0.5),
                percentile(f.latencies_ms, 0.99),
                f.latencies_ms.empty() ? 0.0 : f.latencies_ms.back());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: load_bench PORT [STREAMS] [CLIENTS] [REQUESTS_PER_CLIENT]\n";
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each line as it comes, also into a pipe
    port = std::stoi(argv[1]);
    const int streams = argc > 2 ? std::stoi(argv[2]) : 500;
    const int clients = argc > 3 ? std::stoi(argv[3]) : 50;
    const int requests = argc > 4 ? std::stoi(argv[4]) : 40;

    const auto token = bench::sign_in(port);
    const auto topics = topic_ids(token);
    std::printf(
        "%d clients x %d requests (GET users/me, tree, Topic, conversation) on %zu "
        "Topics; %d streams\n",
        clients, requests, topics.size(), streams);

    run_clients(token, topics, clients, requests);  // warm-up: page cache, database, threads
    const auto quiet = run_clients(token, topics, clients, requests);
    print("no streams open:", quiet);

    std::vector<std::unique_ptr<Stream>> open;
    for (int s = 0; s < streams; ++s) {
        const auto topic = std::to_string(topics[s % topics.size()]);
        open.push_back(std::make_unique<Stream>("/api/topics/" + topic + "/updates", token));
    }
    const auto deadline = Clock::now() + 30s;
    const auto started = [&] {
        return std::ranges::count_if(open, [](const auto& s) { return s->status() != 0; });
    };
    while (started() < streams && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
    const auto accepted =
        std::ranges::count_if(open, [](const auto& s) { return s->status() == 200; });
    std::printf("streams answered 200: %td/%d\n", accepted, streams);

    const auto loaded = run_clients(token, topics, clients, requests);
    char label[64];
    std::snprintf(label, sizeof label, "%d streams open:", streams);
    print(label, loaded);
    const auto still_open = std::ranges::count_if(open, [](const auto& s) { return !s->ended(); });
    std::printf("streams still open after the clients: %td/%d\n", still_open, streams);
    std::printf("ratio with streams / without: p50 %.2fx, p99 %.2fx\n",
                percentile(loaded.latencies_ms, 0.5) / percentile(quiet.latencies_ms, 0.5),
                percentile(loaded.latencies_ms, 0.99) / percentile(quiet.latencies_ms, 0.99));
    open.clear();

    const bool complete = quiet.answered == quiet.sent && loaded.answered == loaded.sent &&
                          accepted == streams && still_open == streams;
    return complete ? 0 : 1;
}
