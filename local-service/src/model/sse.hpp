// Server-sent events as an OpenAI-compatible server streams them: each event's `data:` lines,
// joined, handed out once the blank line that ends the event arrives.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace quorvane::local_service::model {

class SseParser {
public:
    explicit SseParser(std::function<void(std::string_view data)> on_event)
        : m_on_event(std::move(on_event)) {}

    // Takes the next bytes of the stream, in pieces of any size.
    void feed(std::string_view bytes);

private:
    void line(std::string_view text);

    std::function<void(std::string_view)> m_on_event;
    std::string m_pending;  // an unfinished line
    std::string m_data;     // the current event's data lines
    bool m_has_data = false;
};

}  // namespace quorvane::local_service::model
