// Read-only facts about the application and the asking window, for pages that want them.
#pragma once

#include <nlohmann/json.hpp>

#include "operation.hpp"

namespace quorvane::shell {

// Answers every call with `value`: facts fixed for the run, such as the product's name.
BridgeOperation fixed_answer(nlohmann::json value);

// "GTK x.y.z, WebKitGTK x.y.z" of the libraries the program runs with.
void shell_version(const nlohmann::json& args, const BridgeCaller& caller, BridgeReply reply);

// The asking view's window: its title (null without one), whether it is maximized or has the
// focus; and the view's own size in logical pixels and its scale factor.
void window_title(const nlohmann::json& args, const BridgeCaller& caller, BridgeReply reply);
void window_inner_size(const nlohmann::json& args, const BridgeCaller& caller, BridgeReply reply);
void window_scale_factor(const nlohmann::json& args, const BridgeCaller& caller, BridgeReply reply);
void window_is_maximized(const nlohmann::json& args, const BridgeCaller& caller, BridgeReply reply);
void window_is_focused(const nlohmann::json& args, const BridgeCaller& caller, BridgeReply reply);

}  // namespace quorvane::shell
