// Pages and the system hand us URLs as text; every check and every event works on one form:
// the text parsed as a URL and written out again. URLs in the link scope go to the system's
// handlers (browser, mail, phone), never into the window.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tl/expected.hpp>

namespace quorvane::shell {

// The parsed and re-serialised URL (scheme in lower case, spaces percent-encoded), or nothing
// when the text is not a URL.
std::optional<std::string> normalised_url(std::string_view text);

// The scope pages may open: "mailto:*", "tel:*", "http://*" and "https://*", matched on the
// URL's parsed and re-serialised form so that letter case or spacing cannot slip past.
bool in_external_url_scope(std::string_view url);

// Main thread: hands `url` to the system's default handler for it; `done` runs once on the
// main thread with the launch's outcome.
using LaunchDone = std::function<void(tl::expected<void, std::string>)>;
void open_external(const std::string& url, LaunchDone done);

}  // namespace quorvane::shell
