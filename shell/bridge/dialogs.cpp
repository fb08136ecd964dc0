#include "dialogs.hpp"

namespace quorvane::shell {

void show_native_dialog(GtkApplication* app, NativeDialog dialog,
                        std::function<void(bool accepted)> on_closed) {
    // No owner window: the dialog is application-modal, like the platform's alert panels.
    GtkWidget* widget = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO,
                                               GTK_BUTTONS_NONE, "%s", dialog.message.c_str());
    gtk_window_set_title(GTK_WINDOW(widget), dialog.title.c_str());
    gtk_window_set_application(GTK_WINDOW(widget), app);
    if (dialog.with_cancel)
        gtk_dialog_add_button(GTK_DIALOG(widget), "Cancel", GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(widget), "OK", GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(widget), GTK_RESPONSE_OK);
    g_signal_connect_data(
        widget, "response", G_CALLBACK(+[](GtkDialog* self, int response, gpointer data) {
            auto* callback = static_cast<std::function<void(bool)>*>(data);
            const bool accepted = response == GTK_RESPONSE_OK;
            auto run = std::move(*callback);
            gtk_window_destroy(GTK_WINDOW(self));
            if (run) run(accepted);
        }),
        new std::function<void(bool)>(std::move(on_closed)),
        [](gpointer data, GClosure*) { delete static_cast<std::function<void(bool)>*>(data); },
        static_cast<GConnectFlags>(0));
    gtk_window_present(GTK_WINDOW(widget));
}

void add_dialog_operations(Bridge& bridge, GtkApplication* app, std::string product_name) {
    const auto message_of = [](const nlohmann::json& args) -> std::optional<std::string> {
        const auto& message = args.value("message", nlohmann::json());
        if (!message.is_string()) return std::nullopt;
        return message.get<std::string>();
    };
    bridge.add_operation("showMessageDialog", [=](const nlohmann::json& args, const BridgeCaller&,
                                                  BridgeReply reply) {
        auto message = message_of(args);
        if (!message) {
            reply(tl::unexpected(std::string("showMessageDialog needs a `message` text")));
            return;
        }
        show_native_dialog(app, {product_name, std::move(*message), false},
                           [reply = std::move(reply)](bool) { reply(nullptr); });
    });
    bridge.add_operation("showConfirmDialog", [=](const nlohmann::json& args, const BridgeCaller&,
                                                  BridgeReply reply) {
        auto message = message_of(args);
        if (!message) {
            reply(tl::unexpected(std::string("showConfirmDialog needs a `message` text")));
            return;
        }
        show_native_dialog(app, {product_name, std::move(*message), true},
                           [reply = std::move(reply)](bool accepted) { reply(accepted); });
    });
}

}  // namespace quorvane::shell
