// The system clipboard for pages: a page of the embedded origin may put text on it (a Topic's
// digest, say). Nothing is ever read from it: the clipboard may hold what other programs put
// there, and the web process is untrusted.
#pragma once

#include "operation.hpp"

namespace quorvane::shell {

// "writeClipboardText": `text`, a text; answers null once the clipboard holds it.
BridgeOperation write_clipboard_operation();

}  // namespace quorvane::shell
