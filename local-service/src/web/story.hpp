// Recognising one story under several addresses: the same page behind tracking parameters,
// and syndicated copies of one text on different sites.
#pragma once

#include <string>
#include <string_view>

#include "web/extractor.hpp"

namespace quorvane::local_service::web {

// Lower-case scheme and host, no fragment, no default port, no tracking parameters (utm_*,
// fbclid, gclid, …); the remaining query keeps its order. Input that is not an http(s) URL
// comes back trimmed but otherwise unchanged.
std::string canonical_url(std::string_view url);

// True for the same story: equal canonical URLs, near-identical titles, or near-identical
// opening text.
bool same_story(const Article& a, const Article& b);

}  // namespace quorvane::local_service::web
