/*
 * Turns the settings INI file into command-line arguments using GLib's key-file parser. Each key
 * of the one allowed group is classed by the caller's SettingKinds as a flag, a list or a plain
 * value and becomes "--key" followed by its value or values, in the order GLib returns the keys.
 * GLib objects live in unique_ptrs whose deleter calls the matching GLib free function, so every
 * early return releases them. Read errors and unknown groups come back as code 2 errors that name
 * the file.
 */
#include "settings_file.hpp"

#include <glib.h>

#include <memory>

namespace quorvane::local_service {
namespace {

constexpr const char* k_group = "service";

// The free function is a template parameter, so each alias below carries its release call without
// storing any state.
template <typename T, void (*Free)(T*)>
struct GDeleter {
    void operator()(T* value) const { Free(value); }
};
using KeyFile = std::unique_ptr<GKeyFile, GDeleter<GKeyFile, g_key_file_free>>;
using Strings = std::unique_ptr<gchar*, GDeleter<gchar*, g_strfreev>>;
using Text = std::unique_ptr<gchar, GDeleter<void, g_free>>;

Error file_error(const std::filesystem::path& file, GError* error) {
    Error result{2, file.string() + ": " + (error ? error->message : "cannot be read")};
    if (error) g_error_free(error);
    return result;
}

}  // namespace

std::filesystem::path default_settings_file(const std::function<const char*(const char*)>& env) {
    std::filesystem::path config;
    // XDG_CONFIG_HOME counts only when it is absolute, that is when it starts with '/'; a relative
    // or empty value falls through to HOME.
    if (const char* xdg = env("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
        config = xdg;
    } else if (const char* home = env("HOME"); home && *home) {
        config = std::filesystem::path(home) / ".config";
    } else {
        return {};
    }
    return config / "quorvane-local-service" / "settings.ini";
}

Result<std::vector<std::string>> read_settings_file(const std::filesystem::path& file,
                                                    const SettingKinds& kinds) {
    std::error_code missing;
    // The error_code overload keeps exists() from throwing, so a file that cannot be checked is
    // treated as missing and yields no arguments.
    if (file.empty() || !std::filesystem::exists(file, missing)) return std::vector<std::string>{};
    KeyFile settings(g_key_file_new());
    GError* error = nullptr;
    if (!g_key_file_load_from_file(settings.get(), file.c_str(), G_KEY_FILE_NONE, &error)) {
        return tl::unexpected(file_error(file, error));
    }
    Strings groups(g_key_file_get_groups(settings.get(), nullptr));
    // Any group other than [service] is refused, so a misspelled group name is not silently
    // ignored.
    for (gchar** group = groups.get(); *group; ++group) {
        if (std::string(*group) != k_group) {
            return fail(2, file.string() + ": unknown group [" + *group +
                               "]; the settings go in [" + k_group + "]");
        }
    }
    std::vector<std::string> arguments;
    if (!g_key_file_has_group(settings.get(), k_group)) return arguments;
    Strings keys(g_key_file_get_keys(settings.get(), k_group, nullptr, nullptr));
    for (gchar** key = keys.get(); *key; ++key) {
        const std::string name = *key;
        const std::string option = "--" + name;
        // A flag adds only its option, and only when it is true; "name=false" adds nothing at all.
        if (kinds.is_flag(option)) {
            const gboolean on = g_key_file_get_boolean(settings.get(), k_group, *key, &error);
            if (error) return tl::unexpected(file_error(file, error));
            if (on) arguments.push_back(option);
        } else if (kinds.is_list(option)) {
            Strings values(
                g_key_file_get_string_list(settings.get(), k_group, *key, nullptr, &error));
            if (error) return tl::unexpected(file_error(file, error));
            // Each list element becomes its own pair: "a=x;y" gives "--a", "x", "--a", "y".
            for (gchar** value = values.get(); *value; ++value) {
                arguments.insert(arguments.end(), {option, *value});
            }
        } else {
            Text value(g_key_file_get_string(settings.get(), k_group, *key, &error));
            if (error) return tl::unexpected(file_error(file, error));
            arguments.insert(arguments.end(), {option, value.get()});
        }
    }
    return arguments;
}

}  // namespace quorvane::local_service
