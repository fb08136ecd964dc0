// One GET request with the updater's request settings, over libsoup's blocking API.
#pragma once

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <tl/expected.hpp>

#include "glib_helpers.hpp"
#include "quorvane/update/request_settings.hpp"
#include "quorvane/update/update_error.hpp"

namespace quorvane::update {

// A prepared request and, once sent, its response.
struct HttpExchange {
    std::string url;
    // Every hop, the first included, must be https (the package); otherwise only a hop from
    // https to something else is refused.
    bool https_only = false;
    unsigned status = 0;
    std::string reason;
    std::optional<std::string> content_length;
    glib::Object<SoupSession> session;
    glib::Object<SoupMessage> message;
    glib::Object<GInputStream> body;
    std::chrono::milliseconds rate_window{0};
    std::uint64_t min_bytes_per_window = 0;
    std::chrono::steady_clock::time_point window_start;
    std::uint64_t window_bytes = 0;

    // Sends the request and follows redirects. A failed request (no connection, TLS, time-out,
    // a refused redirect) is a transport error.
    tl::expected<void, UpdateError> send();
    // Reads up to `size` bytes; 0 at the end of the body.
    tl::expected<std::size_t, UpdateError> read(void* buffer, std::size_t size);
    // The whole body, which must not be longer than `limit`.
    tl::expected<std::string, UpdateError> read_all(std::size_t limit);
};

// A fresh session per request, as each request is independent. `accept` is added unless the
// settings carry an Accept header of their own. Fails with a bad-URL or transport error when the
// request cannot be built.
tl::expected<HttpExchange, UpdateError> prepare_get(const RequestSettings& settings,
                                                    const std::string& url, const char* accept,
                                                    bool https_only = false);

}  // namespace quorvane::update
