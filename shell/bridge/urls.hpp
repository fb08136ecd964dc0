// Pages and the system hand us URLs as text; every check and every event works on one form:
// the text parsed as a URL and written out again.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvane::shell {

// The parsed and re-serialised URL (scheme in lower case, spaces percent-encoded), or nothing
// when the text is not a URL.
std::optional<std::string> normalised_url(std::string_view text);

}  // namespace quorvane::shell
