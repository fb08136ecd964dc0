// A page-callable operation: it receives the page's arguments and answers exactly once, on
// the main thread, with a JSON result or an error text.
#pragma once

#include <webkit/webkit.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <tl/expected.hpp>

namespace quorvane::shell {

struct BridgeCaller {
    std::string window_label;
    std::string page_url;
    WebKitWebView* view;
};

using BridgeResult = tl::expected<nlohmann::json, std::string>;
using BridgeReply = std::function<void(BridgeResult)>;
using BridgeOperation =
    std::function<void(const nlohmann::json& args, const BridgeCaller& caller, BridgeReply reply)>;

}  // namespace quorvane::shell
