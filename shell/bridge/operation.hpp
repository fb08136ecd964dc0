// What pages may ask of the shell, as one table: each command's name, who may call it, the
// arguments it takes and the operation that answers it. Deny by default: a command runs only
// when the table has it, the asking page is of the embedded origin, its window is the one the
// permission names, and its arguments are the ones declared.
#pragma once

#include <webkit/webkit.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <tl/expected.hpp>
#include <vector>

#include "arguments.hpp"

namespace quorvane::shell {

struct BridgeCaller {
    std::string window_label;
    std::string page_url;
    WebKitWebView* view;
};

using BridgeResult = tl::expected<nlohmann::json, std::string>;
using BridgeReply = std::function<void(BridgeResult)>;
// Receives the page's arguments, already checked against the command's declaration, and answers
// exactly once, on the main thread, with a JSON result or an error text.
using BridgeOperation =
    std::function<void(const nlohmann::json& args, const BridgeCaller& caller, BridgeReply reply)>;

// The label of the window whose pages may call a command.
struct Permission {
    std::string_view window;
};

struct BridgeCommand {
    std::string_view name;
    Permission permission;
    Arguments arguments;
    BridgeOperation operation;
};

using BridgeTable = std::vector<BridgeCommand>;

}  // namespace quorvane::shell
