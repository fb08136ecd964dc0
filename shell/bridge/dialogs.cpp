#include "dialogs.hpp"

#include "glib_helpers.hpp"

namespace quorvane::shell {

std::string dialog_text(std::string message) {
    if (message.size() <= k_dialog_text_limit) return message;
    static constexpr std::string_view k_ellipsis = "…";
    std::size_t end = k_dialog_text_limit - k_ellipsis.size();
    // Back to the start of a character: a continuation byte is 10xxxxxx.
    while (end > 0 && (static_cast<unsigned char>(message[end]) & 0xC0) == 0x80) --end;
    message.resize(end);
    message += k_ellipsis;
    return message;
}

void show_native_dialog(GtkApplication* app, NativeDialog dialog,
                        std::function<void(bool accepted)> on_closed) {
    // Attached to the program's window, so that the window manager keeps it above that window
    // and centred on it; with no window open it stands alone.
    GtkWindow* parent = gtk_application_get_active_window(app);
    GtkWidget* widget = gtk_message_dialog_new(
        parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        GTK_MESSAGE_INFO, GTK_BUTTONS_NONE, "%s", dialog.message.c_str());
    gtk_window_set_title(GTK_WINDOW(widget), dialog.title.c_str());
    gtk_window_set_application(GTK_WINDOW(widget), app);
    if (dialog.with_cancel)
        gtk_dialog_add_button(GTK_DIALOG(widget), "Cancel", GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(widget), "OK", GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(widget), GTK_RESPONSE_OK);
    glib::connect<void(GtkDialog*, int)>(
        widget, "response",
        [on_closed = std::move(on_closed)](GtkDialog* self, int response) mutable {
            const bool accepted = response == GTK_RESPONSE_OK;
            // Destroying the dialog frees this handler, and the callable with it.
            auto run = std::move(on_closed);
            gtk_window_destroy(GTK_WINDOW(self));
            if (run) run(accepted);
        });
    gtk_window_present(GTK_WINDOW(widget));
}

namespace {

BridgeOperation dialog_operation(GtkApplication* app, std::string product_name, bool confirm) {
    return [=](const nlohmann::json& args, const BridgeCaller&, BridgeReply reply) {
        show_native_dialog(
            app, {product_name, dialog_text(args.at("message").get<std::string>()), confirm},
            [confirm, reply = std::move(reply)](bool accepted) {
                reply(confirm ? nlohmann::json(accepted) : nlohmann::json());
            });
    };
}

}  // namespace

BridgeOperation message_dialog_operation(GtkApplication* app, std::string product_name) {
    return dialog_operation(app, std::move(product_name), false);
}

BridgeOperation confirm_dialog_operation(GtkApplication* app, std::string product_name) {
    return dialog_operation(app, std::move(product_name), true);
}

}  // namespace quorvane::shell
