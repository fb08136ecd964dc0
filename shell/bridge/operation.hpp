// What pages may ask of the shell, as one table: each command's name, who may call it and the
// operation that answers it. Deny by default: a command runs only when the table has it, the
// asking page is of the embedded origin, and its window is the one the permission names.
#pragma once

#include <webkit/webkit.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <tl/expected.hpp>
#include <vector>

namespace quorvane::shell {

struct BridgeCaller {
    std::string window_label;
    std::string page_url;
    WebKitWebView* view;
};

using BridgeResult = tl::expected<nlohmann::json, std::string>;
using BridgeReply = std::function<void(BridgeResult)>;
// Receives the page's arguments and answers exactly once, on the main thread, with a JSON
// result or an error text.
using BridgeOperation =
    std::function<void(const nlohmann::json& args, const BridgeCaller& caller, BridgeReply reply)>;

// A text argument as it is, or "" when the page sent something else.
inline std::string_view text_or_empty(const nlohmann::json& value) {
    return value.is_string() ? std::string_view(value.get_ref<const std::string&>()) : "";
}

// The label of the window whose pages may call a command.
struct Permission {
    std::string_view window;
};

struct BridgeCommand {
    std::string_view name;
    Permission permission;
    BridgeOperation operation;
};

using BridgeTable = std::vector<BridgeCommand>;

}  // namespace quorvane::shell
