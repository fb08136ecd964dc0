/*
 * Restores the main window's size and maximised state from a JSON file in the user's data folder,
 * fitted between minimum sizes and the largest screen, and then writes that state back as it
 * changes. remember_window_state applies the stored state before it connects the notify and close
 * handlers. A change starts one delayed save, whose source id is kept on the window under
 * k_save_source, so that later changes do not start another one. Closing the window cancels a
 * pending save and saves at once.
 */
#include "window_state.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "identity.hpp"

namespace quorvane::shell {
namespace {

constexpr const char* k_state_file = "window-state.json";
// Writes wait until a resize has rested this long, so that a drag writes once.
constexpr guint k_save_delay_ms = 400;
constexpr const char* k_save_source = "quorvane-window-state-save";

std::string state_path() {
    g_autofree char* path = g_build_filename(g_get_user_data_dir(), std::string(k_app_id).c_str(),
                                             k_state_file, nullptr);
    return path;
}

WindowState current_state(GtkWindow* window) {
    int width = 0;
    int height = 0;
    // The default size is read because its notify signals are the ones that start a save.
    gtk_window_get_default_size(window, &width, &height);
    return {width, height, static_cast<bool>(gtk_window_is_maximized(window))};
}

void save(GtkWindow* window) {
    const std::string path = state_path();
    g_autofree char* folder = g_path_get_dirname(path.c_str());
    // If the folder cannot be made, the write below fails too, and that failure is ignored like
    // any other.
    g_mkdir_with_parents(folder, 0700);
    const std::string text = window_state_text(current_state(window));
    // A state that cannot be written only means the next start opens at the usual size.
    g_file_set_contents(path.c_str(), text.c_str(), static_cast<gssize>(text.size()), nullptr);
}

gboolean save_now(gpointer data) {
    auto* window = GTK_WINDOW(data);
    // The id is cleared before saving, so the next change starts a fresh timer; returning
    // G_SOURCE_REMOVE ends the source, which drops the reference the timer took.
    g_object_set_data(G_OBJECT(window), k_save_source, nullptr);
    save(window);
    return G_SOURCE_REMOVE;
}

void schedule_save(GtkWindow* window, GParamSpec*, gpointer) {
    // A pending save reads the state only when it fires, so it already covers this change: fifty
    // notifications during a drag still give one write.
    if (g_object_get_data(G_OBJECT(window), k_save_source) != nullptr) return;
    const guint source = g_timeout_add_full(G_PRIORITY_DEFAULT, k_save_delay_ms, save_now,
                                            g_object_ref(window), g_object_unref);
    g_object_set_data(G_OBJECT(window), k_save_source, GUINT_TO_POINTER(source));
}

gboolean save_on_close(GtkWindow* window, gpointer) {
    // Removing the source runs its g_object_unref; the save then happens here instead. Returning
    // FALSE lets the close go on.
    if (auto source = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(window), k_save_source))) {
        g_source_remove(source);
        g_object_set_data(G_OBJECT(window), k_save_source, nullptr);
    }
    save(window);
    return FALSE;
}

// The size of the largest screen: the window has not been placed on one yet.
std::optional<std::pair<int, int>> largest_screen() {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) return std::nullopt;
    GListModel* monitors = gdk_display_get_monitors(display);
    std::optional<std::pair<int, int>> largest;
    for (guint i = 0; i < g_list_model_get_n_items(monitors); ++i) {
        g_autoptr(GdkMonitor) monitor = GDK_MONITOR(g_list_model_get_item(monitors, i));
        GdkRectangle area;
        gdk_monitor_get_geometry(monitor, &area);
        // The larger area wins and a tie keeps the earlier monitor: for 1920×1080 then 2560×1440,
        // the second is chosen.
        if (!largest || area.width * area.height > largest->first * largest->second) {
            largest = std::pair{area.width, area.height};
        }
    }
    return largest;
}

}  // namespace

std::optional<WindowState> parse_window_state(const std::string& text) {
    // Parsing without exceptions turns malformed text into a discarded value, which fails the
    // object test below.
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object()) return std::nullopt;
    const auto width = json.find("width");
    const auto height = json.find("height");
    if (width == json.end() || height == json.end() || !width->is_number_integer() ||
        !height->is_number_integer()) {
        return std::nullopt;
    }
    const auto maximized = json.find("maximized");
    return WindowState{
        width->get<int>(), height->get<int>(),
        maximized != json.end() && maximized->is_boolean() && maximized->get<bool>()};
}

std::string window_state_text(const WindowState& state) {
    return nlohmann::json{
        {"width", state.width}, {"height", state.height}, {"maximized", state.maximized}}
        .dump();
}

WindowState fit_window_state(WindowState state, int screen_width, int screen_height,
                             int minimum_width, int minimum_height) {
    // The std::max keeps the clamp's lower bound at or below its upper one. For a width of 3000
    // with min 360: a 1920-wide screen gives 1920, and a 300-wide screen gives 360.
    state.width = std::clamp(state.width, minimum_width, std::max(minimum_width, screen_width));
    state.height =
        std::clamp(state.height, minimum_height, std::max(minimum_height, screen_height));
    return state;
}

void remember_window_state(GtkWindow* window) {
    g_autofree char* text = nullptr;
    if (g_file_get_contents(state_path().c_str(), &text, nullptr, nullptr)) {
        if (auto state = parse_window_state(text)) {
            // Smaller than this, the page's narrowest layout no longer fits.
            constexpr int k_minimum_width = 360;
            constexpr int k_minimum_height = 400;
            // Without a display, the stored size stands in for the screen, so only the minimums
            // apply.
            const auto screen = largest_screen().value_or(std::pair{state->width, state->height});
            const WindowState fitted = fit_window_state(*state, screen.first, screen.second,
                                                        k_minimum_width, k_minimum_height);
            gtk_window_set_default_size(window, fitted.width, fitted.height);
            if (fitted.maximized) gtk_window_maximize(window);
        }
    }
    // These handlers are connected only after the restore, so applying the stored size does not
    // itself start a save.
    g_signal_connect(window, "notify::default-width", G_CALLBACK(schedule_save), nullptr);
    g_signal_connect(window, "notify::default-height", G_CALLBACK(schedule_save), nullptr);
    g_signal_connect(window, "notify::maximized", G_CALLBACK(schedule_save), nullptr);
    g_signal_connect(window, "close-request", G_CALLBACK(save_on_close), nullptr);
}

}  // namespace quorvane::shell
