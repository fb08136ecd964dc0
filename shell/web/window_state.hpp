// The main window's size, remembered per user in a small file of the program's data folder, so
// that the window opens as the user left it. GTK 4 leaves the window's place to the window
// manager, so only the size and the maximised state are kept; a size larger than the screen the
// window opens on is cut to it, so the window never reaches off-screen.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <string>

namespace quorvane::shell {

struct WindowState {
    int width;
    int height;
    bool maximized;
};

// The state in `text`, or none when it is not a state this program wrote.
std::optional<WindowState> parse_window_state(const std::string& text);
std::string window_state_text(const WindowState& state);

// `state` made to fit on a screen of `screen_width` × `screen_height` pixels, never smaller than
// `minimum_width` × `minimum_height`.
WindowState fit_window_state(WindowState state, int screen_width, int screen_height,
                             int minimum_width, int minimum_height);

// Opens `window` at the size stored for this user, and keeps storing it as it changes.
void remember_window_state(GtkWindow* window);

}  // namespace quorvane::shell
