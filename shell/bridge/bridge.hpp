// The only door between page content and the native side. The web process is untrusted: every
// request is checked for the command's existence, the asking page's origin and window, and the
// command's permission before anything runs.
#pragma once

#include <webkit/webkit.h>

#include <map>
#include <string>
#include <string_view>

#include "event_bus.hpp"
#include "operation.hpp"

namespace quorvane::shell {

inline constexpr const char* k_bridge_channel = "quorvane";
// The script world that alone holds the channel: page scripts and frames cannot enter it.
inline constexpr const char* k_bridge_world = "quorvane-bridge";

class Bridge {
public:
    // `events` outlives the bridge; a view's subscriptions end when it loads a new document.
    Bridge(BridgeTable commands, EventBus& events);

    // The token that only the bootstrap in the top frame knows; a message without it is not
    // from one of our pages.
    const std::string& token() const { return m_token; }

    // Listens to the pages of `view`, whose window carries `window_label`. The view must have
    // a content manager of its own, so that a message tells which view sent it.
    void attach(WebKitWebView* view, const std::string& window_label);

    // The checks and the dispatch, apart from WebKit's transport. `reply` runs exactly once,
    // also when the operation throws or lets go of its reply without answering.
    void dispatch(std::string_view message, const BridgeCaller& caller, BridgeReply reply);

private:
    std::map<std::string, BridgeCommand, std::less<>> m_commands;
    EventBus& m_events;
    std::string m_token;
};

}  // namespace quorvane::shell
