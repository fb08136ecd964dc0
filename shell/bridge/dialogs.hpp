// Native message and confirmation dialogs. They never block: the answer arrives in a callback
// on the main thread once the user has closed the dialog.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "bridge.hpp"

namespace quorvane::shell {

struct NativeDialog {
    std::string title;
    std::string message;
    bool with_cancel = false;  // "OK" alone, or "OK" and "Cancel"
};

// Main thread only. `on_closed` gets true when "OK" was pressed.
void show_native_dialog(GtkApplication* app, NativeDialog dialog,
                        std::function<void(bool accepted)> on_closed);

void add_dialog_operations(Bridge& bridge, GtkApplication* app, std::string product_name);

}  // namespace quorvane::shell
