/*
 * Builds the operation that puts a page's text on the clipboard of the asking view's display. It
 * answers null synchronously once the text is set.
 */
#include "clipboard.hpp"

#include <gtk/gtk.h>

namespace quorvane::shell {

BridgeOperation write_clipboard_operation() {
    return [](const nlohmann::json& args, const BridgeCaller& caller, BridgeReply reply) {
        // A non-string `text` throws here; the dispatcher catches that and answers with a failure.
        const auto text = args.at("text").get<std::string>();
        // With its length given, the check also refuses a NUL inside, which would cut the text.
        if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
            reply(tl::unexpected(std::string("writeClipboardText: `text` is not valid UTF-8")));
            return;
        }
        // Without a view, the default display's clipboard is used. With neither available, the
        // page gets a refusal rather than a silent no-op.
        GdkClipboard* clipboard = nullptr;
        if (caller.view != nullptr) {
            clipboard = gtk_widget_get_clipboard(GTK_WIDGET(caller.view));
        } else if (GdkDisplay* display = gdk_display_get_default(); display != nullptr) {
            clipboard = gdk_display_get_clipboard(display);
        }
        if (clipboard == nullptr) {
            reply(tl::unexpected(std::string("writeClipboardText: no clipboard is available")));
            return;
        }
        gdk_clipboard_set_text(clipboard, text.c_str());
        reply(nlohmann::json());
    };
}

}  // namespace quorvane::shell
