// The model client's parts that need no server: the event-stream reader, the schema checker
// and the key's loading.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "local_service.hpp"
#include "model/json_check.hpp"
#include "model/model_config.hpp"
#include "model/sse.hpp"

namespace quorvane::local_service::testing {
namespace {

using model::check_json;
using model::load_model_key;

// The same stream is fed whole and in pieces of 1, 2 and 5 bytes, so lines and events cut at any
// byte, even between "\r" and "\n", must still come out once and whole, with nothing lost or
// repeated.
TEST(SseParser, HandsOutWholeEventsHoweverTheBytesAreCut) {
    const std::string stream =
        ": a comment\r\ndata: {\"a\":1}\r\n\r\nevent: x\ndata: line one\ndata: line two\n\n"
        "data:[DONE]\n\n";
    // The comment line gives no event, "\r\n" ends lines as "\n" does, the "event:" line adds
    // nothing to the data, two data lines are joined with "\n", and "data:" with no space after
    // the colon is read the same way.
    const std::vector<std::string> expected = {"{\"a\":1}", "line one\nline two", "[DONE]"};
    for (const std::size_t piece :
         {std::size_t{1}, std::size_t{2}, std::size_t{5}, stream.size()}) {
        SCOPED_TRACE(piece);
        std::vector<std::string> events;
        model::SseParser parser([&](std::string_view data) { events.emplace_back(data); });
        // substr stops at the end of the string, so when the piece size does not divide the
        // stream's length, the last piece is simply shorter.
        for (std::size_t at = 0; at < stream.size(); at += piece) {
            parser.feed(std::string_view(stream).substr(at, piece));
        }
        EXPECT_EQ(events, expected);
    }
}

TEST(JsonCheck, FindsTheFirstPlaceWhereAReplyBreaksItsSchema) {
    const auto schema = Json::parse(R"({
      "type": "object", "additionalProperties": false, "required": ["title", "events"],
      "properties": {
        "title": {"type": "string", "minLength": 1, "maxLength": 5},
        "tone": {"enum": ["calm", "alarmed"]},
        "events": {"type": "array", "maxItems": 2, "items": {
          "type": "object", "required": ["date"],
          "properties": {"date": {"type": "string"}, "day": {"type": ["integer", "null"]}}}}}})");
    // Each case pairs a reply with the start of the error it must cause; an empty string means the
    // reply must pass. The errors start with a path to the broken value ("/" for the whole reply,
    // "/events/0/date" for a field inside an array item), then a colon. maxLength counts
    // characters, so the five-character title passes. A day of 1.5 fails because it is neither an
    // integer nor null.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {R"({"title": "Tide", "events": [{"date": "2027-03-03", "day": 3}]})", ""},
        {R"({"title": "Flut", "events": [{"date": "x", "day": null}], "tone": "calm"})", ""},
        {R"({"title": "äöüßé", "events": []})", ""},  // five characters, ten bytes
        {R"([])", "/: must be of type \"object\""},
        {R"({"events": []})", "/: \"title\" is missing"},
        {R"({"title": "", "events": []})", "/title: is shorter than 1"},
        {R"({"title": "Tidal", "events": [], "extra": 1})", "/: \"extra\" is not expected"},
        {R"({"title": "T", "events": [], "tone": "bored"})", "/tone: must be one of"},
        {R"({"title": "T", "events": [{}, {}, {}]})", "/events: has more than 2 items"},
        {R"({"title": "T", "events": [{"date": 3}]})", "/events/0/date: must be of type"},
        {R"({"title": "T", "events": [{"date": "x", "day": 1.5}]})", "/events/0/day: must be of"},
    };
    for (const auto& [reply, error] : cases) {
        SCOPED_TRACE(reply);
        const auto found = check_json(Json::parse(reply), schema);
        // found holds the message of the first break; on an unexpected failure, the message is
        // printed with the test's report.
        if (*error == '\0') {
            EXPECT_FALSE(found) << *found;
        } else {
            ASSERT_TRUE(found);
            // Only the start is compared, so a message can go on, for example by listing the
            // allowed values after "must be one of".
            EXPECT_TRUE(found->starts_with(error)) << *found;
        }
    }
}

TEST(ModelKey, ComesFromAFileOnlyItsOwnerCanReadOrFromTheEnvironment) {
    TempDir dir;
    // The helper writes the file first and then sets its mode, so each case starts with exactly
    // the permission bits it names.
    const auto file = [&](const std::string& name, const std::string& content, mode_t mode) {
        const auto path = dir.path() / name;
        write_file(path, content);
        chmod(path.c_str(), mode);
        return path.string();
    };
    std::map<std::string, std::string> env;
    // The map stands in for the process environment, so the test neither reads nor changes the
    // real variables.
    const auto lookup = [&env](const char* name) -> const char* {
        const auto found = env.find(name);
        return found == env.end() ? nullptr : found->second.c_str();
    };

    // The trailing newline is dropped: "sk-file\n" is read as "sk-file".
    const auto own = load_model_key(file("own", "sk-file\n", 0600), lookup);
    ASSERT_TRUE(own) << own.error().detail;
    EXPECT_EQ(own->reveal(), "sk-file");
    // With no file named and no variable set, the result is a success holding an empty key, not an
    // error.
    EXPECT_TRUE(load_model_key("", lookup)->empty());
    env["QUORVANE_MODEL_KEY"] = "sk-env";
    EXPECT_EQ(load_model_key("", lookup)->reveal(), "sk-env");
    // Mode 0400 is accepted as well, because only read bits for the group or for others are
    // refused.
    EXPECT_EQ(load_model_key(file("own2", "sk-file", 0400), lookup)->reveal(), "sk-file");

    // Modes 0640 and 0604 give the group and others read access. A file holding only "\n" counts
    // as empty. Two lines are refused, and so is a path that does not exist or that names a
    // directory.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {file("group", "sk-x", 0640), "readable by its owner only"},
        {file("world", "sk-x", 0604), "readable by its owner only"},
        {file("empty", "\n", 0600), "is empty"},
        {file("lines", "sk-x\nsk-y\n", 0600), "one line"},
        {(dir.path() / "missing").string(), "cannot open"},
        {dir.path().string(), "not a file"},
    };
    for (const auto& [path, error] : refused) {
        SCOPED_TRACE(path);
        const auto key = load_model_key(path, lookup);
        ASSERT_FALSE(key);
        EXPECT_NE(key.error().detail.find(error), std::string::npos) << key.error().detail;
        // No error may echo the file's content, so the key text never reaches a message or a log.
        EXPECT_EQ(key.error().detail.find("sk-"), std::string::npos);
    }
}

}  // namespace
}  // namespace quorvane::local_service::testing
