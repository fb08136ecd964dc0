// Opening URLs and files outside the program: links in the system browser, mail and phone
// handlers, and files shown in the desktop's file manager.
#pragma once

#include <nlohmann/json.hpp>

#include "operation.hpp"

namespace quorvane::shell {

// "openExternalUrl": `url` in the link scope, with the default handler or the application
// named by `with`.
void open_external_url(const nlohmann::json& args, const BridgeCaller& caller, BridgeReply reply);

// "revealInFileManager": the absolute `paths`, selected in their folders.
void reveal_in_file_manager(const nlohmann::json& args, const BridgeCaller& caller,
                            BridgeReply reply);

}  // namespace quorvane::shell
