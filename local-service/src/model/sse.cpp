/*
 * Splits the stream into lines and the lines into events. feed keeps any unfinished line for the
 * next piece, and line gathers one event's data lines until a blank line hands them on.
 */
#include "model/sse.hpp"

namespace quorvane::local_service::model {

void SseParser::feed(std::string_view bytes) {
    m_pending.append(bytes);
    std::size_t start = 0;
    for (std::size_t end; (end = m_pending.find('\n', start)) != std::string::npos;
         start = end + 1) {
        std::string_view text(m_pending.data() + start, end - start);
        if (text.ends_with('\r')) text.remove_suffix(1);
        line(text);
    }
    m_pending.erase(0, start);
}

void SseParser::line(std::string_view text) {
    if (text.empty()) {
        if (m_has_data) m_on_event(m_data);
        m_data.clear();
        m_has_data = false;
        return;
    }
    if (!text.starts_with("data:")) return;  // comments, event names and ids carry nothing here
    text.remove_prefix(5);
    if (text.starts_with(' ')) text.remove_prefix(1);
    // Data lines join with a newline, so "data: a" followed by "data: b" gives a, a newline, then
    // b.
    if (m_has_data) m_data += '\n';
    m_data.append(text);
    m_has_data = true;
}

}  // namespace quorvane::local_service::model
