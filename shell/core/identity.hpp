// Who the program is: its application id, the label of its one window, and the private origin
// its pages are served from. Every part of the shell reads these; they depend on nothing.
#pragma once

#include <string_view>

namespace quorvane::shell {

inline constexpr std::string_view k_app_id = "com.quorvane.app";
inline constexpr std::string_view k_main_window = "main";
inline constexpr std::string_view k_origin = "app://localhost";

// Whether `url` is a page of the embedded origin (and not, say, of "app://localhost.example").
inline bool is_embedded_origin(std::string_view url) {
    return url.starts_with(k_origin) && url.size() > k_origin.size() && url[k_origin.size()] == '/';
}

}  // namespace quorvane::shell
