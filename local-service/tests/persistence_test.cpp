// The real binary: its command line, its ready line, and that committed data outlives a
// restart and a kill.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <regex>

#include "conversation.hpp"
#include "local_service.hpp"
#include "sqlite.hpp"
#include "topic_detail.hpp"

namespace quorvane::local_service::testing {
namespace {

// The binary running as a child process, with its standard output and error read through a
// pipe.
class Process {
public:
    explicit Process(const std::vector<std::string>& args) {
        int fds[2];
        if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
        m_pid = fork();
        if (m_pid == 0) {
            dup2(fds[1], STDOUT_FILENO);
            dup2(fds[1], STDERR_FILENO);
            close(fds[0]);
            close(fds[1]);
            std::vector<char*> argv{const_cast<char*>(LOCAL_SERVICE_BINARY)};
            for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            execv(LOCAL_SERVICE_BINARY, argv.data());
            _exit(127);
        }
        close(fds[1]);
        m_output = fdopen(fds[0], "r");
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            wait_exit();
        }
        if (m_output) fclose(m_output);
    }

    std::string read_line() {
        char line[512];
        return fgets(line, sizeof line, m_output) ? std::string(line) : std::string();
    }

    // The port of the ready line "… listening on http://127.0.0.1:N".
    int wait_ready() {
        const auto line = read_line();
        std::smatch match;
        if (!std::regex_search(
                line, match,
                std::regex(
                    R"(^quorvane-local-service listening on http://127\.0\.0\.1:(\d+)\n$)"))) {
            ADD_FAILURE() << "unexpected first line: " << line;
            return 0;
        }
        return std::stoi(match[1]);
    }

    int stop(int signal) {
        kill(m_pid, signal);
        return wait_exit();
    }

    int wait_exit() {
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        if (WIFEXITED(status)) return WEXITSTATUS(status);
        return 128 + WTERMSIG(status);
    }

private:
    pid_t m_pid = -1;
    FILE* m_output = nullptr;
};

class Binary : public ::testing::Test {
protected:
    std::vector<std::string> args() {
        return {"--port",        "0",   "--db", (dir.path() / "service.db").string(),
                "--agent-speed", "fast"};
    }

    TempDir dir;
};

TEST_F(Binary, CommittedDataSurvivesAKillAndAGracefulStop) {
    std::string token;
    {
        Process first(args());
        const auto port = first.wait_ready();
        ASSERT_GT(port, 0);
        LocalServiceClient client(port);
        token = client.sign_in();
        ASSERT_EQ(client.post("/api/topics", token, {{"name", "Kept"}, {"icon", "folder"}}).status,
                  201);
        EXPECT_EQ(first.stop(SIGKILL), 128 + SIGKILL);
    }
    {
        Process second(args());
        LocalServiceClient client(second.wait_ready());
        EXPECT_NE(client.tree_outline(token).find("Kept"), std::string::npos);
        ASSERT_EQ(
            client.post("/api/topics", token, {{"name", "Also kept"}, {"icon", "folder"}}).status,
            201);
        EXPECT_EQ(second.stop(SIGTERM), 0);
    }
    Process third(args());
    LocalServiceClient client(third.wait_ready());
    const auto outline = client.tree_outline(token);
    EXPECT_NE(outline.find("Kept"), std::string::npos);
    EXPECT_NE(outline.find("Also kept"), std::string::npos);
    EXPECT_EQ(third.stop(SIGINT), 0);
}

// Two services on one port would split requests between two databases and sign users out at
// random; the second must refuse to start.
TEST_F(Binary, ASecondServiceOnABusyPortExitsWithAClearMessage) {
    Process first(args());
    const auto port = first.wait_ready();
    ASSERT_GT(port, 0);
    TempDir other;
    Process second(
        {"--port", std::to_string(port), "--db", (other.path() / "service.db").string()});
    const auto line = second.read_line();
    // A second listener would print its ready line instead and run until killed.
    ASSERT_EQ(line, "quorvane-local-service: port " + std::to_string(port) +
                        " on 127.0.0.1 is already in use (is another quorvane-local-service "
                        "running?)\n");
    EXPECT_EQ(second.wait_exit(), 3);
    // The first one still answers.
    EXPECT_EQ(LocalServiceClient(port).get("/api/auth/me").status, 401);
}

TEST_F(Binary, BadOptionsEndWithAClearErrorAndNonZeroStatus) {
    const std::vector<std::vector<std::string>> cases = {
        {"--port", "70000"},
        {"--port", "abc"},
        {"--port"},
        {"--agent-speed", "slow"},
        {"--web", (dir.path() / "missing").string()},
        {"--verbose"},
    };
    for (const auto& bad : cases) {
        SCOPED_TRACE(bad.front());
        Process process(bad);
        const auto line = process.read_line();
        EXPECT_TRUE(line.starts_with("quorvane-local-service: ")) << line;
        EXPECT_NE(process.wait_exit(), 0);
    }
}

// The first layout refused any name a user had given before, folders included. Databases made
// with it are put back into that shape here, then opened by the service.
TEST(Schema, ADatabaseOfTheFirstLayoutKeepsItsRowsAndLetsFoldersShareNames) {
    TempDir dir;
    const auto file = dir.path() / "service.db";
    LocalService service([&](ServiceConfig& config) { config.database = file; });
    const auto token = service.sign_in();
    const auto before = service.tree_outline(token);
    {
        auto db = Database::open(file);
        db.exec("PRAGMA foreign_keys = OFF");
        Transaction tx(db, TxMode::write);
        db.exec(
            "CREATE TABLE topics_v1 (id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL REFERENCES "
            "users(id) ON DELETE CASCADE, parent_id INTEGER REFERENCES topics(id) ON DELETE "
            "CASCADE, position INTEGER NOT NULL, name TEXT NOT NULL, icon TEXT, expected_info "
            "TEXT, summary TEXT NOT NULL DEFAULT '', points TEXT NOT NULL DEFAULT '[]', agent_log "
            "TEXT, last_scan INTEGER, UNIQUE (user_id, name));"
            "INSERT INTO topics_v1 SELECT * FROM topics; DROP TABLE topics;"
            "ALTER TABLE topics_v1 RENAME TO topics;"
            // Later layouts' additions, which the first one did not have.
            "DROP TABLE articles; DROP TABLE articles_fts;"
            "ALTER TABLE feed_items DROP COLUMN added_at;"
            "ALTER TABLE calendar_events DROP COLUMN url; PRAGMA user_version = 1;");
        tx.commit();
    }
    service.restart();

    EXPECT_EQ(service.tree_outline(token), before);
    const auto tree = service.get("/api/tree", token).body;
    const auto stocks = tree["roots"][0]["children"][0];
    ASSERT_EQ(stocks["name"], "Stocks");
    EXPECT_FALSE(service.get("/api/topics/" + std::to_string(stocks["id"].get<TopicId>()), token)
                     .body["news"]
                     .empty());

    const auto markets = tree["roots"][0]["id"].get<TopicId>();
    EXPECT_EQ(service
                  .post("/api/topics", token,
                        {{"name", "Stocks"}, {"icon", "folder"}, {"parent_id", markets}})
                  .status,
              201);
    EXPECT_EQ(service.post("/api/topics", token, {{"name", "Macro"}}).status, 409);
    // Deleting a folder still takes its subtree along.
    EXPECT_EQ(service.request("DELETE", "/api/topics/" + std::to_string(markets), token).status,
              204);
    EXPECT_EQ(service.tree_outline(token), "Technology(AI chips Open-source LLMs) Climate policy");
}

// Every client renders what is stored here: a multi-megabyte summary or answer used to hold a
// page for minutes. What is too long is refused with its size, and what was stored stays.
TEST(StoredText, SummariesAndMessagesAreBoundedWithAClearError) {
    TempDir dir;
    const auto file = dir.path() / "service.db";
    LocalService service([&](ServiceConfig& config) { config.database = file; });
    const auto token = service.sign_in();
    const auto topic = service.post("/api/topics", token, {{"name", "Bounded"}}).body["id"];
    const auto id = topic.get<TopicId>();
    const std::string fits(k_max_stored_text, 'a');
    const std::string too_long(k_max_stored_text + 1, 'b');

    auto db = Database::open(file);
    ASSERT_TRUE(set_summary(db, id, fits, Json::array()));
    const auto refused = set_summary(db, id, too_long, Json::array());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().status, 413);
    EXPECT_EQ(refused.error().detail, "The summary is 524289 bytes long; at most 524288 are kept");
    const auto detail = service.get("/api/topics/" + std::to_string(id), token).body;
    EXPECT_EQ(detail["executiveSummary"]["text"], fits);

    ASSERT_TRUE(add_message(db, id, "assistant", fits, std::nullopt));
    const auto answer = add_message(db, id, "assistant", too_long, std::nullopt);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().detail, "The message is 524289 bytes long; at most 524288 are kept");
    // A question that long is refused the same way, before any agent run starts.
    const auto question =
        service.post("/api/topics/" + std::to_string(id) + "/chat", token, {{"message", too_long}});
    EXPECT_EQ(question.status, 413);
    EXPECT_EQ(question.body["detail"], "The message is 524289 bytes long; at most 524288 are kept");
    const auto messages =
        service.get("/api/topics/" + std::to_string(id) + "/conversations", token).body;
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_EQ(messages[0]["content"], fits);
}

}  // namespace
}  // namespace quorvane::local_service::testing
