// The bridge's rules for addresses that pages hand it: which URLs may be opened outside the
// program (and the form in which they are opened), which pages count as our own, and the text a
// page's dialog shows. Input: one address or message text.
#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <dialogs.hpp>
#include <identity.hpp>
#include <string>
#include <string_view>
#include <urls.hpp>

#include "require.hpp"

using quorvane::fuzz::require;
namespace shell = quorvane::shell;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);

    if (shell::in_external_url_scope(input)) {
        // What is opened is the serialised form, which is itself in scope and reads back as
        // itself: the program never hands the system a text other than the one it checked.
        const auto opened = shell::normalised_url(input);
        require(opened.has_value(), "an address in scope parses");
        require(shell::in_external_url_scope(*opened), "the opened form is in scope too");
        require(shell::normalised_url(*opened) == opened, "the opened form reads back as itself");
        const bool allowed = opened->starts_with("mailto:") || opened->starts_with("tel:") ||
                             opened->starts_with("http://") || opened->starts_with("https://");
        require(allowed, "the opened form has one of the four schemes");
    }

    if (shell::is_embedded_origin(input)) {
        require(input.starts_with(std::string(shell::k_origin) + "/"),
                "our pages are exactly under app://localhost/");
    }

    const std::string shown = shell::dialog_text(input);
    require(shown.size() <= shell::k_dialog_text_limit, "a dialog text is capped");
    if (shown.size() < input.size()) {
        require(shown.ends_with("…"), "a cut text ends with an ellipsis");
        require(input.starts_with(shown.substr(0, shown.size() - std::string_view("…").size())),
                "a cut text is the message's beginning");
        if (g_utf8_validate(input.data(), static_cast<gssize>(input.size()), nullptr)) {
            require(g_utf8_validate(shown.data(), static_cast<gssize>(shown.size()), nullptr),
                    "a cut never splits a character");
        }
    } else {
        require(shown == input, "a short text is shown as it is");
    }
    return 0;
}
