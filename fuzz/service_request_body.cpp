// The local service reads every JSON body a client sends through these readers, before a
// handler touches the database. Each input goes to every reader.
#include <cstddef>
#include <cstdint>
#include <string>

#include "request_bodies.hpp"
#include "require.hpp"

using quorvane::fuzz::require;
namespace service = quorvane::local_service;

namespace {

// A refusal is a 422 whose detail can be sent back as it is.
template <typename T>
void check(const service::Result<T>& read) {
    if (read) return;
    require(read.error().status == 422, "a refused body is a 422");
    require(!read.error().detail.empty(), "a refusal says what is wrong");
}

bool blank(const std::string& text) {
    return text.find_first_not_of(" \t\r\n\f\v") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);

    const auto topic = service::read_topic_create(body);
    check(topic);
    if (topic) require(!blank(topic->name), "a Topic has a name");
    check(service::read_topic_move(body));
    check(service::read_reorder(body));
    const auto message = service::read_chat_message(body);
    check(message);
    if (message) require(!blank(*message), "a chat message has text");
    const auto exchange = service::read_code_exchange(body);
    check(exchange);
    if (exchange) require(!blank(exchange->code), "an exchange has a code");
    // The readers keep the texts as JSON gave them: valid UTF-8 that a strict dump accepts.
    if (topic)
        (void)service::Json{{"name", topic->name}, {"icon", topic->icon.value_or("")}}.dump();
    return 0;
}
