// Native message and confirmation dialogs. They never block: the answer arrives in a callback
// on the main thread once the user has closed the dialog.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "operation.hpp"

namespace quorvane::shell {

struct NativeDialog {
    std::string title;
    std::string message;
    bool with_cancel = false;  // "OK" alone, or "OK" and "Cancel"
};

// A page's message as a dialog shows it: at most `k_dialog_text_limit` bytes, cut at a character
// boundary and ended with "…". Laying out a megabyte of text holds the main loop for seconds.
inline constexpr std::size_t k_dialog_text_limit = 64 * 1024;
std::string dialog_text(std::string message);

// Main thread only. `on_closed` gets true when "OK" was pressed.
void show_native_dialog(GtkApplication* app, NativeDialog dialog,
                        std::function<void(bool accepted)> on_closed);

// "showMessageDialog" (answers null once closed) and "showConfirmDialog" (answers whether "OK"
// was pressed): the page's `message` in a dialog titled with the product's name.
BridgeOperation message_dialog_operation(GtkApplication* app, std::string product_name);
BridgeOperation confirm_dialog_operation(GtkApplication* app, std::string product_name);

}  // namespace quorvane::shell
