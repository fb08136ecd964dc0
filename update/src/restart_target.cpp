// Which program a restart starts. Inside an application bundle the bundle's property list names
// the executable, which an update may have renamed.
#include <glib.h>

#include <optional>
#include <string>

#include "quorvane/update/flow.hpp"

namespace quorvane::update {
namespace fs = std::filesystem;

namespace {

// The parser callbacks are noexcept: nothing may unwind through GLib.
// Collects the <string> that follows <key>CFBundleExecutable</key> in the top-level <dict>.
struct PlistScan {
    int depth = 0;
    std::string element;
    std::string text;
    bool after_key = false;
    std::optional<std::string> value;
};

void on_start(GMarkupParseContext*, const char* name, const char**, const char**, gpointer data,
              GError**) noexcept {
    auto* scan = static_cast<PlistScan*>(data);
    ++scan->depth;
    scan->element = name;
    scan->text.clear();
}

void on_end(GMarkupParseContext*, const char* name, gpointer data, GError**) noexcept {
    auto* scan = static_cast<PlistScan*>(data);
    std::string_view element = name;
    // <plist><dict> entries sit at depth 3.
    if (scan->depth == 3 && !scan->value) {
        if (scan->after_key && element == "string") scan->value = scan->text;
        scan->after_key = element == "key" && scan->text == "CFBundleExecutable";
    }
    --scan->depth;
    scan->element.clear();
}

void on_text(GMarkupParseContext*, const char* text, gsize length, gpointer data,
             GError**) noexcept {
    auto* scan = static_cast<PlistScan*>(data);
    if (!scan->element.empty()) scan->text.append(text, length);
}

std::optional<std::string> bundle_executable(const fs::path& plist) {
    g_autofree char* contents = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(plist.c_str(), &contents, &length, nullptr)) return std::nullopt;
    GMarkupParser parser{on_start, on_end, on_text, nullptr, nullptr};
    PlistScan scan;
    g_autoptr(GMarkupParseContext) context =
        g_markup_parse_context_new(&parser, G_MARKUP_IGNORE_QUALIFIED, &scan, nullptr);
    if (!g_markup_parse_context_parse(context, contents, static_cast<gssize>(length), nullptr) ||
        !g_markup_parse_context_end_parse(context, nullptr))
        return std::nullopt;
    return scan.value;
}

}  // namespace

fs::path restart_target(const fs::path& executable) {
    auto macos = executable.parent_path();
    auto contents = macos.parent_path();
    if (macos.filename() != "MacOS" || contents.filename() != "Contents") return executable;
    auto name = bundle_executable(contents / "Info.plist");
    if (!name || name->empty()) return executable;
    return macos / *name;
}

}  // namespace quorvane::update
